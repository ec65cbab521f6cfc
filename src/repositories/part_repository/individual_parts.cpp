/*
 * Finds the single pieces of products and books them out of stock and back. Jobs and freeing go
 * through useParts, which writes the pieces itself; a booking on an invoice is one back office
 * request in bookForInvoice, where useMultipleNonSerializedParts and some calls of useParts end as
 * well. Where pieces are written or deleted here, the stock of their products is counted
 * afterwards, and the warning figure is reloaded last. The count must follow the writes, since it
 * is taken from the stored pieces.
 */
#include "core/logger.h"
#include "core/utils/search_filters.h"
#include "repositories/common/awaiting.h"
#include "repositories/common/back_office.h"
#include "repositories/common/conditional_update.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/part_repository/entities/individual_part_entity.h"
#include "repositories/statistics_repository/figure_recounts.h"

#include <QDebug>

#include <algorithm>

namespace corvalind {

using appwrite::Query;

namespace {

const QString kPartInfoIdKey = QStringLiteral("partInfoId");
const QString kUsedKey = QStringLiteral("used");
const QString kShortKey = QStringLiteral("short");

QString failureText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// A piece or product the backend says does not exist, as opposed to one that could not be read.
bool isGone(const std::exception &error)
{
    // NotFoundError comes from a read by id, UserMessage from findPiece when no piece has the
    // short code. Other failures, such as a lost connection, say nothing about whether the piece
    // exists.
    return dynamic_cast<const NotFoundError *>(&error) != nullptr ||
        dynamic_cast<const UserMessage *>(&error) != nullptr;
}

QString notAvailableMessage(const QString &id)
{
    return QStringLiteral("Produkt mit der ID ") + id + QStringLiteral(" nicht verfügbar");
}

// The four keys a booking writes; freeing clears the target.
Json bookingWrite(const UsePartsOptions &options)
{
    using doc::optionalToJson;
    // All four keys are present even when the options hold no target, so an earlier booking's
    // target can't survive a new write.
    Json json = Json::object();
    json["targetNumber"] = optionalToJson(options.targetNumber);
    json["targetId"] = optionalToJson(options.targetId);
    json["jobTarget"] = optionalToJson(options.jobTarget);
    json["used"] = !options.free;
    return json;
}

// The same piece can be asked for twice, once by id and once by short code. The repeat is dropped
// without counting as failed, so it is not booked twice.
void addPiece(PiecesOfParts &pieces, PieceOfPart entry)
{
    const bool known = std::any_of(pieces.cbegin(), pieces.cend(),
                                   [&entry](const PieceOfPart &other) { return other.piece == entry.piece; });
    if (!known)
        pieces << std::move(entry);
}

// Outside coroutines: GCC 12 destroys a braced aggregate made in a coroutine's frame twice.
Json freeingWrite()
{
    UsePartsOptions options;
    // The target fields are left unset, and bookingWrite turns that into clearing them.
    options.free = true;
    return bookingWrite(options);
}

// Saves reading a product again when an earlier piece in the lookup already brought it along: ten
// pieces of one product usually need one product read.
std::optional<Part> productAmong(const PiecesOfParts &pieces, const QString &partId)
{
    const auto found = std::find_if(pieces.cbegin(), pieces.cend(),
                                    [&partId](const PieceOfPart &entry) { return entry.part.id == partId; });
    return found != pieces.cend() ? std::optional(found->part) : std::nullopt;
}

} // namespace

QCoro::Task<appwrite::DocumentList> AppwritePartRepository::listPieceDocuments(QStringList queries)
{
    appwrite::Databases databases(client());
    co_return co_await databases.listDocuments(databaseId(), piecesCollection(), queries);
}

QCoro::Task<RecordPage<IndividualPart>> AppwritePartRepository::listPieces(QStringList queries)
{
    const appwrite::DocumentList list = co_await listPieceDocuments(std::move(queries));
    QList<IndividualPart> pieces;
    pieces.reserve(qsizetype(list.documents.size()));
    for (const Json &document : list.documents)
        pieces << IndividualPartEntity::fromJson(document);
    // The total is the backend's number of matches and can be larger than the page.
    co_return RecordPage<IndividualPart>{list.total, std::move(pieces)};
}

QCoro::Task<IndividualPartPage> AppwritePartRepository::listIndividualParts(QString partId,
                                                                            IndividualPartQueryOptions options)
{
    const QStringList keys = {QStringLiteral("supplier"), QStringLiteral("deliveryNoteNumber"), kShortKey};
    QStringList terms;
    // The same terms go into both queries below, so both totals refer to the same search.
    appendSearchTerms(terms, withoutEmptyTerms(generateFilters(keys, options.query)));
    const auto inState = [&partId](bool used) {
        return Query::and_({Query::equal(kPartInfoIdKey, partId), Query::equal(kUsedKey, used)});
    };

    // Only the total of the opposite state is wanted, hence one document with a single key.
    const QStringList otherQueries = QStringList{Query::limit(1), inState(!options.used)} << terms
                                                                                          << Query::select({kUsedKey});
    const QStringList pageQueries =
        QStringList{Query::limit(options.count), Query::offset(options.offset), inState(options.used)} << terms;
    // Read as raw documents and not through listPieces: the selected key alone would make
    // IndividualPartEntity::fromJson throw.
    const appwrite::DocumentList other = co_await listPieceDocuments(otherQueries);
    const RecordPage<IndividualPart> page = co_await listPieces(pageQueries);
    // The third value covers both states. With 30 matching pieces in stock and 12 used, a page of
    // unused pieces carries the total 30 and the sum 42.
    co_return IndividualPartPage{page.first, page.second, page.first + other.total};
}

QCoro::Task<QList<IndividualPart>> AppwritePartRepository::listAllIndividualParts()
{
    appwrite::Databases databases(client());
    // The query list is empty, so used pieces are included.
    co_return co_await collectWholeCollection<IndividualPart>(databases.pagesOf(databaseId(), piecesCollection()),
                                                              QStringList(), &IndividualPartEntity::fromJson);
}

QCoro::Task<IndividualPart> AppwritePartRepository::findPiece(QString idOrCode)
{
    // Anything that doesn't have the form of a short code is taken as a document id, and a missing
    // document then fails in getDocument.
    if (!isShortCode(idOrCode)) {
        appwrite::Databases databases(client());
        co_return IndividualPartEntity::fromJson(
            co_await databases.getDocument(databaseId(), piecesCollection(), idOrCode));
    }
    // Only the first match is taken, whichever product it belongs to.
    const QStringList queries = {Query::equal(kShortKey, idOrCode), Query::limit(1)};
    const RecordPage<IndividualPart> found = co_await listPieces(queries);
    // Thrown as a UserMessage, which isGone recognises as "does not exist".
    if (found.second.isEmpty())
        throw UserMessage(QStringLiteral("Kein Einzelteil mit dem Code ") + idOrCode + QStringLiteral(" gefunden"));
    co_return found.second.first();
}

QCoro::Task<PieceLookup> AppwritePartRepository::mapIndividualPartsToPartsById(QStringList ids, bool onlyAvailable)
{
    // The pieces are read side by side; each is then taken in the order given.
    std::vector<QCoro::Task<IndividualPart>> reads;
    reads.reserve(std::size_t(ids.size()));
    // A QCoro task starts running when it is called, so the requests are under way before the
    // first one is awaited below.
    for (const QString &id : ids)
        reads.push_back(findPiece(id));
    PieceLookup lookup;
    std::optional<QString> unavailable;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Declared outside the try block, so that after a failure it still shows which of the two
        // could not be had.
        std::optional<IndividualPart> piece;
        std::optional<Part> part;
        // A piece whose product is gone is as unusable as a missing one: counted, not fatal.
        try {
            piece = co_await std::move(reads[std::size_t(i)]);
            part = productAmong(lookup.pieces, piece->partInfoId);
            if (!part)
                part = co_await getRecord(piece->partInfoId);
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("Error mapping Individual Part ") + failureText(error));
            // failed counts each id that gave no usable piece, while unread names only those whose
            // read broke off for another reason. With one deleted piece and one timeout, failed is
            // 2 and unread holds one id.
            if (!isGone(error))
                lookup.unread << ids[i];
        }
        if (!piece || !part) {
            ++lookup.failed;
            continue;
        }
        // Only the first unavailable id is kept, so the message follows the order given. The used
        // flag of a service's piece is ignored.
        if (onlyAvailable && piece->used && !part->service && !unavailable)
            unavailable = ids[i];
        addPiece(lookup.pieces, PieceOfPart{*piece, *part});
    }
    // Thrown after the loop, when the started reads have all been awaited. The whole lookup is
    // given up, including the pieces that were available.
    if (unavailable)
        throw UserMessage(notAvailableMessage(*unavailable));
    co_return lookup;
}

// Picks one unused piece for each product, however many are in stock. A product without one raises
// failed, but a failing request is not caught and ends the call, unlike in
// mapIndividualPartsToPartsById.
QCoro::Task<PieceLookup> AppwritePartRepository::mapPartsToIndividualPartsByPart(QList<Part> parts)
{
    PieceLookup lookup;
    for (const Part &part : parts) {
        const QStringList queries = {Query::equal(kPartInfoIdKey, part.id), Query::equal(kUsedKey, false),
                                     Query::limit(1)};
        const RecordPage<IndividualPart> inStock = co_await listPieces(queries);
        if (inStock.second.isEmpty())
            ++lookup.failed;
        else
            addPiece(lookup.pieces, PieceOfPart{inStock.second.first(), part});
    }
    co_return lookup;
}

QCoro::Task<bool> AppwritePartRepository::validateIndividualPartId(QString partId, QString idOrCode)
{
    std::optional<IndividualPart> piece;
    try {
        if (isShortCode(idOrCode)) {
            // Searched together with the product, because findPiece takes the first piece with the
            // code and that could belong to another product.
            const QStringList queries = {
                Query::limit(1),
                Query::and_({Query::equal(kPartInfoIdKey, partId), Query::equal(kShortKey, idOrCode)})};
            const RecordPage<IndividualPart> found = co_await listPieces(queries);
            if (!found.second.isEmpty())
                piece = found.second.first();
        } else {
            piece = co_await findPiece(idOrCode);
        }
    } catch (const std::exception &error) {
        // A failed read is answered with false, so false can also mean that the piece could not be
        // checked.
        qDebug().noquote() << QStringLiteral("Einzelteil nicht geprüft: ") + failureText(error);
    }
    // The product is compared here too, since a lookup by document id doesn't filter by it.
    co_return piece && piece->partInfoId == partId && !piece->used;
}

QCoro::Task<QStringList> AppwritePartRepository::useParts(QStringList ids, UsePartsOptions options)
{
    // True only when jobTarget is set to false; with none the call carries on below. On the
    // invoice path reloadStatistics is not looked at, because bookForInvoice deals with the
    // warning figure itself.
    if (options.jobTarget == false && !options.free) {
        const InvoicePieces booking{.invoiceId = options.targetId.value_or(QString()),
                                    .invoiceNumber = options.targetNumber.value_or(QString()),
                                    .pieces = ids};
        co_return co_await bookForInvoice(booking);
    }
    // Asked without onlyAvailable, so used pieces are accepted: freeing needs them, and a booked
    // piece can be given a new target. Ids that can't be resolved are logged there and are missing
    // from the result.
    const PieceLookup lookup = co_await mapIndividualPartsToPartsById(ids);
    appwrite::Databases databases(client());
    // The pieces are written side by side; the results are taken in the order given.
    const Json write = bookingWrite(options);
    // Runs parallel to lookup.pieces, index for index. A service keeps an empty slot, so the
    // positions stay aligned.
    std::vector<std::optional<QCoro::Task<Json>>> writes;
    for (const PieceOfPart &entry : lookup.pieces) {
        if (entry.part.service)
            writes.emplace_back(std::nullopt);
        else
            writes.emplace_back(databases.updateDocument(databaseId(), piecesCollection(), entry.piece.id, write));
    }
    // Holds document ids, even where the caller passed short codes.
    QStringList booked;
    QList<Part> touched;
    for (qsizetype i = 0; i < lookup.pieces.size(); ++i) {
        const PieceOfPart &entry = lookup.pieces[i];
        if (!writes[std::size_t(i)]) {
            booked << entry.piece.id; // a service's one piece is never used up
            continue;
        }
        // One failed write doesn't stop the others. If pieces A1 and A2 belong to product A and B1
        // to product B, and A2 fails, then A1 and B1 are returned and both products are counted.
        try {
            co_await std::move(*writes[std::size_t(i)]);
            booked << entry.piece.id;
            const bool counted = std::any_of(touched.cbegin(), touched.cend(),
                                             [&entry](const Part &part) { return part.id == entry.part.id; });
            if (!counted)
                touched << entry.part;
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("fehler beim ausbuchen bestimmter Teile ") + failureText(error));
        }
    }
    // Each product is counted once, after the last of its pieces was written.
    for (const Part &part : touched) {
        // A failed count is only logged: the pieces are already written, and a later recount
        // derives the stock from them again.
        try {
            co_await writeCountedStock(part, StockWrite::stockOnly);
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("fehler beim ausbuchen bestimmter Teile ") + failureText(error));
        }
    }
    if (options.reloadStatistics)
        co_await reloadWarningStatistics();
    co_return booked;
}

QCoro::Task<QStringList> AppwritePartRepository::useMultipleNonSerializedParts(QString partId, int count,
                                                                               QString targetId, QString targetNumber)
{
    InvoicePieces booking{.invoiceId = targetId, .invoiceNumber = targetNumber};
    // Names the product and a number instead of pieces, so the caller learns from the returned ids
    // which ones were booked.
    booking.counts.append({partId, qint64(count)});
    co_return co_await bookForInvoice(booking);
}

QCoro::Task<QStringList> AppwritePartRepository::bookForInvoice(InvoicePieces booking)
{
    // Created as an array, so that a booking without counts sends an empty list and not null.
    Json products = Json::array();
    for (const auto &[product, count] : booking.counts)
        products.push_back(Json{{"id", product.toStdString()}, {"count", count}});
    Json body = Json::object();
    body["storeID"] = storeId().toStdString();
    body["action"] = "bookForInvoice";
    body["invoiceID"] = booking.invoiceId.toStdString();
    body["invoiceNumber"] = booking.invoiceNumber.toStdString();
    body["pieces"] = toJson(booking.pieces);
    body["products"] = std::move(products);
    // A failure here is not caught and reaches the caller; only the statistics step after it is
    // shielded.
    const Json answer = co_await runBackOffice(scope(), body);
    // The pieces are booked: a figure that cannot be written is the statistics' loss, not the invoice's.
    if (answer.contains("warningParts") && answer.at("warningParts").is_number_integer())
        co_await logged(
            owedWhenFailed(m_statistics.setStatisticsValue(StatisticsCategory::warningParts, answer.at("warningParts")),
                           storeId(), StatisticsCategory::warningParts),
            QStringLiteral("Warnteile: "));
    // An answer without "pieces" gives an empty list.
    co_return answer.contains("pieces") ? jsonStringList(answer.at("pieces"), "booked") : QStringList();
}

QCoro::Task<void> AppwritePartRepository::freeFromInvoice(QString invoiceId, QStringList pieceIds)
{
    // The pieces are freed in a first pass and the products counted in a second, so each product
    // is counted once, after the last of its pieces.
    QStringList productIds;
    for (const QString &pieceId : pieceIds) {
        const std::optional<QString> product = co_await freeOneFromInvoice(pieceId, invoiceId);
        if (product && !productIds.contains(*product))
            productIds << *product;
    }
    // Counted whether this call freed the pieces or an earlier one whose answer was lost did.
    for (const QString &productId : productIds) {
        std::optional<Part> product;
        try {
            product = co_await getRecord(productId);
        } catch (const NotFoundError &) {
            continue; // deleted since: no stock to count
        }
        // A service is skipped, as its stock is not counted from pieces: PartEntity::toJson writes
        // it as 1.
        if (!product->service)
            co_await writeCountedStock(*product, StockWrite::stockOnly);
    }
    co_await reloadWarningStatistics();
}

QCoro::Task<std::optional<QString>> AppwritePartRepository::freeOneFromInvoice(QString pieceId, QString invoiceId)
{
    const Json free = freeingWrite();
    // Read and written as one version: a booking another device makes meanwhile is read again, and stays.
    const DocumentChange change = [invoiceId, free](const Json &piece) {
        // Both conditions must hold. A piece booked on invoice B yields an empty change when
        // invoice A is being freed, so its booking stays.
        const bool onInvoice = jsonBool(piece, "used") && jsonString(piece, "targetId") == invoiceId;
        return onInvoice ? free : Json::object();
    };
    std::optional<Json> piece;
    try {
        piece = co_await updateDocumentConditionally(scope(), databaseId(), piecesCollection(), pieceId, change);
    } catch (const NotFoundError &) {
        co_return std::nullopt; // deleted since: nothing booked any more
    }
    // Returned whether or not this call changed the piece, which lets a repeated call count the
    // product again.
    co_return jsonString(*piece, kPartInfoIdKey.toStdString());
}

QCoro::Task<Part> AppwritePartRepository::deleteIndividualPart(Part part, IndividualPart piece)
{
    appwrite::Databases databases(client());
    // Deleted before the count, so the piece no longer figures in it. If the deletion fails, the
    // exception leaves the stock untouched.
    co_await databases.deleteDocument(databaseId(), piecesCollection(), piece.id);
    // Writes the product as the caller holds it and not just its stock, so an outdated Part would
    // overwrite newer values.
    const Json stored = co_await writeCountedStock(part, StockWrite::wholeProduct);
    co_await reloadWarningStatistics();
    co_return storedProduct(stored, part);
}

QCoro::Task<InventoryCsvTables> AppwritePartRepository::generateCsvRows()
{
    const QList<Part> parts = co_await listAllParts();
    const QList<IndividualPart> pieces = co_await listAllIndividualParts();
    // Both tables are built from the same product list, so the piece rows refer to the products as
    // exported.
    co_return InventoryCsvTables{Part::toCsvRows(parts), IndividualPart::toCsvRows(pieces, parts)};
}

} // namespace corvalind
