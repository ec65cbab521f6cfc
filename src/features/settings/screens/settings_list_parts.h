#pragma once

#include "components/text_field_rules.h"

#include <QString>

#include <functional>

class QWidget;

namespace corvalind {

class CustomTextField;

// The full-width button, 50 high, with a dotted grey border (corners 12) around a grey plus, that adds a row to a
// list of a settings page.
QWidget *dottedAddButton(const QString &name, std::function<void()> onPressed);

// A row of an editable list: a text field without a visible label (named `name` for screen readers) with a red
// delete icon at its end. `finished` runs when editing ends, `remove` when the icon is pressed.
CustomTextField *removableRowField(const QString &name, const QString &text, CustomKeyboardType kind,
                                   std::function<void()> finished, std::function<void()> remove);

} // namespace corvalind
