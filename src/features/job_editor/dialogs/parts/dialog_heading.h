#pragma once

#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace corvalind::dialog_parts {

// The top row of the small job dialogs: the bold title (size 25) and a cancel icon at the right that closes
// the dialog without a value (object names "heading" and "closeButton").
QHBoxLayout *headingRow(QWidget *owner, const QString &title, std::function<void()> onClose);

// An explanation in grey that wraps.
QLabel *greyText(QWidget *owner, const QString &text, const QString &objectName = {});

} // namespace corvalind::dialog_parts
