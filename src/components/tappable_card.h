#pragma once

#include "widgets/accessible_control.h"

#include <QWidget>

#include <functional>

namespace corvalind {

// A card of a dialog's list that opens its record on a click, or on Enter or Space while it has the focus;
// the focused card wears a frame in the primary colour. A screen reader sees a button, or a check box once the card
// is chosen or not, and presses it as a click.
class TappableCard
    : public QWidget
    , public AccessibleControl
{
    Q_OBJECT
public:
    TappableCard(std::function<void()> onTap, QWidget *parent = nullptr);

    // A chosen card (of a list where several may be chosen) wears the frame in the primary colour too.
    bool isChosen() const { return m_chosen; }
    // Makes the card one that is chosen or not, for good.
    void setChosen(bool chosen);

    QAccessible::Role accessibleRole() const override;
    QAccessible::State accessibleState() const override;
    void accessiblePress() override { m_onTap(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_chosen = false;
    bool m_checkable = false;
};

} // namespace corvalind
