#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace corvalind {

// The question before an editor with unsaved changes goes: "Änderungen verwerfen?" with "Verwerfen" and
// "Weiter bearbeiten".
namespace leave_question {
inline const QString kHeading = QStringLiteral("Änderungen verwerfen?");
inline const QString kMessage = QStringLiteral(
    "Sie haben hier Änderungen eingegeben, die noch nicht gespeichert sind. Wenn Sie die Seite jetzt "
    "verlassen, gehen diese Änderungen verloren.");
inline const QString kDiscard = QStringLiteral("Verwerfen");
inline const QString kKeepEditing = QStringLiteral("Weiter bearbeiten");
} // namespace leave_question

// Asks whether the unsaved changes may go; true only for "Verwerfen". Escape, the cancel icon and a press beside
// the dialog keep editing.
QCoro::Task<bool> askDiscardChanges(QWidget *context);

// Leaves the editor `page` through `leave`: at once while it holds no unsaved changes (setUnsavedCheck), else
// after the user chose "Verwerfen". While the question is open a second request asks nothing more.
void leaveAsking(QWidget *page, std::function<void()> leave);

// `leave` behind the question, for the back arrow and Escape of an editor.
std::function<void()> askingLeave(QWidget *page, std::function<void()> leave);

} // namespace corvalind
