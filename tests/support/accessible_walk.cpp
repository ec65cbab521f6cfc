/*
 * Walks the accessibility tree Qt builds below a widget, in two ways. The one-pass walk holds
 * interface pointers, fills a flat list and drops it into the two focusable queries, which filter
 * and format it. The lazy reader keeps only ids between questions, turns the event loop before
 * each child and looks the node up anew, so it meets nodes that shrink or vanish meanwhile. Its
 * findings add up over calls on one object. Both stop at invisible nodes and at the same depth.
 */
#include "support/accessible_walk.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaEnum>
#include <QObject>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace corvalind::testing {
namespace {

// Deeper than any page nests; a guard against a tree that loops.
constexpr int kMaxDepth = 80;

// What a screen reader announces by what it holds, not by a name of its own: panels, scroll areas, windows.
bool isContainer(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Window:
    case QAccessible::ScrollBar:
    case QAccessible::Application:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role)
{
    // valueToKey gives null for a value the enum has no key for; the bare number then stands in
    // the report.
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

QString segment(QAccessibleInterface *iface, int index)
{
    if (QObject *object = iface->object()) {
        // Only the part after the last "::" is kept, so "ui::AddJobScreen" becomes "AddJobScreen".
        const QString type = QString::fromLatin1(object->metaObject()->className()).section(u"::"_s, -1);
        return object->objectName().isEmpty() ? type : type + u'#' + object->objectName();
    }
    // Nodes without a QObject have no class or object name; the child index tells siblings apart,
    // as in "Cell[3]".
    return roleName(iface->role()) + u'[' + QString::number(index) + u']';
}

void walk(QAccessibleInterface *iface, const QString &path, int depth, QList<AccessibleNode> &nodes)
{
    if (!iface || !iface->isValid() || depth > kMaxDepth)
        return;
    const QAccessible::State state = iface->state();
    // Returning before the children are visited leaves out the whole subtree, not just this node.
    if (state.invisible)
        return;
    nodes.append({path, iface->role(), iface->text(QAccessible::Name), bool(state.focusable)});
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (child)
            walk(child, path + u'/' + segment(child, i), depth + 1, nodes);
    }
}

} // namespace

QList<AccessibleNode> accessibleNodes(QWidget *root)
{
    QList<AccessibleNode> nodes;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(root);
    if (iface)
        walk(iface, segment(iface, 0), 0, nodes);
    return nodes;
}

QStringList unnamedFocusables(QWidget *root)
{
    QStringList missing;
    for (const AccessibleNode &node : accessibleNodes(root))
        if (node.focusable && node.name.trimmed().isEmpty() && !isContainer(node.role))
            missing << node.path + u" ("_s + roleName(node.role) + u')';
    return missing;
}

QStringList focusableNames(QWidget *root)
{
    QStringList names;
    for (const AccessibleNode &node : accessibleNodes(root))
        if (node.focusable)
            names << roleName(node.role) + u": "_s + node.name;
    return names;
}

bool LazyAccessibleReader::readUntil(QWidget *root, const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    bool through = false;
    while (!through) {
        if (deadline.hasExpired())
            return false;
        // Asked before the pass, so when it first holds the loop still reads the tree once more.
        // The deadline is checked only between passes, and a pass under way is finished.
        through = done();
        if (QAccessibleInterface *top = QAccessible::queryAccessibleInterface(root))
            read(QAccessible::uniqueId(top), segment(top, 0), 0);
    }
    return true;
}

void LazyAccessibleReader::read(QAccessible::Id id, const QString &path, int depth)
{
    QAccessibleInterface *node = QAccessible::accessibleInterface(id);
    if (!node || !node->isValid() || depth > kMaxDepth || node->state().invisible)
        return;
    // Fixed for the whole loop. If 5 children were counted and 3 remain, indexes 3 and 4 are still
    // asked for and each raises the stale count by one.
    const int counted = node->childCount();
    for (int index = 0; index < counted; ++index) {
        QCoreApplication::processEvents();
        // Looked up by its id again, as the bridge does: the node may be gone since the last question.
        node = QAccessible::accessibleInterface(id);
        if (!node || !node->isValid())
            return;
        const int present = node->childCount();
        m_stale += index >= present;
        QAccessibleInterface *child = node->child(index);
        if (!child)
            continue;
        // What a reader reads of every answer; a stray answer ends the process here.
        const QString name = child->text(QAccessible::Name);
        const QAccessible::Role role = child->role();
        const QString where = path + u'/' + segment(child, index);
        // A broken child is recorded but not descended into. A good one is passed on by id,
        // because events run during the recursion can delete it.
        if (index >= present || !child->isValid())
            m_broken << where + u" (\""_s + name + u"\", "_s + roleName(role) + u"): child "_s +
                    QString::number(index) + u" of "_s + QString::number(present);
        else
            read(QAccessible::uniqueId(child), where, depth + 1);
    }
}

} // namespace corvalind::testing
