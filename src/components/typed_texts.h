#pragma once

#include <QStringList>

class QWidget;

namespace corvalind {

// What the user can have typed into the text inputs shown under `root` (line edits, spin boxes and editable
// combo boxes through theirs, multi-line fields), in the order the inputs stand in the tree. Two readings differ
// once the user typed into any of them, or added or removed a row of inputs. Read-only fields are left out, as
// only the program writes them; so are choices (check boxes, switches), which many dialogs apply at once.
QStringList typedTexts(const QWidget *root);

} // namespace corvalind
