/*
 * Runs bookings for one shop: checks the ids and numbers in a request body, reads and writes the
 * shop's records, and brings product stock up to date. bookingTransaction() finds the caller's
 * store, opens a transaction, takes the shop's turn and hands the action a fresh BookingDesk. An
 * action reports moved pieces through touched() and then calls recountStock(), which counts the
 * stored pieces anew, so it has to come after the piece writes. Malformed input ends in a thrown
 * Refusal, which answering() turns into the "error" answer.
 */
#include "server/functions/back_office/booking_support.h"

#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/http/api_error.h"
#include "server/services/documents_service.h"
#include "server/storage/document_store.h"

namespace corvalind::server::back_office {

namespace {

constexpr const char *kPieces = backend_ids::collection::kPieces;
constexpr const char *kProducts = backend_ids::collection::kProducts;

// A text of exactly this length is looked up as a short code and not as a document id.
constexpr qsizetype kShortCodeLength = 8;

// Product availability as the catalogue shows it: 0 available, 1 at the warning level, 2 sold out.
constexpr qint64 kAvailable = 0;
constexpr qint64 kWarning = 1;
constexpr qint64 kSoldOut = 2;
// Where the service's list totals stop, and the page a larger count is read in.
constexpr qint64 kListedTotalCap = 5000;
constexpr qint64 kCountPageSize = 1000;

// With `warnAt` 1, two pieces in stock are available, one is at the warning level and none is sold
// out.
qint64 availability(qint64 inStock, qint64 warnAt)
{
    if (warnAt < inStock)
        return kAvailable;
    return inStock < 1 ? kSoldOut : kWarning;
}

bool isValidTarget(const QString &id)
{
    return !id.isEmpty() && id.size() <= kMaxBookingIdLength && DocumentStore::isValidId(id);
}

} // namespace

void refuseBooking() { throw Refusal("Ungültige Buchung."); }

// Returns a reference into `body`, which must outlive it. The empty object is static so that the
// reference stays valid when the section is absent.
const Json &bookingSection(const Json &body, const char *key)
{
    static const Json empty = Json::object();
    if (!body.contains(key) || body.at(key).is_null())
        return empty;
    if (!body.at(key).is_object())
        refuseBooking();
    return body.at(key);
}

QStringList bookingIds(const Json &part, const char *key, std::size_t maxIds)
{
    if (!part.contains(key) || part.at(key).is_null())
        return {};
    const Json &list = part.at(key);
    // The limit counts the entries as sent, repeats included, and is checked before any of them is
    // read. It also bounds the linear search for duplicates below.
    if (!list.is_array() || list.size() > maxIds)
        refuseBooking();
    QStringList ids;
    for (const Json &id : list) {
        if (!id.is_string())
            refuseBooking();
        const QString text = toQString(id.get<std::string>());
        if (!isValidTarget(text))
            refuseBooking();
        // The first occurrence keeps its place: a, b, a becomes a, b.
        if (!ids.contains(text))
            ids << text;
    }
    return ids;
}

QString bookingTarget(const Json &body, const char *key)
{
    const QString id = jsonString(body, key);
    if (!isValidTarget(id))
        refuseBooking();
    return id;
}

// Only the length is checked here, not which characters the number holds.
QString bookingNumber(const Json &body, const char *key)
{
    const QString number = jsonString(body, key);
    if (number.size() > kMaxBookingNumberLength)
        refuseBooking();
    return number;
}

// The call and the service are held by reference, so a desk must not outlive the handler call it
// was made for.
BookingDesk::BookingDesk(const FunctionRequest &call, DocumentsService &documents, std::string database)
    : m_call(call)
    , m_documents(documents)
    , m_database(std::move(database))
{ }

std::optional<Json> BookingDesk::find(const char *collection, const QString &id) const
{
    try {
        return m_documents.get(m_call.caller, m_database, collection, id, {});
    } catch (const ApiError &error) {
        // Only "not found" reads as no document. Other failures go on to the caller, so a failed
        // read is not mistaken for a deleted record.
        if (error.code() == 404)
            return std::nullopt;
        throw;
    }
}

Json BookingDesk::list(const char *collection, const QStringList &queries) const
{
    return m_documents.list(m_call.caller, m_database, collection, queries);
}

// The queries should only filter, since this method adds its own limit, cursor and selection.
qint64 BookingDesk::total(const char *collection, QStringList queries) const
{
    QStringList first = queries;
    // One document is enough, because the total comes with the page.
    first << query("limit", Json::array({1}));
    const qint64 listed = list(collection, first).at("total").get<qint64>();
    if (listed < kListedTotalCap)
        return listed;
    // A list's total stops at 5,000: a shop's stock of a product can be larger, so that many are counted by id.
    qint64 counted = 0;
    QStringList page = queries;
    page << query("limit", Json::array({kCountPageSize})) << query("select", Json::array({"$id"}));
    // Each round continues after the last id of the page before, and a page that is not full ends
    // the count. 7,200 matches take seven full pages and one of 200; exactly 6,000 take six full
    // pages and an empty seventh.
    for (std::string after;;) {
        QStringList next = page;
        if (!after.empty())
            next << query("cursorAfter", Json::array({after}));
        const Json documents = list(collection, next).at("documents");
        counted += qint64(documents.size());
        if (qint64(documents.size()) < kCountPageSize)
            return counted;
        after = documents.back().at("$id").get<std::string>();
    }
}

void BookingDesk::write(const char *collection, const QString &id, Json data)
{
    m_documents.update(m_call.caller, m_database, collection, id, Json{{"data", std::move(data)}}, std::nullopt);
}

void BookingDesk::remove(const char *collection, const QString &id)
{
    m_documents.remove(m_call.caller, m_database, collection, id, std::nullopt);
}

std::optional<std::pair<Json, Json>> BookingDesk::pieceWithProduct(const QString &idOrCode) const
{
    std::optional<Json> piece;
    // A short code is found by its "short" field, any other text directly by document id. Both
    // ways then share the product lookup, and a piece whose product is gone counts as not found.
    if (idOrCode.size() == kShortCodeLength) {
        const QStringList queries = {query("equal", Json::array({idOrCode.toStdString()}), "short"),
                                     query("limit", Json::array({1}))};
        const Json page = list(kPieces, queries);
        if (!page.at("documents").empty())
            piece = page.at("documents").front();
    } else {
        piece = find(kPieces, idOrCode);
    }
    if (!piece)
        return std::nullopt;
    const std::optional<Json> product = find(kProducts, jsonString(*piece, "partInfoId"));
    if (!product)
        return std::nullopt;
    return std::pair{*piece, *product};
}

// The ids are kept in a set, so a product with several moved pieces is recounted once.
void BookingDesk::touched(const Json &product)
{
    if (!jsonBool(product, "service"))
        m_products.insert(jsonString(product, "$id"));
}

qint64 BookingDesk::recountStock()
{
    for (const QString &id : m_products) {
        // The product is read again for its current "warnAt"; one that no longer exists is
        // skipped.
        const std::optional<Json> product = find(kProducts, id);
        if (!product)
            continue;
        // Stock is the number of the product's pieces with "used" false. It is counted from the
        // records and not adjusted by a difference, so an earlier wrong count does not carry on.
        const qint64 inStock = total(kPieces,
                                     {query("equal", Json::array({id.toStdString()}), "partInfoId"),
                                      query("equal", Json::array({false}), "used")});
        const qint64 status = availability(inStock, jsonInt(*product, "warnAt", 1));
        Json data{{"availableCount", inStock}, {"partStatus", status}};
        // A sold-out product keeps its stored visibility; any other becomes visible again.
        if (status != kSoldOut)
            data["hidden"] = false;
        write(kProducts, id, std::move(data));
    }
    // Emptied so that a later call on the same desk recounts only what was touched since. The
    // warning total is taken after the loop because it must see the statuses just written.
    m_products.clear();
    return total(kProducts, {query("equal", Json::array({kWarning}), "partStatus")});
}

std::string shopTurnKey(const std::string &database) { return "shop:" + database; }

void shopTurn(DocumentStorage &store, const std::string &database) { store.takeTurn(shopTurnKey(database)); }

// The handler keeps references to the store and the service, so both must outlive it.
FunctionRegistry::ActionHandler bookingTransaction(DocumentStorage &store, DocumentsService &documents,
                                                   BookingAction action)
{
    return answering([&store, &documents, action = std::move(action)](const FunctionRequest &call, const Json &body) {
        // The store is checked before the transaction opens, so a caller without access never
        // takes a shop's turn.
        const std::string database = databaseOf(callersStore(call, documents, body));
        return store.transaction([&] {
            // The turn comes before the desk's first read; otherwise two calls could decide on the
            // same state. A throw from the action leaves the transaction first and only then
            // becomes an "error" answer.
            shopTurn(store, database);
            BookingDesk desk(call, documents, database);
            return action(desk, body);
        });
    });
}

} // namespace corvalind::server::back_office
