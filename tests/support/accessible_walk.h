#pragma once

// What a screen reader finds on a page: the accessibility tree Qt hands to the platform's bridge, walked
// in-process through QAccessibleInterface, as an accessibility client walks it over the bus.

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

// A screen reader on the bus: it counts a node's children once and then asks for them one index at a time, by the
// id the bridge gave the node, while the application goes on between its questions (the event loop turns after
// each). A page that changes meanwhile leaves it asking for indexes that are gone.
class LazyAccessibleReader
{
public:
    // Counts the children of every node below `root` that is on screen now; earlier counts are forgotten.
    void count(QWidget *root);
    // Asks every counted node that still exists for each index it counted and reads the answer's role and name.
    // Returns the answers that break what a reader relies on: a child for an index past the node's present count,
    // or one that the node places at another index.
    QStringList askCounted();
    // Counts and asks again and again until `done` holds, as a reader walking a page that is changing; false
    // when the time ran out first. The broken answers are kept for `broken()`.
    bool walkUntil(QWidget *root, const std::function<bool()> &done, int timeoutMs = 30000);
    const QStringList &broken() const { return m_broken; }

private:
    struct Counted
    {
        QAccessible::Id id;
        int children;
        QString path;
    };
    QList<Counted> m_counted;
    QStringList m_broken;
};

} // namespace corvalind::testing
