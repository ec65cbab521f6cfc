#pragma once

#include "repositories/store_repository/models/numbers_error.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

// What the user chose in the conflict dialog.
enum class NumbersConflictChoice { cancel, adjust, saveAnyway };

// The ranges whose requested number is not above the highest in use, one card each, with "Anpassen & speichern"
// (each conflicting range takes its lowest allowed number) and "Trotzdem speichern" (the typed numbers as they are).
// Closing it any other way chooses nothing.
QCoro::Task<NumbersConflictChoice> showNumbersErrorDialog(QWidget *context, QList<NumberError> conflicts);

} // namespace corvalind
