#include "server/functions/back_office/job_booking_actions.h"

#include "corvalind/backend_ids.h"
#include "repositories/common/job_link.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/services/documents_service.h"
#include "server/storage/document_store.h"
#include "server/storage/sqlite.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace corvalind::server {

namespace {

using back_office::query;
using back_office::Refusal;

constexpr const char *kPlaces = backend_ids::collection::kStoragePlaces;
constexpr const char *kLoaners = backend_ids::collection::kLoaners;
constexpr const char *kPieces = backend_ids::collection::kPieces;
constexpr const char *kProducts = backend_ids::collection::kProducts;

// One save books a few records; the bounds only keep a malformed or hostile body from holding the writer.
constexpr std::size_t kMaxIds = 250;
constexpr qsizetype kMaxIdLength = 36;
constexpr qsizetype kMaxNumberLength = 64;
constexpr qsizetype kMaxEntryLength = 20000;
constexpr qsizetype kShortCodeLength = 8;

// Product availability as the catalogue shows it: 0 available, 1 at the warning level, 2 sold out.
constexpr qint64 kAvailable = 0;
constexpr qint64 kWarning = 1;
constexpr qint64 kSoldOut = 2;

qint64 availability(qint64 inStock, qint64 warnAt)
{
    if (warnAt < inStock)
        return kAvailable;
    return inStock < 1 ? kSoldOut : kWarning;
}

struct Request
{
    QString jobId;
    QString jobNumber;
    QStringList placesToRelease, placesToTake;
    QStringList loanersToReturn, loanersToTake;
    std::string returnEntry, takeEntry;
    QStringList piecesToFree, piecesToBook;
};

const Json &section(const Json &body, const char *key)
{
    static const Json empty = Json::object();
    if (!body.contains(key) || body.at(key).is_null())
        return empty;
    if (!body.at(key).is_object())
        throw Refusal("Ungültige Buchung.");
    return body.at(key);
}

QStringList idsOf(const Json &part, const char *key)
{
    if (!part.contains(key) || part.at(key).is_null())
        return {};
    const Json &list = part.at(key);
    if (!list.is_array() || list.size() > kMaxIds)
        throw Refusal("Ungültige Buchung.");
    QStringList ids;
    for (const Json &id : list) {
        if (!id.is_string())
            throw Refusal("Ungültige Buchung.");
        const QString text = toQString(id.get<std::string>());
        if (text.isEmpty() || text.size() > kMaxIdLength || !DocumentStore::isValidId(text))
            throw Refusal("Ungültige Buchung.");
        if (!ids.contains(text))
            ids << text;
    }
    return ids;
}

std::string entryOf(const Json &part, const char *key, bool needed)
{
    if (!part.contains(key) || part.at(key).is_null()) {
        if (needed)
            throw Refusal("Ungültige Buchung.");
        return {};
    }
    const Json &entry = part.at(key);
    if (!entry.is_string() || qsizetype(entry.get<std::string>().size()) > kMaxEntryLength ||
        !tryParseJson(QByteArray::fromStdString(entry.get<std::string>())))
        throw Refusal("Ungültige Buchung.");
    return entry.get<std::string>();
}

Request requestOf(const Json &body)
{
    Request request;
    request.jobId = jsonString(body, "jobID");
    request.jobNumber = jsonString(body, "jobNumber");
    if (request.jobId.isEmpty() || request.jobId.size() > kMaxIdLength || !DocumentStore::isValidId(request.jobId) ||
        request.jobNumber.size() > kMaxNumberLength)
        throw Refusal("Ungültige Buchung.");
    const Json &places = section(body, "places");
    request.placesToRelease = idsOf(places, "release");
    request.placesToTake = idsOf(places, "take");
    const Json &loaners = section(body, "loaners");
    request.loanersToReturn = idsOf(loaners, "return");
    request.loanersToTake = idsOf(loaners, "take");
    request.returnEntry = entryOf(loaners, "returnEntry", !request.loanersToReturn.isEmpty());
    request.takeEntry = entryOf(loaners, "takeEntry", !request.loanersToTake.isEmpty());
    const Json &pieces = section(body, "pieces");
    request.piecesToFree = idsOf(pieces, "free");
    request.piecesToBook = idsOf(pieces, "book");
    return request;
}

Json nullable(const QString &text) { return text.isEmpty() ? Json() : toJson(text); }

// The writes of one call, all with the caller's rights on the store's database.
class Booking
{
public:
    Booking(const FunctionRequest &call, DocumentsService &documents, std::string database, const Request &request)
        : m_call(call)
        , m_documents(documents)
        , m_database(std::move(database))
        , m_request(request)
    { }

    Json run()
    {
        Json answer = Json::object();
        answer["places"]["released"] = toJson(releasePlaces());
        answer["places"]["taken"] = toJson(takePlaces());
        answer["loaners"]["returned"] = toJson(returnLoaners());
        answer["loaners"]["taken"] = toJson(takeLoaners());
        answer["pieces"]["freed"] = toJson(freePieces());
        answer["pieces"]["booked"] = toJson(bookPieces());
        recountStock();
        answer["warningParts"] = warningParts();
        return answer;
    }

private:
    std::optional<Json> find(const char *collection, const QString &id) const
    {
        try {
            return m_documents.get(m_call.caller, m_database, collection, id, {});
        } catch (const ApiError &error) {
            if (error.code() == 404)
                return std::nullopt;
            throw;
        }
    }

    void write(const char *collection, const QString &id, Json data)
    {
        m_documents.update(m_call.caller, m_database, collection, id, Json{{"data", std::move(data)}}, std::nullopt);
    }

    Json link(bool linked) const
    {
        return Json{{"jobID", linked ? toJson(m_request.jobId) : Json()},
                    {"connectedJob", linked ? nullable(m_request.jobNumber) : Json()}};
    }

    bool holdsThisJob(const Json &document) const
    {
        const bool free = jsonString(document, "jobID").isEmpty() && jsonString(document, "connectedJob").isEmpty();
        return !free && !linksAnotherJob(document, m_request.jobId, m_request.jobNumber);
    }

    QStringList releasePlaces()
    {
        QStringList released;
        for (const QString &id : m_request.placesToRelease) {
            const std::optional<Json> place = find(kPlaces, id);
            if (!place || !holdsThisJob(*place))
                continue;
            write(kPlaces, id, link(false));
            released << id;
        }
        return released;
    }

    QStringList takePlaces()
    {
        for (const QString &id : m_request.placesToTake) {
            if (!find(kPlaces, id))
                throw Refusal("Das Lagerfach wurde nicht gefunden.");
            write(kPlaces, id, link(true));
        }
        return m_request.placesToTake;
    }

    void moveLoaner(const QString &id, const Json &current, bool issue, const std::string &entry)
    {
        Json history = Json::array({entry});
        if (current.contains("historie") && current.at("historie").is_array())
            for (const Json &earlier : current.at("historie"))
                history.push_back(earlier);
        Json data = link(issue);
        data["historie"] = std::move(history);
        data["issued"] = issue;
        write(kLoaners, id, std::move(data));
    }

    QStringList returnLoaners()
    {
        QStringList returned;
        for (const QString &id : m_request.loanersToReturn) {
            const std::optional<Json> loaner = find(kLoaners, id);
            // Handed out for another job since: its return for this job must not unlink that one.
            if (!loaner || linksAnotherJob(*loaner, m_request.jobId, m_request.jobNumber))
                continue;
            moveLoaner(id, *loaner, false, m_request.returnEntry);
            returned << id;
        }
        return returned;
    }

    QStringList takeLoaners()
    {
        for (const QString &id : m_request.loanersToTake) {
            const std::optional<Json> loaner = find(kLoaners, id);
            if (!loaner)
                throw Refusal("Das Leihgerät wurde nicht gefunden.");
            moveLoaner(id, *loaner, true, m_request.takeEntry);
        }
        return m_request.loanersToTake;
    }

    // The piece named by id or short code, with its product; none when either is gone.
    std::optional<std::pair<Json, Json>> pieceWithProduct(const QString &idOrCode) const
    {
        std::optional<Json> piece;
        if (idOrCode.size() == kShortCodeLength) {
            const QStringList queries = {query("equal", Json::array({idOrCode.toStdString()}), "short"),
                                         query("limit", Json::array({1}))};
            const Json page = m_documents.list(m_call.caller, m_database, kPieces, queries);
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

    void touched(const Json &product)
    {
        if (!jsonBool(product, "service"))
            m_products.insert(jsonString(product, "$id"));
    }

    Json pieceBooking(bool used) const
    {
        return Json{{"targetNumber", used ? nullable(m_request.jobNumber) : Json()},
                    {"targetId", used ? toJson(m_request.jobId) : Json()},
                    {"jobTarget", used ? Json(true) : Json()},
                    {"used", used}};
    }

    QStringList freePieces()
    {
        QStringList freed;
        for (const QString &idOrCode : m_request.piecesToFree) {
            const auto found = pieceWithProduct(idOrCode);
            if (!found)
                continue;
            const auto &[piece, product] = *found;
            const QString id = jsonString(piece, "$id");
            const QString target = jsonString(piece, "targetId");
            // Booked on another job or an invoice since: that booking stays.
            if (!target.isEmpty() && target != m_request.jobId)
                continue;
            if (!jsonBool(product, "service")) {
                write(kPieces, id, pieceBooking(false));
                touched(product);
            }
            freed << id;
        }
        return freed;
    }

    QStringList bookPieces()
    {
        QStringList booked;
        for (const QString &idOrCode : m_request.piecesToBook) {
            const auto found = pieceWithProduct(idOrCode);
            if (!found)
                continue;
            const auto &[piece, product] = *found;
            const QString id = jsonString(piece, "$id");
            // A service's one piece is never used up.
            if (!jsonBool(product, "service")) {
                if (jsonBool(piece, "used") && jsonString(piece, "targetId") != m_request.jobId)
                    throw Refusal("Produkt mit der ID " + idOrCode.toStdString() + " nicht verfügbar");
                write(kPieces, id, pieceBooking(true));
                touched(product);
            }
            if (!booked.contains(id))
                booked << id;
        }
        return booked;
    }

    qint64 total(const char *collection, QStringList queries) const
    {
        queries << query("limit", Json::array({1}));
        return m_documents.list(m_call.caller, m_database, collection, queries).at("total").get<qint64>();
    }

    // The stored count is always the number of pieces in stock, as every other stock change writes it.
    void recountStock()
    {
        for (const QString &id : m_products) {
            const std::optional<Json> product = find(kProducts, id);
            if (!product)
                continue;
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
    }

    qint64 warningParts() const { return total(kProducts, {query("equal", Json::array({kWarning}), "partStatus")}); }

    const FunctionRequest &m_call;
    DocumentsService &m_documents;
    std::string m_database;
    const Request &m_request;
    std::set<QString> m_products;
};

} // namespace

void registerJobBookingActions(FunctionRegistry &registry, SqliteDatabase &db, DocumentsService &documents)
{
    registry.addAction(QLatin1String(functions::backOfficeId), QStringLiteral("bookForJob"),
                       back_office::answering([&db, &documents](const FunctionRequest &call, const Json &body) {
                           const std::string database = back_office::databaseOf(
                               back_office::callersStore(call, documents, body));
                           const Request request = requestOf(body);
                           // Everything or nothing: a refusal or a failed write rolls back what the call had written.
                           return db.transaction([&] { return Booking(call, documents, database, request).run(); });
                       }));
}

} // namespace corvalind::server
