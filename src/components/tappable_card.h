#pragma once

#include <QWidget>

#include <functional>

namespace corvalind {

// A card of a dialog's list that opens its record on a click, or on Enter or Space while it has the focus;
// the focused card wears a frame in the primary colour.
class TappableCard : public QWidget
{
    Q_OBJECT
public:
    TappableCard(std::function<void()> onTap, QWidget *parent = nullptr);

    // A chosen card (of a list where several may be chosen) wears the frame in the primary colour too.
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_chosen = false;
};

} // namespace corvalind
