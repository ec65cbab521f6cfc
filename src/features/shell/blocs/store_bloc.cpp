/*
 * Turns store events into successive StoreState values, each built by copyWith from the one
 * before. Loading a store also queues the events that subscribe to its changes and load its staff.
 * Messages from the two realtime streams are not written to the state directly: they come back as
 * UpdatedStore and UpdateStatistics events. Failures end in a failure status with a German text,
 * while the data already loaded stays. The connection handles record whether a stream is followed,
 * so they are reset whenever following stops.
 */
#include "features/shell/blocs/store_bloc.h"

#include "core/cache.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "corvalind/version.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/failures.h"
#include "repositories/statistics_repository/statistics_repo.h"
#include "repositories/store_repository/store_repo.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// None when the cache holds no choice; copyWith then keeps the lightness the state already has,
// and the constructor falls back to light.
std::optional<bool> cachedDarkMode() { return cache().get<bool>(cache_keys::darkMode); }

} // namespace

QString statisticsFailure(const std::optional<QString> &userMessage)
{
    if (!userMessage)
        return store_texts::kStatisticsNotLoaded;
    return store_texts::kStatisticsNotLoaded + u" ("_s + *userMessage + u')';
}

QStringList shopBoundCacheKeys()
{
    // Works on a copy, so the shared sign-in list stays as it is. The statistics key is built from
    // the year at the time of the call: signing out in 2025 removes the entry for 2025.
    QStringList keys = cache_keys::removedAtSignIn;
    keys << cache_keys::logoPath << cache_keys::profilePictures << cache_keys::emailTemplates
         << cache_keys::createdError << cache_keys::statisticsId(Clock::today().year());
    return keys;
}

StoreState StoreState::copyWith(const Changes &changes) const
{
    StoreState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.store) {
        // Must run before the next assignment, though `store` is this state's own field and stays
        // unchanged. Going from shop A to none gives previousStore A and an empty store.
        next.previousStore = store;
        next.store = *changes.store;
    }
    if (changes.availableVersion)
        next.availableVersion = *changes.availableVersion;
    if (changes.darkMode)
        next.darkMode = *changes.darkMode;
    if (changes.mobileMode)
        next.mobileMode = *changes.mobileMode;
    if (changes.worker)
        next.worker = *changes.worker;
    if (changes.statisticDocument)
        next.statisticDocument = *changes.statisticDocument;
    if (changes.message)
        next.message = *changes.message;
    return next;
}

StoreBloc::StoreBloc(std::shared_ptr<StatisticsRepository> statistics, std::shared_ptr<StoreRepository> store)
    : Bloc(StoreState{}.copyWith({.darkMode = cachedDarkMode().value_or(false)}))
    , m_statisticsRepository(std::move(statistics))
    , m_storeRepository(std::move(store))
{
    on(&StoreBloc::onStoreSubscribe);
    on(&StoreBloc::onStatisticsSubscribe);
    on(&StoreBloc::onLoadWorkers);
    on(&StoreBloc::onGetStore);
    on(&StoreBloc::onLoadStoreStatistics);
    on(&StoreBloc::onGetStoreExternalUser);
    on(&StoreBloc::onUpdatedStore);
    on(&StoreBloc::onUpdateStatistics);
    on(&StoreBloc::onLogOut);
    on(&StoreBloc::onChangeLightness);
    on(&StoreBloc::onSetMobileMode);
    // Closing ends both subscriptions; the lambdas own what they release.
    registerCloseable([repository = m_storeRepository] { repository->cancelSubscription(); });
    registerCloseable([repository = m_statisticsRepository] { repository->cancelSubscription(); });
}

// The stream lambdas capture `this`, so they are cut off before the object goes.
StoreBloc::~StoreBloc()
{
    QObject::disconnect(m_storeConnection);
    QObject::disconnect(m_statisticsConnection);
}

// Cancels at the repository even when no connection exists. The emptied handle makes
// followsStore() false, which lets the next GetStore subscribe again.
void StoreBloc::stopFollowingStore()
{
    if (m_storeConnection) {
        QObject::disconnect(m_storeConnection);
        m_storeConnection = {};
    }
    m_storeRepository->cancelSubscription();
}

void StoreBloc::stopFollowingStatistics()
{
    if (m_statisticsConnection) {
        QObject::disconnect(m_statisticsConnection);
        m_statisticsConnection = {};
    }
    m_statisticsRepository->cancelSubscription();
}

void StoreBloc::onStoreSubscribe(const store::StoreSubscribe &)
{
    // A replaced subscription is ended, so one store document is never followed twice.
    stopFollowingStore();
    // Without a stream the handle stays empty, so a later GetStore tries again.
    StoreStream *stream = m_storeRepository->store();
    if (!stream)
        return;
    // The change goes through an event, so onUpdatedStore can compare its id with the shop in the
    // state; a message without a readable store is dropped.
    m_storeConnection = QObject::connect(stream, &RecordStreamBase::changed, notifier(), [this, stream] {
        if (const std::optional<Store> &changed = stream->latest())
            add(store::UpdatedStore{*changed});
    });
}

void StoreBloc::onStatisticsSubscribe(const store::StatisticsSubscribe &)
{
    stopFollowingStatistics();
    StatisticsStream *stream = m_statisticsRepository->statistics();
    if (!stream)
        return;
    m_statisticsConnection = QObject::connect(stream, &RecordStreamBase::changed, notifier(), [this, stream] {
        // The channel carries every year's document; the state holds the current year's.
        const std::optional<StatisticDocument> &changed = stream->latest();
        // The year is read for each message, so after New Year the new year's document is accepted
        // without subscribing again.
        if (changed && changed->year == Clock::today().year())
            add(store::UpdateStatistics{*changed});
    });
}

QCoro::Task<> StoreBloc::onLoadWorkers(store::LoadWorkers)
{
    emitState(state().copyWith({.status = StoreStatus::loading}));
    try {
        // Thrown inside the try, so a missing store takes the same failure path as a failed
        // request, with its own text.
        if (!state().store)
            throw UserMessage(store_texts::kNoStore);
        // Copied before the wait, because the state can be replaced while the request runs.
        const QString teamId = state().store->teamID;
        QList<Worker> workers = co_await m_storeRepository->listWorkers(teamId);
        emitState(state().copyWith({.status = StoreStatus::success, .worker = std::optional(std::move(workers))}));
    } catch (const EmptyAnswer &) {
        // The staff function answered with nothing: a passing fault of the backend, worth a retry later.
        logCaughtFailure(u"error loading workers "_s);
        emitState(state().copyWith({.status = StoreStatus::failure,
                                    .darkMode = cachedDarkMode(),
                                    .message = store_texts::kEmptyWorkerAnswer}));
    } catch (...) {
        // Reads the exception being handled, so it has to be called inside the catch block; an
        // exception without a text for the user gets the general one.
        const QString message = caughtUserMessage(u"error loading workers "_s).value_or(store_texts::kWorkersNotLoaded);
        emitState(state().copyWith({.status = StoreStatus::failure, .darkMode = cachedDarkMode(), .message = message}));
    }
}

QCoro::Task<> StoreBloc::onGetStore(store::GetStore)
{
    emitState(state().copyWith({.status = StoreStatus::loading}));
    try {
        const std::optional<Store> loaded = co_await m_storeRepository->getCurrentStore();
        if (!loaded)
            throw UserMessage(store_texts::kNotLoaded);
        const QString version = QString::fromLatin1(kVersion);
        // The version is reported only when it differs from the one stored with the shop. Its own
        // try keeps a failed report from failing the whole load.
        if (loaded->lastActiveVersion != version) {
            try {
                co_await m_storeRepository->checkoutVersion(version);
            } catch (...) {
                logCaughtFailure(u"error checking out version "_s);
            }
        }
        co_await m_storeRepository->loadProfilePics(*loaded);
        // Asked until a version is known; copyWith cannot clear it, so later loads skip the
        // request. An answer of none leaves the field empty and the next load asks again.
        if (!state().availableVersion) {
            const std::optional<AvailableVersion> available = co_await m_storeRepository->getMostCurrentVersion();
            emitState(state().copyWith({.availableVersion = available}));
        }
        // Subscribing and the staff load are handled once the store is in the state.
        if (!m_storeConnection)
            add(store::StoreSubscribe{});
        // A failed staff load leaves `worker` empty, so the next GetStore retries it; signing out
        // empties it too.
        if (!state().worker)
            add(store::LoadWorkers{});
        // The store goes out before the success status, so whoever reacts to success already finds
        // it in the state.
        emitState(state().copyWith({.store = loaded, .darkMode = cachedDarkMode()}));
        emitState(state().copyWith({.status = StoreStatus::success}));
    } catch (...) {
        const QString message = caughtUserMessage(u"Fehler beim Laden des Stores "_s).value_or(store_texts::kNotLoaded);
        emitState(state().copyWith({.status = StoreStatus::failure, .message = message}));
    }
}

QCoro::Task<> StoreBloc::onLoadStoreStatistics(store::LoadStoreStatistics)
{
    emitState(state().copyWith({.status = StoreStatus::loading}));
    try {
        StatisticDocument document = co_await m_statisticsRepository->loadStatisticDocument();
        emitState(state().copyWith(
            {.status = StoreStatus::success, .statisticDocument = std::optional(std::move(document))}));
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Laden der Statistiken "_s);
        // The statistics loaded earlier stay in the state; only the status and the message change.
        emitState(state().copyWith({.status = StoreStatus::failure, .message = statisticsFailure(text)}));
    }
}

QCoro::Task<> StoreBloc::onGetStoreExternalUser(store::GetStoreExternalUser event)
{
    emitState(state().copyWith({.status = StoreStatus::loading}));
    try {
        Store loaded = co_await m_storeRepository->getStoreById(event.storeId);
        // Sets light mode whatever the cache says, and starts neither the subscription nor the
        // staff load that onGetStore queues.
        emitState(state().copyWith(
            {.status = StoreStatus::success, .store = std::optional(std::move(loaded)), .darkMode = false}));
    } catch (const NotFoundError &) {
        logCaughtFailure(u"Fehler beim Laden des Stores "_s);
        emitState(state().copyWith({.status = StoreStatus::failure, .message = store_texts::kNotFound}));
    } catch (...) {
        const QString message = caughtUserMessage(u"Fehler beim Laden des Stores "_s).value_or(store_texts::kNotLoaded);
        emitState(state().copyWith({.status = StoreStatus::failure, .message = message}));
    }
}

void StoreBloc::onUpdatedStore(const store::UpdatedStore &event)
{
    // A message that arrives after sign-out belongs to the shop that was left.
    if (!state().store || state().store->id != event.store.id)
        return;
    // The replaced store moves to previousStore, so each accepted message leaves the values before
    // and after side by side.
    emitState(state().copyWith({.status = StoreStatus::success, .store = std::optional(event.store)}));
}

void StoreBloc::onUpdateStatistics(const store::UpdateStatistics &event)
{
    emitState(state().copyWith({.status = StoreStatus::success, .statisticDocument = std::optional(event.document)}));
}

void StoreBloc::onLogOut(const store::LogOut &)
{
    m_storeRepository->leaveStore();
    stopFollowingStore();
    stopFollowingStatistics();
    cache().remove(shopBoundCacheKeys());
    // These typed empty values matter: a plain std::nullopt would leave the outer optional of
    // Changes empty, which copyWith reads as "not given", and the old shop would stay. Wrapped
    // like this, the outer optional is set and its content is none.
    const std::optional<Store> noStore;
    const std::optional<QList<Worker>> noWorkers;
    const std::optional<StatisticDocument> noStatistics;
    // The shop just left remains readable in previousStore; the version, both display switches and
    // the last message carry over.
    emitState(state().copyWith(
        {.status = StoreStatus::success, .store = noStore, .worker = noWorkers, .statisticDocument = noStatistics}));
}

void StoreBloc::onChangeLightness(const store::ChangeLightness &event)
{
    // Changes the state only; the next GetStore applies the cached lightness again if there is
    // one.
    emitState(state().copyWith({.status = StoreStatus::success, .darkMode = event.dark}));
}

void StoreBloc::onSetMobileMode(const store::SetMobileMode &event)
{
    // Leaves the status alone, so a load in progress still shows as loading.
    emitState(state().copyWith({.mobileMode = event.mobile}));
}

} // namespace corvalind
