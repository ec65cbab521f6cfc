/*
 * Walks a widget tree for its first label text: findFirstTextInWidget() calls itself on the
 * widgets orderedChildren() lists, one depth further each time, and the first answer ends the
 * search.
 */
#include "components/widget_text.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace corvalind {
namespace {

constexpr int kMaxDepth = 4;

// Child widgets in the order the user reads them: the layout's order when there is one.
QList<const QWidget *> orderedChildren(const QWidget *widget)
{
    QList<const QWidget *> children;
    if (const QLayout *layout = widget->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            if (const QWidget *child = layout->itemAt(i)->widget())
                children.append(child);
        }
        // A layout that holds no widget directly, only spacers or nested layouts, falls through to
        // the plain child list.
        if (!children.isEmpty())
            return children;
    }
    for (const QObject *object : widget->children()) {
        if (object->isWidgetType())
            children.append(static_cast<const QWidget *>(object));
    }
    return children;
}

} // namespace

std::optional<QString> findFirstTextInWidget(const QWidget *widget, int depth)
{
    if (!widget || depth > kMaxDepth)
        return std::nullopt;
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (!label->pixmap().isNull())
            return std::nullopt;
        // An empty label still answers, with an empty string rather than nothing, so its siblings
        // are not searched.
        return label->text();
    }
    for (const QWidget *child : orderedChildren(widget)) {
        if (auto text = findFirstTextInWidget(child, depth + 1))
            return text;
    }
    return std::nullopt;
}

} // namespace corvalind
