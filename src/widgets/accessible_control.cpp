#include "widgets/accessible_control.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace corvalind {
namespace {

class ControlAccessible : public QAccessibleWidget
{
public:
    explicit ControlAccessible(QWidget *widget)
        : QAccessibleWidget(widget)
    { }

    QAccessible::Role role() const override
    {
        const AccessibleControl *own = control();
        return own ? own->accessibleRole() : QAccessibleWidget::role();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const AccessibleControl *own = control()) {
            const QAccessible::State added = own->accessibleState();
            state.checkable = added.checkable;
            state.checked = added.checked;
            state.selectable = added.selectable;
            state.selected = added.selected;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (!pressable())
            return names;
        if (control()->accessibleState().checkable)
            names.prepend(toggleAction());
        names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (pressable() && (actionName == pressAction() || actionName == toggleAction())) {
            control()->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // Null once the widget is gone or, while it is destroyed, no longer the control it was.
    AccessibleControl *control() const { return dynamic_cast<AccessibleControl *>(widget()); }
    bool pressable() const { return control() && widget()->isEnabled(); }
};

QAccessibleInterface *controlAccessible(const QString &className, QObject *object)
{
    // Asked for each class from the object's own upward: the first question decides, a class without its own
    // meta-object (a control declared without Q_OBJECT) included.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || className != QLatin1StringView(object->metaObject()->className()) ||
        !dynamic_cast<AccessibleControl *>(widget))
        return nullptr;
    return new ControlAccessible(widget);
}

} // namespace

AccessibleControl::AccessibleControl()
{
    // Qt asks the factories installed last first; this one answers only for controls of this kind.
    static const bool kInstalled = [] {
        QAccessible::installFactory(&controlAccessible);
        return true;
    }();
    Q_UNUSED(kInstalled);
}

void AccessibleControl::announceStateChange(QWidget *control, const QAccessible::State &changed)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace corvalind
