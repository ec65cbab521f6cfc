#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/offer_repository/entities/offer_entity.h"

#include <QByteArray>
#include <QHash>

namespace corvalind {

struct OfferRecords
{
    using Model = Offer;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kOffers;
    static QStringList order() { return {}; }
    static Offer fromJson(const Json &json) { return OfferEntity::fromJson(json); }
    static Json toJson(const Offer &offer, const QString &storeId) { return OfferEntity::toJson(offer, storeId); }
};

using OfferStream = RecordStream<Offer>;
// Picture bytes by picture file id.
using OfferImages = QHash<QString, QByteArray>;

inline constexpr const char *kOfferPictureBucket = backend_ids::bucket::kOfferPictures;

class AppwriteOfferRepository : public RecordRepository<OfferRecords>
{
public:
    using RecordRepository::RecordRepository;

    OfferStream *offer() { return openStream(); }

    QCoro::Task<Page> listOffers(PageStart start = {}, bool showOnlyActivated = false);
    // Downloads the pictures not yet in `loadedImages`; a picture that cannot be loaded is left out.
    QCoro::Task<OfferImages> loadOfferImages(QList<Offer> offers, OfferImages loadedImages = {});
    // A failed upload writes no document. Failed picture deletions are only logged.
    QCoro::Task<Offer> createOffer(Offer offer, std::optional<QByteArray> picture = std::nullopt);
    QCoro::Task<Offer> updateOffer(Offer offer, bool removePicture = false,
                                   std::optional<QByteArray> picture = std::nullopt);
    QCoro::Task<void> deleteOffer(Offer offer);

private:
    QCoro::Task<QString> storePicture(QString offerName, QByteArray bytes);
    // True when the file is gone.
    QCoro::Task<bool> deletePicture(QString fileId);
};

} // namespace corvalind
