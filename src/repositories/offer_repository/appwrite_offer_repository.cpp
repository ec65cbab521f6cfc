/*
 * Keeps offers as documents and their pictures as files in a storage bucket, linked by
 * offerImageID, which is a file id or Offer::kNoPicture. Creating and updating upload the picture
 * first, so that the document can be written with the new file's id. An error in storePicture
 * reaches the caller, while deletePicture logs its error and returns false, so a failed cleanup
 * does not stop the operation around it.
 */
#include "repositories/offer_repository/appwrite_offer_repository.h"

#include "appwrite/storage.h"
#include "core/logger.h"

namespace corvalind {

using appwrite::Query;

namespace {
QString pictureBucket() { return QString::fromLatin1(kOfferPictureBucket); }
} // namespace

QCoro::Task<AppwriteOfferRepository::Page> AppwriteOfferRepository::listOffers(PageStart start, bool showOnlyActivated)
{
    QStringList conditions;
    if (showOnlyActivated)
        conditions << Query::equal(QStringLiteral("available"), true);
    co_return co_await pageOf(std::move(start), conditions);
}

QCoro::Task<OfferImages> AppwriteOfferRepository::loadOfferImages(QList<Offer> offers, OfferImages loadedImages)
{
    OfferImages images = loadedImages;
    appwrite::Storage storage(client());
    for (const Offer &offer : offers) {
        // The second test also covers offers that share a picture: after the first download the id
        // is in `images` and is not fetched again.
        if (!offer.hasPicture() || images.contains(offer.offerImageID))
            continue;
        QString failure;
        try {
            images.insert(offer.offerImageID, co_await storage.download(pictureBucket(), offer.offerImageID));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // Tests for null and not for empty, so an error with an empty text is logged as well.
        if (!failure.isNull())
            logger().error(QStringLiteral("could not load offer image: ") + failure);
    }
    co_return images;
}

QCoro::Task<QString> AppwriteOfferRepository::storePicture(QString offerName, QByteArray bytes)
{
    appwrite::Storage storage(client());
    // Shop "s1" and offer "Sommer" give the file name "s1_Sommer". The name need not be unique,
    // since the offer refers to the file by the returned id.
    const Json file = co_await storage.createFile(pictureBucket(), storeId() + QLatin1Char('_') + offerName, bytes);
    co_return jsonString(file, "$id");
}

QCoro::Task<bool> AppwriteOfferRepository::deletePicture(QString fileId)
{
    QString failure;
    try {
        appwrite::Storage storage(client());
        co_await storage.deleteFile(pictureBucket(), fileId);
        co_return true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    logger().error(QStringLiteral("could not delete offer image ") + failure);
    co_return false;
}

QCoro::Task<Offer> AppwriteOfferRepository::createOffer(Offer offer, std::optional<QByteArray> picture)
{
    // Drops any picture id the passed offer carries. A new offer made from an existing one thus
    // does not point to the other's file, which would vanish with that offer.
    offer.offerImageID = Offer::kNoPicture;
    if (picture)
        offer.offerImageID = co_await storePicture(offer.offerName, *picture);
    co_return co_await createRecord(std::move(offer));
}

QCoro::Task<Offer> AppwriteOfferRepository::updateOffer(Offer offer, bool removePicture,
                                                        std::optional<QByteArray> picture)
{
    // The old picture goes only once the document names its successor: a failed upload or write leaves the
    // offer with the picture it had.
    const QString previousPicture = offer.offerImageID;
    // A new picture wins over `removePicture` when both are given. With neither, the offer keeps
    // its id and no file is touched.
    if (picture)
        offer.offerImageID = co_await storePicture(offer.offerName, *picture);
    else if (removePicture)
        offer.offerImageID = Offer::kNoPicture;
    Offer stored;
    // C++ does not allow co_await inside a catch block, so the exception is kept here and the
    // uploaded file is removed after the block, before the rethrow.
    std::exception_ptr failure;
    try {
        stored = co_await updateRecord(offer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Without a new picture the id is still that of the old file or of no picture, so nothing
        // may be deleted.
        if (picture)
            co_await deletePicture(offer.offerImageID);
        std::rethrow_exception(failure);
    }
    // Going from file "a" to "b" deletes "a"; an unchanged "a" stays, and an offer that had no
    // picture has nothing to delete.
    if (previousPicture != Offer::kNoPicture && previousPicture != stored.offerImageID)
        co_await deletePicture(previousPicture);
    co_return stored;
}

QCoro::Task<void> AppwriteOfferRepository::deleteOffer(Offer offer)
{
    // A picture that cannot be deleted is only logged, so the document is still removed.
    if (offer.hasPicture())
        co_await deletePicture(offer.offerImageID);
    co_await deleteRecord(offer.id);
}

} // namespace corvalind
