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
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

QString segment(QAccessibleInterface *iface, int index)
{
    if (QObject *object = iface->object()) {
        const QString type = QString::fromLatin1(object->metaObject()->className()).section(u"::"_s, -1);
        return object->objectName().isEmpty() ? type : type + u'#' + object->objectName();
    }
    return roleName(iface->role()) + u'[' + QString::number(index) + u']';
}

// Calls `visit(node, path)` for every node on screen below `iface`, depth first in the tree's order.
void walk(QAccessibleInterface *iface, const QString &path, int depth,
          const std::function<void(QAccessibleInterface *, const QString &)> &visit)
{
    if (!iface || !iface->isValid() || depth > kMaxDepth)
        return;
    if (iface->state().invisible)
        return;
    visit(iface, path);
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (child)
            walk(child, path + u'/' + segment(child, i), depth + 1, visit);
    }
}

void walkFrom(QWidget *root, const std::function<void(QAccessibleInterface *, const QString &)> &visit)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(root);
    if (iface)
        walk(iface, segment(iface, 0), 0, visit);
}

} // namespace

QList<AccessibleNode> accessibleNodes(QWidget *root)
{
    QList<AccessibleNode> nodes;
    walkFrom(root, [&](QAccessibleInterface *node, const QString &path) {
        const QAccessible::State state = node->state();
        nodes.append({path, node->role(), node->text(QAccessible::Name), bool(state.focusable)});
    });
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

void LazyAccessibleReader::count(QWidget *root)
{
    m_counted.clear();
    walkFrom(root, [&](QAccessibleInterface *node, const QString &path) {
        m_counted.append({QAccessible::uniqueId(node), node->childCount(), path});
    });
}

QStringList LazyAccessibleReader::askCounted()
{
    QStringList broken;
    for (const Counted &counted : std::as_const(m_counted)) {
        for (int index = 0; index < counted.children; ++index) {
            // Looked up again for every question, as the bridge does: the node may be gone since the last one.
            QAccessibleInterface *node = QAccessible::accessibleInterface(counted.id);
            if (!node || !node->isValid())
                break;
            QAccessibleInterface *child = node->child(index);
            if (child) {
                // What a reader reads of every answer; a stray pointer ends the process here.
                const QAccessible::Role role = child->role();
                const QString name = child->text(QAccessible::Name);
                const int present = node->childCount();
                const int place = node->indexOfChild(child);
                if (index >= present || place != index)
                    broken << counted.path + u": child "_s + QString::number(index) + u" of "_s +
                            QString::number(counted.children) + u" counted, "_s + QString::number(present) +
                            u" now, answered "_s + roleName(role) + u" \""_s + name + u"\" at "_s +
                            QString::number(place);
            }
            QCoreApplication::processEvents();
        }
    }
    return broken;
}

bool LazyAccessibleReader::walkUntil(QWidget *root, const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        count(root);
        m_broken << askCounted();
    }
    return true;
}

} // namespace corvalind::testing
