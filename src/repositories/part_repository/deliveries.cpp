/*
 * Takes deliveries into stock and keeps the delivery notes that go with them. createDelivery first
 * creates the products that have no id yet, then one document for each delivered piece, and then
 * has the stock counted from those pieces. The order matters, because a piece stores its product's
 * id and the count reads the stored pieces. The note's PDF lies in a storage bucket, and a piece
 * refers to it through the note number and file id copied from the delivery.
 */
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/part_repository/entities/individual_part_entity.h"

#include "appwrite/storage.h"
#include "core/utils/document_id.h"
#include "core/utils/file_output.h"
#include "repositories/common/named_document.h"

namespace corvalind {

using appwrite::Query;

namespace {

const QString kDeliveryNoteNumberKey = QStringLiteral("deliveryNoteNumber");

QString deliveryNotesBucket() { return QString::fromLatin1(AppwritePartRepository::kDeliveryNotesBucketId); }

// Copies what all pieces of one delivery share. The id and short code are left to the caller, and
// the booking fields keep the model's defaults.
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

// The name the caller made for entry i's document, else a fresh one (no retry finds it then).
QString nameAt(const QStringList &names, qsizetype i)
{
    return i < names.size() && !names[i].isEmpty() ? names[i] : newDocumentId();
}

} // namespace

QCoro::Task<DeliveryResult> AppwritePartRepository::createDelivery(Delivery delivery)
{
    // Checked before the first write, so a mismatch leaves nothing half created.
    if (delivery.counts.size() != delivery.parts.size())
        throw std::invalid_argument("a delivery needs one count per product");
    // The loop works on this copy by reference, so new ids and counted stock end up in the answer.
    DeliveryResult result{delivery.parts, {}};
    for (qsizetype i = 0; i < result.parts.size(); ++i) {
        Part &part = result.parts[i];
        if (part.id.isEmpty()) {
            const Json created = co_await createNamedDocument(&client(), databaseId(), collection(),
                                                              nameAt(delivery.newPartIds, i),
                                                              productWrite(part, StockWrite::wholeProduct));
            // Only the id is taken from the answer; the stock comes from the recount below.
            part = part.copyWith({.id = jsonString(created, "$id")});
        }
        // A service is represented by one piece whatever the delivery says: a count of 5 still
        // writes one.
        const qint64 count = part.service ? 1 : delivery.counts[i];
        // The name lists may be shorter than the deliveries; nameAt then makes fresh ids instead
        // of reading past the end.
        const QStringList names = i < delivery.pieceIds.size() ? delivery.pieceIds[i] : QStringList();
        for (qint64 n = 0; n < count; ++n) {
            // The short code follows from the id, so the piece is written whole in one step.
            IndividualPart piece = newPiece(delivery, part.id);
            piece.id = nameAt(names, n);
            piece.shortCode = shortCodeOf(piece.id);
            const Json created = co_await createNamedDocument(&client(), databaseId(), piecesCollection(), piece.id,
                                                              IndividualPartEntity::toJson(piece));
            result.pieces << IndividualPartEntity::fromJson(created);
        }
        // The stock is counted from the pieces, not added to a stored count that a booking on another device
        // may have made stale.
        part = storedProduct(co_await writeCountedStock(part, StockWrite::wholeProduct), part);
    }
    // Reloaded once, after the stock of the last product is written.
    co_await reloadWarningStatistics();
    co_return result;
}

QCoro::Task<QString> AppwritePartRepository::uploadDeliveryNote(QByteArray pdf, QString deliveryNoteNumber)
{
    appwrite::Storage storage(client());
    // The note number is typed text: it never steers the stored file's name.
    const QString name = safeFileName(databaseId() + QLatin1Char('_') + deliveryNoteNumber + QStringLiteral(".pdf"));
    // The returned id is the one downloadDeliveryNote expects, and the one to store as a piece's
    // deliveryNoteId.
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
                                 Query::equal(kDeliveryNoteNumberKey, deliveryNoteNumber)};
    co_return co_await listPieces(queries);
}

QCoro::Task<QString> AppwritePartRepository::getDeliveryNoteNumberFromIndividualPartId(QString pieceId)
{
    appwrite::Databases databases(client());
    // Only this key is fetched, so the document is read by key below:
    // IndividualPartEntity::fromJson would throw on the keys left out.
    const QStringList queries = {Query::select({kDeliveryNoteNumberKey})};
    const Json piece = co_await databases.getDocument(databaseId(), piecesCollection(), pieceId, queries);
    co_return jsonString(piece, "deliveryNoteNumber");
}

} // namespace corvalind
