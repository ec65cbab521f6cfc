#pragma once

#include "bloc/bloc.h"
#include "features/shell/blocs/record_list/list_paging.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class OfferStatus { loading, loaded, error };

// One page of the shop's offers on the offers page, with every picture loaded while the page is open.
struct OfferState
{
    OfferStatus status = OfferStatus::loading;
    std::optional<QList<Offer>> data{};
    std::optional<OfferImages> images{};
    std::optional<qint64> totalDocumentCount{};
    std::optional<QString> message{};
    int offset = 0; // the first offer of the page shown
    ListPaging paging{};

    bool operator==(const OfferState &) const = default;
};

namespace offers {

inline constexpr int kOffersPage = 25;

struct OfferSubscribe
{ };
// A turn from the page shown, else the offset (none: the first page).
struct LoadOffers
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
};
struct DeleteOfferOverview
{
    Offer offer;
};

} // namespace offers

using OfferEvent = std::variant<offers::OfferSubscribe, offers::LoadOffers, offers::DeleteOfferOverview>;

// The offset a page load reads: 0 for none or a negative one; the asked one while it lies within the offers (or
// on the first page), else one page back.
int offerPageOffset(std::optional<int> asked, std::optional<qint64> total);

class OfferBloc : public Bloc<OfferEvent, OfferState>
{
public:
    explicit OfferBloc(std::shared_ptr<AppwriteOfferRepository> offers);

private:
    void onSubscribe(const offers::OfferSubscribe &);
    QCoro::Task<> onLoad(offers::LoadOffers event);
    QCoro::Task<> onDelete(offers::DeleteOfferOverview event);
    void fail(const QString &description, const QString &fallback);

    std::shared_ptr<AppwriteOfferRepository> m_offers;
};

} // namespace corvalind
