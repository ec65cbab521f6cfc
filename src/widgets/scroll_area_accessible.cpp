#include "widgets/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

class ScrollAreaAccessible : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea *area)
        : QAccessibleWidget(area, QAccessible::Client)
    { }

    bool isValid() const override { return QAccessibleWidget::isValid() && area(); }

    int childCount() const override { return static_cast<int>(parts().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList shown = parts();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        auto *part = qobject_cast<QWidget *>(child->object());
        return part ? static_cast<int>(parts().indexOf(part)) : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!area() || !area()->isVisible())
            return nullptr;
        for (QWidget *part : parts())
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return qobject_cast<QAbstractScrollArea *>(widget()); }

    // Read anew at every question: what was shown when the client counted may be gone by the time it asks.
    QWidgetList parts() const
    {
        QWidgetList parts;
        QAbstractScrollArea *scrollArea = area();
        if (!scrollArea)
            return parts;
        if (QWidget *viewport = scrollArea->viewport())
            parts << viewport;
        // A scroll bar lives in a container of the area's, which also holds the widgets added beside it.
        for (QScrollBar *bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget() && bar->parentWidget() != scrollArea)
                parts << bar->parentWidget();
        if (QWidget *corner = scrollArea->cornerWidget(); corner && corner->isVisible())
            parts << corner;
        return parts;
    }
};

} // namespace

QAccessibleInterface *scrollAreaAccessible(const QString &className, QObject *object)
{
    // Asked once for each class from the object's own up to QObject: a class Qt gives an interface of its own
    // (item views, text edits) is answered before these two are reached.
    if (className != "QAbstractScrollArea"_L1 && className != "QScrollArea"_L1)
        return nullptr;
    auto *area = qobject_cast<QAbstractScrollArea *>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

void installScrollAreaAccessible()
{
    // Qt asks the factories installed last first, and its own was installed with the application object.
    QAccessible::removeFactory(&scrollAreaAccessible);
    QAccessible::installFactory(&scrollAreaAccessible);
}

} // namespace corvalind
