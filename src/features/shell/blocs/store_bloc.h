#pragma once

#include "bloc/bloc.h"
#include "repositories/statistics_repository/models/statistic_document.h"
#include "repositories/store_repository/models/available_version.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/worker_repository/models/worker.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

class StatisticsRepository;
class StoreRepository;

enum class StoreStatus { loading, success, failure };

// The root state of the application: the signed-in shop with its staff and statistics, the newest
// published version and the two display switches.
struct StoreState
{
    StoreStatus status = StoreStatus::loading;
    std::optional<Store> store;
    std::optional<Store> previousStore;
    std::optional<AvailableVersion> availableVersion;
    bool darkMode = false;
    bool mobileMode = false;
    std::optional<QList<Worker>> worker;
    std::optional<StatisticDocument> statisticDocument;
    std::optional<QString> message;

    // status, availableVersion, darkMode, mobileMode and message keep their value when not given (they
    // cannot be cleared); store, worker and statisticDocument are replaced when given, also by none.
    // previousStore takes the old store whenever a store is given.
    struct Changes
    {
        std::optional<StoreStatus> status{};
        std::optional<std::optional<Store>> store{};
        std::optional<AvailableVersion> availableVersion{};
        std::optional<bool> darkMode{};
        std::optional<bool> mobileMode{};
        std::optional<std::optional<QList<Worker>>> worker{};
        std::optional<std::optional<StatisticDocument>> statisticDocument{};
        std::optional<QString> message{};
    };
    StoreState copyWith(const Changes &changes) const;

    bool operator==(const StoreState &) const = default;
};

// The events of the store state holder; their own namespace, because other state holders use the same
// event names.
namespace store {

struct StoreSubscribe
{ };
struct StatisticsSubscribe
{ };
struct LoadWorkers
{ };
struct GetStore
{ };
struct LoadStoreStatistics
{ };
struct GetStoreExternalUser
{
    QString storeId;
};
struct UpdatedStore
{
    Store store;
};
struct UpdateStatistics
{
    StatisticDocument document;
};
struct LogOut
{ };
struct ChangeLightness
{
    bool dark = false;
};
struct SetMobileMode
{
    bool mobile = false;
};

} // namespace store

using StoreEvent = std::variant<store::StoreSubscribe, store::StatisticsSubscribe, store::LoadWorkers, store::GetStore,
                                store::LoadStoreStatistics, store::GetStoreExternalUser, store::UpdatedStore,
                                store::UpdateStatistics, store::LogOut, store::ChangeLightness, store::SetMobileMode>;

namespace store_texts {
inline const QString kNotLoaded = QStringLiteral("Der Store konnte nicht geladen werden.");
inline const QString kNoStore = QStringLiteral("Es ist kein Store geladen.");
inline const QString kNotFound = QStringLiteral("Der Store wurde nicht gefunden.");
inline const QString kWorkersNotLoaded = QStringLiteral("Die Mitarbeiter konnten nicht geladen werden.");
inline const QString kStatisticsNotLoaded = QStringLiteral("Fehler beim Laden der Statistiken");
inline const QString kEmptyWorkerAnswer = QStringLiteral(
    "Es ist ein unerwarteter Fehler aufgetreten.\nVersuchen Sie es in 5 Minuten erneut");
} // namespace store_texts

// Lives for the whole run and starts in the device's lightness from the cache, so the screens before any shop
// (sign-in, start errors) already have the theme the user chose. Loading a store sets the loaded shop's database and
// document ids for every repository; signing out forgets the shop completely (ids, store, staff, statistics,
// subscriptions and the cache entries bound to the shop), so the next shop signed into in the same run starts clean.
class StoreBloc : public Bloc<StoreEvent, StoreState>
{
public:
    StoreBloc(std::shared_ptr<StatisticsRepository> statistics, std::shared_ptr<StoreRepository> store);
    ~StoreBloc() override;

    const std::shared_ptr<StoreRepository> &storeRepository() const { return m_storeRepository; }
    bool followsStore() const { return bool(m_storeConnection); }
    bool followsStatistics() const { return bool(m_statisticsConnection); }

private:
    void onStoreSubscribe(const store::StoreSubscribe &event);
    void onStatisticsSubscribe(const store::StatisticsSubscribe &event);
    QCoro::Task<> onLoadWorkers(store::LoadWorkers event);
    QCoro::Task<> onGetStore(store::GetStore event);
    QCoro::Task<> onLoadStoreStatistics(store::LoadStoreStatistics event);
    QCoro::Task<> onGetStoreExternalUser(store::GetStoreExternalUser event);
    void onUpdatedStore(const store::UpdatedStore &event);
    void onUpdateStatistics(const store::UpdateStatistics &event);
    void onLogOut(const store::LogOut &event);
    void onChangeLightness(const store::ChangeLightness &event);
    void onSetMobileMode(const store::SetMobileMode &event);

    void stopFollowingStore();
    void stopFollowingStatistics();

    std::shared_ptr<StatisticsRepository> m_statisticsRepository;
    std::shared_ptr<StoreRepository> m_storeRepository;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_statisticsConnection;
};

// "Fehler beim Laden der Statistiken", with the German text of a UserMessage in brackets when there is one.
QString statisticsFailure(const std::optional<QString> &userMessage);

// The cache entries that belong to one shop; signing out removes them.
QStringList shopBoundCacheKeys();

} // namespace corvalind
