#pragma once

// What a screen reader finds on a page: the accessibility tree Qt hands to the platform's bridge, walked
// in-process through QAccessibleInterface, as an accessibility client walks it over the bus.

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace corvalind::testing {

struct AccessibleNode
{
    // Object names (or class names) from the walked root down: "AddJobScreen/…/CustomTextField#device/QLineEdit#input".
    QString path;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    bool focusable = false;
};

// Every node below `root` that is on screen (not marked invisible), depth first in the tree's order.
QList<AccessibleNode> accessibleNodes(QWidget *root);
// "path (Role)" of every focusable control on screen whose name is empty: what a screen reader announces as a
// bare "edit" or "button". Containers (panels, scroll areas) are announced by their content and need none.
QStringList unnamedFocusables(QWidget *root);
// "Role: name" of every focusable node on screen, as a screen reader reads them out.
QStringList focusableNames(QWidget *root);

} // namespace corvalind::testing
