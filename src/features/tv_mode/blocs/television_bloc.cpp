/*
 * Feeds a shop-window display with offers and a running job count. Startup adds three events: one
 * loads the offers, one sets the count from the repository, and one subscribes to the job stream,
 * whose messages then raise the count by one each through Animation. The handlers share one state
 * and change only their own fields of it.
 */
#include "features/tv_mode/blocs/television_bloc.h"

#include "core/logger.h"
#include "features/shell/blocs/caught_failure.h"

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace television;

TelevisionState TelevisionState::copyWith(TelevisionStatus next) const
{
    TelevisionState copy = *this;
    copy.status = next;
    return copy;
}

// Only the fields set in changes replace the old values. An absent message keeps the previous one,
// so an error text survives later states and counts only while the status is error.
TelevisionState TelevisionState::copyWith(TelevisionStatus next, const Changes &changes) const
{
    TelevisionState copy = copyWith(next);
    if (changes.offers)
        copy.offers = *changes.offers;
    if (changes.offerImages)
        copy.offerImages = *changes.offerImages;
    if (changes.count)
        copy.count = *changes.count;
    if (changes.message)
        copy.message = changes.message;
    return copy;
}

TelevisionBloc::TelevisionBloc(std::shared_ptr<JobRepository> jobs, std::shared_ptr<AppwriteOfferRepository> offers,
                               Store store)
    : Bloc(TelevisionState{})
    , m_jobs(std::move(jobs))
    , m_offers(std::move(offers))
    , m_store(std::move(store))
{
    on(&TelevisionBloc::onLoadOffers);
    on(&TelevisionBloc::onLoadCount);
    on(&TelevisionBloc::onAnimation);
    on(&TelevisionBloc::onAnimationEnd);
    on(&TelevisionBloc::onSubscribe);
}

void startTelevision(const std::shared_ptr<TelevisionBloc> &bloc)
{
    bloc->add(LoadOffers{});
    bloc->add(LoadCount{});
    bloc->add(SubscribeJobs{});
}

// Called only from catch blocks, where the exception being handled is still available to
// caughtUserMessage.
void TelevisionBloc::fail(const QString &description, const QString &fallback)
{
    const QString message = caughtUserMessage(description).value_or(fallback);
    emitState(state().copyWith(TelevisionStatus::error, {.message = message}));
}

QCoro::Task<> TelevisionBloc::onLoadOffers(LoadOffers)
{
    emitState(state().copyWith(TelevisionStatus::loading));
    try {
        const AppwriteOfferRepository::Page page = co_await m_offers->listOffers(0, true);
        // The images already in the state are passed along with the new offers.
        const OfferImages images = co_await m_offers->loadOfferImages(page.second, state().offerImages);
        // The state is read again after the waits, so a count that changed in the meantime is
        // kept.
        emitState(state().copyWith(TelevisionStatus::loaded, {.offers = page.second, .offerImages = images}));
    } catch (...) {
        fail(u"Fehler beim Laden der Angebote des Fernseher-Modus "_s, u"Die Angebote konnten nicht geladen werden."_s);
    }
}

QCoro::Task<> TelevisionBloc::onLoadCount(LoadCount)
{
    emitState(state().copyWith(TelevisionStatus::loading));
    try {
        JobQueryOptions options;
        // Only the total in page.first is used, so a single record is enough. With a jobOffset of
        // 1200 and 34 stored jobs the count becomes 1234.
        options.count = 1;
        options.showAllJobs = true;
        options.showAllBranches = true;
        const QString everyJob;
        const JobRepository::Page page = co_await m_jobs->queryJobs(everyJob, true, options);
        emitState(state().copyWith(TelevisionStatus::loaded, {.count = m_store.jobOffset + page.first}));
    } catch (...) {
        fail(u"Fehler beim Zählen der Aufträge "_s, u"Die Aufträge konnten nicht gezählt werden."_s);
    }
}

void TelevisionBloc::onAnimation(const Animation &)
{
    emitState(state().copyWith(TelevisionStatus::animation, {.count = state().count + 1}));
}

void TelevisionBloc::onAnimationEnd(const AnimationEnd &) { emitState(state().copyWith(TelevisionStatus::loaded)); }

// If the stream cannot be opened, the error is emitted and nothing is registered for closing.
void TelevisionBloc::onSubscribe(const SubscribeJobs &)
{
    QPointer<JobStream> stream;
    try {
        stream = m_jobs->job(true);
    } catch (...) {
        fail(u"Fehler beim Folgen neuer Aufträge "_s, u"Neue Aufträge können nicht gezählt werden."_s);
        return;
    }
    // The closer holds the repository itself, so it is still alive when the subscription is
    // cancelled. The stream may already be deleted, hence the check.
    registerCloseable([stream, jobs = m_jobs] {
        try {
            if (stream)
                stream->close();
            jobs->cancelSubscription();
        } catch (const std::exception &error) {
            logger().error(u"Fehler beim Schließen der Auftragsbenachrichtigungen: "_s +
                           QString::fromUtf8(error.what()));
        }
    });
    // A weak pointer keeps the listener from holding the bloc alive; a message that comes after
    // its end is dropped.
    std::weak_ptr<Bloc> weak = weak_from_this();
    // Only a message of a created job carries a job: changes and deletions count nothing.
    listenUntilClose(stream.data(), &RecordStreamBase::changed, [weak, stream] {
        const auto self = weak.lock();
        if (self && stream && stream->latest())
            self->add(Animation{});
    });
}

} // namespace corvalind
