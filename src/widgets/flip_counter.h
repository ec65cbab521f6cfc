#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

namespace corvalind {

// A whole number whose digits roll to a new value (linear, 2 seconds unless set otherwise); no thousands
// separator.
class FlipCounter : public QWidget
{
    Q_OBJECT
public:
    explicit FlipCounter(QWidget *parent = nullptr);

    void setValue(qint64 value);
    qint64 value() const { return m_value; }
    bool isRolling() const { return m_roll.state() == QAbstractAnimation::Running; }
    void setRollDuration(std::chrono::milliseconds duration);
    void setColour(const QColor &colour);
    void setPixelSize(int pixels);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_value = 0;
    qint64 m_previous = 0;
    QColor m_colour = Qt::white;
    QVariantAnimation m_roll;
};

} // namespace corvalind
