#pragma once

#include "bloc/bloc.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"
#include "repositories/store_repository/models/store.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class TelevisionStatus { loaded, loading, animation, error };

// The shop-window screen: the active offers and the number of jobs the shop has taken in.
struct TelevisionState
{
    TelevisionStatus status = TelevisionStatus::loaded;
    QList<Offer> offers{};
    OfferImages offerImages{};
    qint64 count = 0;
    std::optional<QString> message{};

    struct Changes
    {
        std::optional<QList<Offer>> offers{};
        std::optional<OfferImages> offerImages{};
        std::optional<qint64> count{};
        std::optional<QString> message{};
    };
    TelevisionState copyWith(TelevisionStatus next, const Changes &changes) const;
    TelevisionState copyWith(TelevisionStatus next) const;

    bool operator==(const TelevisionState &) const = default;
};

namespace television {

struct LoadOffers
{ };
struct LoadCount
{ };
// A job was created somewhere in the shop.
struct Animation
{ };
struct AnimationEnd
{ };
struct SubscribeJobs
{ };

} // namespace television

using TelevisionEvent = std::variant<television::LoadOffers, television::LoadCount, television::Animation,
                                     television::AnimationEnd, television::SubscribeJobs>;

// Counts every job created anywhere in the shop (counter, kiosk, another device) on top of the jobs stored and
// the jobs the shop had before it used the system. Start it with startTelevision().
class TelevisionBloc : public Bloc<TelevisionEvent, TelevisionState>
{
public:
    TelevisionBloc(std::shared_ptr<JobRepository> jobs, std::shared_ptr<AppwriteOfferRepository> offers, Store store);

    // Whose shop window this is.
    QString shopName() const { return m_store.storeName; }

private:
    QCoro::Task<> onLoadOffers(television::LoadOffers);
    QCoro::Task<> onLoadCount(television::LoadCount);
    void onAnimation(const television::Animation &);
    void onAnimationEnd(const television::AnimationEnd &);
    void onSubscribe(const television::SubscribeJobs &);
    void fail(const QString &description, const QString &fallback);

    std::shared_ptr<JobRepository> m_jobs;
    std::shared_ptr<AppwriteOfferRepository> m_offers;
    Store m_store;
};

void startTelevision(const std::shared_ptr<TelevisionBloc> &bloc);

} // namespace corvalind
