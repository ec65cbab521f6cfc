#pragma once

class QWidget;

namespace corvalind {

// The second click of a double click that closed a dialog: the dialog is gone by then, so the press and the
// double-click event would reach whatever lies underneath (a list row that opens a page on a double click).
// watchDialogClicks() starts noting where presses land (once for the application; the dialogs call it).
// swallowTrailingClick(closing): when the last press landed in `closing` within the system's double-click
// interval, the next press drops with its double click and release if it comes within that interval near the
// same place. forgetTrailingClick(): a dialog that opens meanwhile takes its clicks as they come.
void watchDialogClicks();
void swallowTrailingClick(const QWidget *closing);
void forgetTrailingClick();

} // namespace corvalind
