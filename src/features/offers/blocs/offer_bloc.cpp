/*
 * Loads the offers page by page together with their pictures, and deletes single offers. After
 * onSubscribe, each change reported by the stream adds a LoadOffers event, and a successful
 * deletion adds one as well. Loads can overlap at their awaits, so each takes a ticket and
 * publishes its page only while that ticket is the latest.
 */
#include "features/offers/blocs/offer_bloc.h"

#include "features/shell/blocs/record_list/record_list_state.h"

#include "core/logger.h"
#include "features/shell/blocs/caught_failure.h"

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace offers;

// An unknown total is passed on as 0.
int offerPageOffset(std::optional<int> asked, std::optional<qint64> total)
{
    return resolveListOffset(asked, int(total.value_or(0)));
}

OfferBloc::OfferBloc(std::shared_ptr<AppwriteOfferRepository> offers)
    : Bloc(OfferState{})
    , m_offers(std::move(offers))
{
    on(&OfferBloc::onSubscribe);
    on(&OfferBloc::onLoad);
    on(&OfferBloc::onDelete);
}

void OfferBloc::fail(const QString &description, const QString &fallback)
{
    // Copies the state, so the offers already loaded stay in it beside the error.
    OfferState next = state();
    next.status = OfferStatus::error;
    next.message = caughtUserMessage(description).value_or(fallback);
    emitState(next);
}

void OfferBloc::onSubscribe(const OfferSubscribe &)
{
    // The QPointer turns null if the stream is destroyed first, which the closing callback checks.
    // The repository is captured as a shared pointer, so it still exists when the subscription is
    // cancelled.
    const QPointer<OfferStream> stream = m_offers->offer();
    registerCloseable([stream, repository = m_offers] {
        if (stream)
            stream->close();
        repository->cancelSubscription();
    });
    // A weak reference keeps the connection from holding the bloc alive.
    std::weak_ptr<Bloc> weak = weak_from_this();
    // Every change of the offers brings the first page back.
    listenUntilClose(stream.data(), &RecordStreamBase::changed, [weak] {
        if (const auto self = weak.lock())
            self->add(LoadOffers{});
    });
}

QCoro::Task<> OfferBloc::onLoad(LoadOffers event)
{
    const LoadTicket ticket = beginLoad();
    // The old page stays in the state during the load; shownPageOf needs it below to work out a
    // turn.
    OfferState loading = state();
    loading.status = OfferStatus::loading;
    emitState(loading);
    try {
        const PageTarget target = pageTargetOf(event.turn, event.offset, shownPageOf(state()));
        PageReader<Offer> read = [offers = m_offers](PageStart start) { return offers->listOffers(std::move(start)); };
        ListedPage<Offer> page = co_await readListPage(target, read);
        const OfferImages known = state().images.value_or(OfferImages());
        const OfferImages images = co_await m_offers->loadOfferImages(page.records, known);
        // Two awaits lie behind this point, and without the check a slow older load could
        // overwrite the page of a newer one.
        if (!isLatest(ticket))
            co_return;
        OfferState next = state();
        next.status = OfferStatus::loaded;
        next.data = std::move(page.records);
        next.images = images;
        next.totalDocumentCount = page.total;
        next.offset = page.offset;
        next.paging = page.paging;
        emitState(next);
        // The page is already shown at this point; this second step can only refine its paging. It
        // awaits again, so the ticket is checked again.
        const std::optional<ListPaging> counted = co_await pagingPastCount(page.paging, page.countOpen, read);
        if (counted && isLatest(ticket)) {
            OfferState more = state();
            more.paging = *counted;
            emitState(std::move(more));
        }
    } catch (...) {
        fail(u"Fehler beim Laden der Angebote "_s, u"Die Angebote konnten nicht geladen werden."_s);
    }
}

QCoro::Task<> OfferBloc::onDelete(DeleteOfferOverview event)
{
    OfferState loading = state();
    loading.status = OfferStatus::loading;
    emitState(loading);
    try {
        co_await m_offers->deleteOffer(event.offer);
        // Sent without an offset or turn, so the list returns to its first page; that load also
        // ends the loading status set above.
        add(LoadOffers{});
    } catch (...) {
        fail(u"Fehler beim Löschen eines Angebots "_s, u"Das Angebot konnte nicht gelöscht werden."_s);
    }
}

} // namespace corvalind
