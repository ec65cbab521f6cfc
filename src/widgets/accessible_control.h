#pragma once

#include <QAccessible>

class QWidget;

namespace corvalind {

// A control drawn by hand on a plain widget, seen by a screen reader as Qt's own controls are: it says what it is
// and in what state, and the reader's press does what a click does. A widget derives from it beside QWidget; the
// interface comes from a factory installed when the first such control is made, before anything can ask about it.
class AccessibleControl
{
public:
    AccessibleControl();
    AccessibleControl(const AccessibleControl &) = delete;
    AccessibleControl &operator=(const AccessibleControl &) = delete;
    virtual ~AccessibleControl() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    // Only these flags of the returned state count: checkable, checked, selectable, selected.
    virtual QAccessible::State accessibleState() const { return {}; }
    // The reader's press (and its toggle, on a checkable control): what a click does.
    virtual void accessiblePress() = 0;

protected:
    // Tells a listening reader which of `control`'s flags changed; a reader does not ask again on its own.
    static void announceStateChange(QWidget *control, const QAccessible::State &changed);
};

} // namespace corvalind
