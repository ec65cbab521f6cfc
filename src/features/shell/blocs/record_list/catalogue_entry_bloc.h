#pragma once

#include "bloc/bloc.h"
#include "features/shell/blocs/caught_failure.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace corvalind {

// The writes of a catalogue entry's editor (a condition, a status): each shows `loading`, then `saved` with
// the entry as the backend stored it, `deleted`, or `error` (`deleteFailed` for a deletion) with the failure's
// text. A failure keeps the entry of the state, so the page keeps what was typed. `State` holds `status` (an
// enumeration with loading, saved, deleted, error and deleteFailed), `message` and the entry in the member `Entry`.
template <typename Event, typename State, typename Record, std::optional<Record> State::*Entry>
class CatalogueEntryBloc : public Bloc<Event, State>
{
protected:
    using EntryStatus = decltype(State::status);
    using Write = std::function<QCoro::Task<Record>()>;
    using Erase = std::function<QCoro::Task<>()>;

    using Bloc<Event, State>::Bloc;

    void emitStatus(EntryStatus status, std::optional<QString> message = std::nullopt)
    {
        State next = this->state();
        next.status = status;
        next.message = std::move(message);
        this->emitState(std::move(next));
    }

    // `failureLog` starts the log line of a failure ("Fehler beim Erstellen eines Zustands ").
    QCoro::Task<> save(Write write, QString failureLog)
    {
        emitStatus(EntryStatus::loading);
        try {
            Record stored = co_await write();
            State saved = this->state();
            saved.status = EntryStatus::saved;
            saved.*Entry = std::move(stored);
            saved.message = std::nullopt;
            this->emitState(std::move(saved));
        } catch (...) {
            emitStatus(EntryStatus::error, caughtUserMessage(failureLog));
        }
    }

    QCoro::Task<> erase(Erase remove, QString failureLog)
    {
        emitStatus(EntryStatus::loading);
        try {
            co_await remove();
            emitStatus(EntryStatus::deleted);
        } catch (...) {
            emitStatus(EntryStatus::deleteFailed, caughtUserMessage(failureLog));
        }
    }
};

} // namespace corvalind
