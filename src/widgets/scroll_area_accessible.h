#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace corvalind {

// The accessible side of the scroll areas that Qt describes as a plain scroll area (QAbstractScrollArea,
// QScrollArea and their subclasses without an interface of their own; item views and text edits keep Qt's).
// A screen reader reads a node's child count first and asks for the children one index at a time while the page
// goes on changing; a scroll bar that hides in between takes its index with it. Qt 6.4 (Debian 12) reads that
// index past the end of the scroll area's children and the process dies. This interface answers such an index with
// nothing and is otherwise the same: client role, the viewport, each shown scroll bar's container and the shown
// corner widget, in that order.
QAccessibleInterface *scrollAreaAccessible(const QString &className, QObject *object);

// Puts `scrollAreaAccessible` before Qt's own factory; once per process is enough, more calls change nothing.
void installScrollAreaAccessible();

} // namespace corvalind
