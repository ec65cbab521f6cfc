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

// A screen reader on the bus, reading lazily: it counts a node's children, then asks for them one index at a time
// by the node's id while the application goes on between two questions (the event loop turns before each). After
// every step it looks the node up again and reads its count anew, but goes on asking up to the count it began
// with, as a reader whose cache hears of the change only later.
class LazyAccessibleReader
{
public:
    // Reads the tree below `root` again and again until `done` holds, then once more; false when the time ran
    // out first.
    bool readUntil(QWidget *root, const std::function<bool()> &done, int timeoutMs = 30000);
    // The answers a reader cannot use: a child for an index past the node's present count, or one not valid.
    const QStringList &broken() const { return m_broken; }
    // Questions for an index past the node's present count: the pages changed under the reader.
    int staleQuestions() const { return m_stale; }

private:
    void read(QAccessible::Id id, const QString &path, int depth);

    QStringList m_broken;
    int m_stale = 0;
};

} // namespace corvalind::testing
