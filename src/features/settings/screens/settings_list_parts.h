#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace corvalind {

// The full-width button, 50 high, with a dotted grey border (corners 12) around a grey plus, that adds a row to a
// list of a settings page.
QWidget *dottedAddButton(const QString &name, std::function<void()> onPressed);

} // namespace corvalind
