/*
 * Checks the two texts of the fault form through the shared catalogue checks and builds the fault
 * to save from them.
 */
#include "features/errors/blocs/error_form.h"

#include "core/utils/catalogue_entry_checks.h"

using namespace Qt::StringLiterals;

namespace corvalind::error_form {

std::optional<QString> indexProblem(const QString &text) { return catalogueIndexProblem(text); }

std::optional<QString> nameProblem(const QString &text) { return catalogueNameProblem(text); }

Error errorFromForm(const QString &indexText, const QString &nameText, const std::optional<Error> &stored,
                    const QDateTime &now)
{
    Error error;
    // toLongLong gives 0 for text that is not a number, so an unchecked text would silently become
    // index 0.
    error.index = indexText.toLongLong();
    error.name = nameText;
    error.timesUsed = stored ? stored->timesUsed : 0;
    error.id = stored ? stored->id : QString();
    error.updatedAt = now;
    error.createdAt = now;
    return error;
}

} // namespace corvalind::error_form
