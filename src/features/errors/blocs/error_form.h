#pragma once

#include "repositories/error_repository/models/error.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// What the fault editor's two fields are checked for beyond being filled in, and the fault they make.
namespace error_form {

// The index as typed is a whole number that the catalogue can store, or the German reason why not.
std::optional<QString> indexProblem(const QString &text);
// A name of blanks only would show as an empty row in every list of faults.
std::optional<QString> nameProblem(const QString &text);

// The fault to save: index and name from the form, the counter and the id of the stored fault (a new fault
// starts unused and without id). Only call with fields that passed their checks.
Error errorFromForm(const QString &indexText, const QString &nameText, const std::optional<Error> &stored,
                    const QDateTime &now);

} // namespace error_form
} // namespace corvalind
