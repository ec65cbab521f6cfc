/*
 * Clears the application's keyboard focus if it lies on the given widget or inside it.
 */
#include "features/devices/screens/release_focus.h"

#include <QApplication>
#include <QWidget>

namespace corvalind {

void releaseFocusWithin(QWidget *container)
{
    QWidget *focused = QApplication::focusWidget();
    // isAncestorOf does not count the widget itself, hence the separate comparison.
    if (focused && (focused == container || container->isAncestorOf(focused)))
        focused->clearFocus();
}

} // namespace corvalind
