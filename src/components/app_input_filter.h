#pragma once

class QWidget;

namespace corvalind {

// The input rules every screen shares, installed once on the application before its first window:
// - a value widget (combo box, spin box, date field, slider) takes the mouse wheel only while it has the focus,
//   and the wheel never gives it the focus: scrolling a form past it never changes a value;
// - the widget with the focus carries a ring in the theme's focus colours.
// Calling it again changes nothing.
void installAppInputFilter();

// Makes `frame` carry the focus ring whenever a widget inside it has the focus, for composite inputs whose
// editor sits in a box of their own. `radius` is the box's corner radius.
void markFocusFrame(QWidget *frame, double radius);

// Whether the focus ring shows on `widget` now (for tests and screenshots).
bool showsFocusRing(const QWidget *widget);

} // namespace corvalind
