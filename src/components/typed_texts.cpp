#include "components/typed_texts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <optional>

namespace corvalind {
namespace {

// The text of an input the user can type into, none for any other widget.
std::optional<QString> typedText(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget); line && !line->isReadOnly())
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget); plain && !plain->isReadOnly())
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget); rich && !rich->isReadOnly())
        return rich->toPlainText();
    return std::nullopt;
}

} // namespace

QStringList typedTexts(const QWidget *root)
{
    QStringList texts;
    if (!root)
        return texts;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        // Hidden inputs are not what the user sees as the dialog's (a calendar's year editor, say).
        if (!widget->isVisibleTo(root))
            continue;
        if (std::optional<QString> text = typedText(widget))
            texts << *text;
    }
    return texts;
}

} // namespace corvalind
