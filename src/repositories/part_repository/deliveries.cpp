#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/part_repository/entities/individual_part_entity.h"

#include "appwrite/storage.h"

namespace corvalind {

using appwrite::Query;

namespace {

const QString deliveryNoteNumberKey = QStringLiteral("deliveryNoteNumber");

QString deliveryNotesBucket() { return QString::fromLatin1(AppwritePartRepository::deliveryNotesBucketId); }

IndividualPart newPiece(const Delivery &delivery, const QString &partId)
{
    IndividualPart piece;
    piece.supplier = delivery.supplier;
    piece.deliveryNoteNumber = delivery.deliveryNoteNumber;
    piece.deliveryNoteId = delivery.deliveryNoteId;
    piece.orderedOn = delivery.orderedOn;
    piece.deliveredOn = delivery.deliveredOn;
    piece.partInfoId = partId;
    return piece;
}

} // namespace

QCoro::Task<DeliveryResult> AppwritePartRepository::createDelivery(Delivery delivery)
{
    if (delivery.counts.size() != delivery.parts.size())
        throw std::invalid_argument("a delivery needs one count per product");
    appwrite::Databases databases(client());
    DeliveryResult result{delivery.parts, {}};
    for (qsizetype i = 0; i < result.parts.size(); ++i) {
        Part &part = result.parts[i];
        if (part.id.isEmpty()) {
            const Json created = co_await databases.createDocument(
                databaseId(), collection(), QStringLiteral("unique()"), productWrite(part, StockWrite::wholeProduct));
            part = part.copyWith({.id = jsonString(created, "$id")});
        }
        const qint64 count = part.service ? 1 : delivery.counts[i];
        for (qint64 n = 0; n < count; ++n) {
            const Json created = co_await databases.createDocument(
                databaseId(), piecesCollection(), QStringLiteral("unique()"),
                IndividualPartEntity::toJson(newPiece(delivery, part.id)));
            IndividualPart piece = IndividualPartEntity::fromJson(created);
            const Json shortCode = {{"short", corvalind::toJson(piece.shortCode)}};
            co_await databases.updateDocument(databaseId(), piecesCollection(), piece.id, shortCode);
            result.pieces << std::move(piece);
        }
        // The stock is counted from the pieces, not added to a stored count that a booking on another device
        // may have made stale.
        part = storedProduct(co_await writeCountedStock(part, StockWrite::wholeProduct), part);
    }
    co_await reloadWarningStatistics();
    co_return result;
}

QCoro::Task<QString> AppwritePartRepository::uploadDeliveryNote(QByteArray pdf, QString deliveryNoteNumber)
{
    appwrite::Storage storage(client());
    const QString name = databaseId() + QLatin1Char('_') + deliveryNoteNumber + QStringLiteral(".pdf");
    const Json file = co_await storage.createFile(deliveryNotesBucket(), name, std::move(pdf));
    co_return jsonString(file, "$id");
}

QCoro::Task<QByteArray> AppwritePartRepository::downloadDeliveryNote(QString fileId)
{
    appwrite::Storage storage(client());
    co_return co_await storage.download(deliveryNotesBucket(), fileId);
}

QCoro::Task<RecordPage<IndividualPart>> AppwritePartRepository::listIndividualPartsFromDeliveryNote(
    QString deliveryNoteNumber, int offset)
{
    const QStringList queries = {Query::limit(kPageSize), Query::offset(offset),
                                 Query::equal(deliveryNoteNumberKey, deliveryNoteNumber)};
    co_return co_await listPieces(queries);
}

QCoro::Task<QString> AppwritePartRepository::getDeliveryNoteNumberFromIndividualPartId(QString pieceId)
{
    appwrite::Databases databases(client());
    const QStringList queries = {Query::select({deliveryNoteNumberKey})};
    const Json piece = co_await databases.getDocument(databaseId(), piecesCollection(), pieceId, queries);
    co_return jsonString(piece, "deliveryNoteNumber");
}

} // namespace corvalind
