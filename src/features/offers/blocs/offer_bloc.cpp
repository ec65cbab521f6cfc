#include "features/offers/blocs/offer_bloc.h"

#include "core/logger.h"
#include "features/shell/blocs/caught_failure.h"

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace offers;

int offerPageOffset(std::optional<int> asked, std::optional<qint64> total)
{
    if (!asked || *asked < 0)
        return 0;
    if (*asked <= total.value_or(0) || *asked < kOffersPage)
        return *asked;
    return *asked - kOffersPage;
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
    OfferState next = state();
    next.status = OfferStatus::error;
    next.message = caughtUserMessage(description).value_or(fallback);
    emitState(next);
}

void OfferBloc::onSubscribe(const OfferSubscribe &)
{
    const QPointer<OfferStream> stream = m_offers->offer();
    registerCloseable([stream, repository = m_offers] {
        if (stream)
            stream->close();
        repository->cancelSubscription();
    });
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
    OfferState loading = state();
    loading.status = OfferStatus::loading;
    emitState(loading);
    try {
        const int offset = offerPageOffset(event.offset, state().totalDocumentCount);
        const AppwriteOfferRepository::Page page = co_await m_offers->listOffers(offset);
        const OfferImages known = state().images.value_or(OfferImages());
        const OfferImages images = co_await m_offers->loadOfferImages(page.second, known);
        if (!isLatest(ticket))
            co_return;
        OfferState next = state();
        next.status = OfferStatus::loaded;
        next.data = page.second;
        next.images = images;
        next.totalDocumentCount = page.first;
        next.offset = offset;
        emitState(next);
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
        add(LoadOffers{});
    } catch (...) {
        fail(u"Fehler beim Löschen eines Angebots "_s, u"Das Angebot konnte nicht gelöscht werden."_s);
    }
}

} // namespace corvalind
