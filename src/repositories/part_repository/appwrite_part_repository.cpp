/*
 * Manages the shop's products, the stock counted from their pieces, and its tax rates. Pieces are
 * documents of their own, and a product stores a count and a status derived from them;
 * writeCountedStock brings these in line by counting, writing and counting again. editPart goes
 * through it and can then refresh the number of products in the warning state, which deletePart
 * always does. Searches combine the filters of partSearchQueries, and productWrite decides which
 * keys an update sends.
 */
#include "repositories/part_repository/appwrite_part_repository.h"

#include "core/utils/search_filters.h"

#include <QDebug>

#include <algorithm>

namespace corvalind {

using appwrite::Query;

namespace {

// How often a recount writes before it gives the count it has: each further round means another device
// changed the product's pieces between this device's write and its check.
constexpr int kRecountRounds = 10;

const QString kPartStatusKey = QStringLiteral("partStatus");
// A key of the piece documents: the id of the product a piece belongs to.
const QString kPartInfoIdKey = QStringLiteral("partInfoId");
const QString kUsedKey = QStringLiteral("used");
const QString kIdKey = QStringLiteral("$id");

QString taxRatesCollection() { return QString::fromLatin1(AppwritePartRepository::kTaxRatesCollectionId); }

} // namespace

QStringList partSearchQueries(const QString &text, const PartQueryOptions &options)
{
    // Sorted by status and then by part number, so that products of equal status keep a steady
    // order from one page to the next.
    QStringList queries = {Query::limit(kPageSize), Query::offset(options.start.offset),
                           Query::orderDesc(kPartStatusKey), Query::orderAsc(QStringLiteral("partNumber"))};
    if (options.onlyAvailable)
        queries << Query::notEqual(kPartStatusKey, int(PartAvailabilityStatus::notAvailable));
    // A product whose document has no value for "hidden" counts as visible. Comparing with false
    // alone would leave it out, since null does not equal false.
    if (!options.showHidden)
        queries << Query::or_({Query::equal(QStringLiteral("hidden"), false), Query::isNull(QStringLiteral("hidden"))});
    if (options.noService)
        queries << Query::equal(QStringLiteral("service"), false);
    const QStringList keys = {QStringLiteral("partNumber"), QStringLiteral("name"), QStringLiteral("color"),
                              QStringLiteral("sku"), QStringLiteral("storage")};
    appendSearchTerms(queries, withoutEmptyTerms(generateFilters(keys, text)));
    return queries;
}

// Chooses the keys an update sends; those left out keep their stored value. An edited product is
// sent in full, a whole product without its tax key when the part has no tax, and otherwise only
// the stock fields go out.
Json productWrite(const Part &part, StockWrite write)
{
    Json json = PartEntity::toJson(part);
    if (write == StockWrite::editedProduct)
        return json;
    if (write == StockWrite::wholeProduct) {
        // The part may have been read without its tax. Sending the key then would overwrite the
        // stored tax, so it is dropped.
        if (!part.tax)
            json.erase("tax");
        return json;
    }
    // Built as a new object and not by erasing from `json`, so a field added to the product later
    // does not slip into stock updates, where it could overwrite another device's edit.
    Json stock = Json::object();
    for (const char *key : {"availableCount", "partStatus"})
        stock[key] = json[key];
    // A sold-out product keeps its stored visibility; any other becomes visible again.
    if (part.partStatus != PartAvailabilityStatus::notAvailable || part.service)
        stock["hidden"] = false;
    return stock;
}

// The document is read here without a list of tax rates, so the tax is taken from the part that
// was written.
Part storedProduct(const Json &stored, const Part &written)
{
    Part part = PartEntity::fromJson(stored);
    part.tax = written.tax;
    return part;
}

AppwritePartRepository::AppwritePartRepository(ScopePtr scope)
    : RecordRepository(scope)
    , m_statistics(scope)
{ }

QCoro::Task<RecordPage<Part>> AppwritePartRepository::queryParts(QString text, PartQueryOptions options)
{
    appwrite::Databases databases(client());
    const appwrite::DocumentList list = co_await readPage(databases.pagesOf(databaseId(), collection()), options.start,
                                                          partSearchQueries(text, options));
    QList<Part> parts;
    for (const Json &document : list.documents)
        parts << PartEntity::fromJson(document, options.taxes);
    co_return RecordPage<Part>{list.total, std::move(parts)};
}

PartStream *AppwritePartRepository::part(QList<Tax> taxes)
{
    // The reader runs for events that arrive after this call has returned, so it holds its own
    // copy of the taxes. A payload that cannot be read gives no part instead of an exception.
    return openStreamOn<Part>({collectionChannel(databaseId(), collection())},
                              PartStream::Reader([taxes](const Json &payload) -> std::optional<Part> {
                                  try {
                                      return PartEntity::fromJson(payload, taxes);
                                  } catch (...) {
                                      return std::nullopt;
                                  }
                              }));
}

QCoro::Task<QList<Part>> AppwritePartRepository::listAllParts() { co_return co_await wholeCollection(); }

// Reads one product after another, so the result has the order of `ids`, and an id given twice
// appears twice. A failed read ends the whole call with its exception.
QCoro::Task<QList<Part>> AppwritePartRepository::listPartsById(QStringList ids)
{
    QList<Part> parts;
    for (const QString &id : ids)
        parts << co_await getRecord(id);
    co_return parts;
}

QCoro::Task<qint64> AppwritePartRepository::countInStock(QString partId)
{
    // Counted, not taken from a list's total, which stops at 5,000.
    appwrite::Databases databases(client());
    const QStringList inStock{Query::equal(kPartInfoIdKey, partId), Query::equal(kUsedKey, false)};
    co_return co_await databases.countDocuments(databaseId(), piecesCollection(), inStock);
}

// Writes the stock and counts again to see whether pieces changed in the meantime. If 5 are
// counted and written but the check finds 4, the next round writes 4; when the check then gives 4
// too, that document is returned. The check must follow the write, as a change made between count
// and write would otherwise go unnoticed.
QCoro::Task<Json> AppwritePartRepository::writeCountedStock(Part part, StockWrite write)
{
    appwrite::Databases databases(client());
    qint64 inStock = co_await countInStock(part.id);
    for (int round = 1;; ++round) {
        // Starts from the passed part in each round, so nothing of an outdated count is carried
        // over.
        const Part counted = part.withStock(inStock);
        const Json stored = co_await databases.updateDocument(databaseId(), collection(), part.id,
                                                              productWrite(counted, write));
        const qint64 countedAfter = co_await countInStock(part.id);
        if (countedAfter == inStock)
            co_return stored;
        // The tenth round returns its document although the check differed, so steady changes from
        // other devices cannot keep the caller waiting without end.
        if (round >= kRecountRounds) {
            qDebug().noquote() << QStringLiteral("Bestand von ") + part.id +
                    QStringLiteral(" ändert sich weiter; der nächste Abgleich berichtigt ihn");
            co_return stored;
        }
        inStock = countedAfter;
    }
}

QCoro::Task<std::optional<Part>> AppwritePartRepository::editPart(Part part, EditPartOptions options)
{
    // When a tax was chosen, the product is written just as its entity gives it. Otherwise an
    // unset tax is left out and the stored one stays.
    const StockWrite write = options.chosenTax ? StockWrite::editedProduct : StockWrite::wholeProduct;
    const Json stored = co_await writeCountedStock(part, write);
    // Follows the stock write, because the statistics count the stored status, which that write
    // may have changed.
    if (options.reloadStatistics)
        co_await reloadWarningStatistics();
    if (!options.returnNewPart)
        co_return std::nullopt;
    co_return storedProduct(stored, part);
}

QCoro::Task<void> AppwritePartRepository::deletePart(Part part)
{
    QStringList pieceIds;
    appwrite::Databases databases(client());
    const QStringList piecesOfPart = {Query::equal(kPartInfoIdKey, part.id), Query::select({kIdKey})};
    // Collects all ids before the first deletion. Deleting while paging would change the very list
    // being read, and pieces could be skipped. Only the ids are selected, as nothing else of a
    // piece is needed.
    co_await databases.forEachPage(databaseId(), piecesCollection(), piecesOfPart,
                                   [&pieceIds](std::vector<Json> &page) {
                                       for (const Json &document : page)
                                           pieceIds << jsonString(document, "$id");
                                   });
    for (const QString &id : pieceIds)
        co_await databases.deleteDocument(databaseId(), piecesCollection(), id);
    // The product goes last: if deleting a piece fails, the product is still there and the
    // deletion can be repeated. The statistics follow, since the product may have been among the
    // warnings.
    co_await deleteRecord(part.id);
    co_await reloadWarningStatistics();
}

QCoro::Task<void> AppwritePartRepository::reloadWarningStatistics()
{
    appwrite::Databases databases(client());
    // Only the total is used, so a single document is enough: with 37 products in the warning
    // state, the list holds 1 and its total says 37.
    const QStringList queries = {Query::equal(kPartStatusKey, int(PartAvailabilityStatus::warning)), Query::limit(1)};
    const appwrite::DocumentList list = co_await databases.listDocuments(databaseId(), collection(), queries);
    co_await m_statistics.setStatisticsValue(StatisticsCategory::warningParts, Json(list.total));
}

QCoro::Task<CsvRows> AppwritePartRepository::generateInventoryCsvRows()
{
    co_return Part::toInventoryCsvRows(co_await listAllParts());
}

QCoro::Task<RecordPage<Tax>> AppwritePartRepository::listTaxRates()
{
    appwrite::Databases databases(client());
    const QStringList queries = {Query::limit(kWholeCollectionPageSize), Query::offset(0)};
    const appwrite::DocumentList list = co_await databases.listDocuments(databaseId(), taxRatesCollection(), queries);
    QList<Tax> rates;
    for (const Json &document : list.documents)
        rates << TaxEntity::fromJson(document);
    co_return RecordPage<Tax>{list.total, std::move(rates)};
}

// Brings the stored rates to the edited state with as few writes as needed. Each rate is its own
// request, so an error stops the rest but does not undo what was already written.
QCoro::Task<void> AppwritePartRepository::updateTaxRates(QList<Tax> stored, QList<Tax> edited, QList<Tax> removed)
{
    appwrite::Databases databases(client());
    for (const Tax &rate : removed)
        co_await databases.deleteDocument(databaseId(), taxRatesCollection(), rate.id);
    for (const Tax &rate : edited) {
        const auto before = std::find_if(stored.cbegin(), stored.cend(),
                                         [&rate](const Tax &candidate) { return candidate.id == rate.id; });
        // An id not among the stored rates means a new one; "unique()" lets Appwrite assign its
        // id. A known rate is written only when it differs: with A unchanged, B altered and C new,
        // B is updated, C is created and A causes no request.
        if (before == stored.cend())
            co_await databases.createDocument(databaseId(), taxRatesCollection(), QStringLiteral("unique()"),
                                              TaxEntity::toJson(rate, storeId()));
        else if (*before != rate)
            co_await databases.updateDocument(databaseId(), taxRatesCollection(), rate.id,
                                              TaxEntity::toJson(rate, storeId()));
    }
}

} // namespace corvalind
