#pragma once

#include "bloc/bloc.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/store_repository/store_repo.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace corvalind {

// Where a store settings page stands: untouched since it opened, waiting for its save, changed, saved, failed.
enum class SettingsPageStatus { initial, loading, loaded, saved, error };

// The state of one store settings page: the store it was opened with (never replaced: what the page saves comes
// back through the store's realtime channel), the page's own values that no text field holds, and the last failure.
template <typename Fields>
struct StoreSettingsState
{
    SettingsPageStatus status = SettingsPageStatus::initial;
    Store store{};
    Fields fields{};
    std::optional<QString> message{};
    // The screen shows `message` alone instead of the standard failure sentence.
    bool messageOverride = false;

    bool operator==(const StoreSettingsState &) const = default;
};

namespace store_settings {

// A switch flipped, a colour or file chosen: the change, applied to the page's values as they are when the event is
// handled, so two changes sent in one turn both stay.
template <typename Fields>
struct ChangeFields
{
    std::function<void(Fields &)> apply;
};

// Writes the page's slice of the store that `build` makes from the page's values: the opened store with the
// texts typed and those values put in. It runs when the save is handled, after every change sent before it.
template <typename Fields>
struct SaveStore
{
    std::function<Store(const Store &opened, const Fields &fields)> build;
};

} // namespace store_settings

template <typename Fields>
using StoreSettingsEvent = std::variant<store_settings::ChangeFields<Fields>, store_settings::SaveStore<Fields>>;

// The one repository operation that writes a page's slice of the store document.
using StoreSliceWrite = std::function<QCoro::Task<void>(std::shared_ptr<StoreRepository>, Store)>;

// The state holder every store settings page shares: changes apply at once without the backend, a save writes the
// page's slice through its one repository operation. A failed save keeps every value for another attempt.
template <typename Fields>
class StoreSettingsBloc : public Bloc<StoreSettingsEvent<Fields>, StoreSettingsState<Fields>>
{
    using Base = Bloc<StoreSettingsEvent<Fields>, StoreSettingsState<Fields>>;

public:
    using State = StoreSettingsState<Fields>;

    StoreSettingsBloc(std::shared_ptr<StoreRepository> repository, Store store, Fields fields, StoreSliceWrite write,
                      QString logName)
        : Base(State{.store = std::move(store), .fields = std::move(fields)})
        , m_repository(std::move(repository))
        , m_write(std::move(write))
        , m_logName(std::move(logName))
    {
        this->template on<store_settings::ChangeFields<Fields>>(
            [this](const store_settings::ChangeFields<Fields> &event) { onChange(event); });
        this->template on<store_settings::SaveStore<Fields>>(
            [this](const store_settings::SaveStore<Fields> &event) { return onSave(event); });
    }

    const std::shared_ptr<StoreRepository> &repository() const { return m_repository; }

private:
    void onChange(const store_settings::ChangeFields<Fields> &event)
    {
        State next = this->state();
        next.status = SettingsPageStatus::loaded;
        event.apply(next.fields);
        next.messageOverride = false;
        this->emitState(std::move(next));
    }

    QCoro::Task<> onSave(store_settings::SaveStore<Fields> event)
    {
        Store store = event.build(this->state().store, this->state().fields);
        emitStatus(SettingsPageStatus::loading, this->state().message);
        try {
            co_await m_write(m_repository, std::move(store));
            emitStatus(SettingsPageStatus::saved, this->state().message);
        } catch (...) {
            emitStatus(SettingsPageStatus::error, caughtUserMessage(QStringLiteral("error saving ") + m_logName));
        }
    }

    void emitStatus(SettingsPageStatus status, std::optional<QString> message)
    {
        State next = this->state();
        next.status = status;
        next.message = std::move(message);
        next.messageOverride = false;
        this->emitState(std::move(next));
    }

    std::shared_ptr<StoreRepository> m_repository;
    StoreSliceWrite m_write;
    QString m_logName;
};

// A store repository operation that writes one slice of the store document.
using StoreSliceOperation = QCoro::Task<void> (StoreRepository::*)(Store);

// Runs the operation on the repository; a coroutine of its own so the write keeps its arguments.
inline QCoro::Task<void> writeStoreSlice(StoreSliceOperation operation, std::shared_ptr<StoreRepository> repository,
                                         Store store)
{
    co_await ((*repository).*operation)(std::move(store));
}

// The state holder of a page whose slice one repository operation writes.
template <typename Fields>
std::shared_ptr<StoreSettingsBloc<Fields>> makeStoreSettingsBloc(std::shared_ptr<StoreRepository> stores, Store store,
                                                                 Fields fields, StoreSliceOperation operation,
                                                                 QString logName)
{
    return std::make_shared<StoreSettingsBloc<Fields>>(
        std::move(stores), std::move(store), std::move(fields),
        [operation](std::shared_ptr<StoreRepository> repository, Store toWrite) {
            return writeStoreSlice(operation, std::move(repository), std::move(toWrite));
        },
        std::move(logName));
}

} // namespace corvalind
