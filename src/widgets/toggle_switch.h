#pragma once

#include <QAbstractButton>

namespace corvalind {

// An on/off switch: a rounded track with a round knob that slides to the right when on.
// It is a checkable button, so `toggled(bool)` and `setChecked` work as usual.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(qreal knobPosition READ knobPosition WRITE setKnobPosition)
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // 0 = off position, 1 = on position; animated between the two.
    qreal knobPosition() const { return m_knob; }
    void setKnobPosition(qreal position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void animateKnob();
    qreal m_knob = 0;
};

} // namespace corvalind
