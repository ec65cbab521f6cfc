/*
 * Carries out creating, changing and deleting a fault through the repository and reports the
 * progress as states. Each operation emits loading, waits for the repository and then emits its
 * success status or an error with a message. The states are built from a copy of the current one,
 * so whatever a step does not set carries over, including the fault after a failure.
 */
#include "features/errors/blocs/add_error_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

// With the detail "X" the sentence ends in " (X)"; without one, or with an empty one, it stands
// alone.
QString add_error_texts::deleteFailed(const std::optional<QString> &detail)
{
    QString text = u"Der Fehler konnte nicht gelöscht werden"_s;
    if (detail && !detail->isEmpty())
        text += u" ("_s + *detail + u')';
    return text;
}

AddErrorBloc::AddErrorBloc(std::optional<Error> error, std::shared_ptr<ErrorRepository> errors)
    : Bloc(AddErrorState{.error = std::move(error)})
    , m_errors(std::move(errors))
{
    on(&AddErrorBloc::onAdd);
    on(&AddErrorBloc::onEdit);
    on(&AddErrorBloc::onDelete);
}

// Changes the status alone: the message of an earlier failure stays in the state until a
// successful save clears it or another failure replaces it.
void AddErrorBloc::emitStatus(AddErrorStatus status)
{
    AddErrorState next = state();
    next.status = status;
    emitState(std::move(next));
}

void AddErrorBloc::emitFailure(std::optional<QString> message, bool messageOverride)
{
    AddErrorState failed = state();
    failed.status = AddErrorStatus::error;
    failed.message = std::move(message);
    failed.messageOverride = messageOverride;
    emitState(std::move(failed));
}

QCoro::Task<> AddErrorBloc::save(Error error, bool create)
{
    emitStatus(AddErrorStatus::loading);
    try {
        Error stored;
        if (create)
            stored = co_await m_errors->createError(std::move(error));
        else
            stored = co_await m_errors->updateError(std::move(error));
        AddErrorState saved = state();
        saved.status = AddErrorStatus::saved;
        // From here on the state holds the fault as the repository returned it, which makes the
        // page send its next save as an edit.
        saved.error = std::move(stored);
        saved.message = std::nullopt;
        saved.messageOverride = false;
        emitState(std::move(saved));
    } catch (...) {
        const QString log = create ? u"Fehler beim Erstellen eines Fehlers "_s
                                   : u"Fehler beim Bearbeiten eines Fehlers "_s;
        // The message is passed on as a detail, unlike in onDelete, where the text is already the
        // whole notice.
        emitFailure(caughtUserMessage(log), false);
    }
}

QCoro::Task<> AddErrorBloc::onAdd(add_error::AddError event) { co_await save(std::move(event.error), true); }

QCoro::Task<> AddErrorBloc::onEdit(add_error::EditError event) { co_await save(std::move(event.error), false); }

QCoro::Task<> AddErrorBloc::onDelete(add_error::DeleteError event)
{
    emitStatus(AddErrorStatus::loading);
    try {
        co_await m_errors->deleteError(std::move(event.error));
        emitStatus(AddErrorStatus::deleted);
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Löschen eines Fehlers "_s);
        emitFailure(add_error_texts::deleteFailed(detail), true);
    }
}

} // namespace corvalind
