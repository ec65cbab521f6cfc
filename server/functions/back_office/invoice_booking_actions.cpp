/*
 * Books stock pieces on an invoice, named one by one or by a count per product. The request is
 * parsed and checked in full first, then an InvoiceBooking works through it on the BookingDesk it
 * is given: named pieces, then counts, then the stock recount. Both ways of booking record their
 * pieces through the same answer list, which also keeps a named piece from being counted towards a
 * product's number. A piece belongs to the invoice when it is used and its target id is the
 * invoice's.
 */
#include "server/functions/back_office/invoice_booking_actions.h"

#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/booking_support.h"
#include "server/functions/project_functions.h"

#include <map>
#include <set>

namespace corvalind::server {

namespace {

using back_office::BookingDesk;
using back_office::query;
using back_office::Refusal;
using back_office::refuseBooking;

constexpr const char *kPieces = backend_ids::collection::kPieces;
constexpr const char *kProducts = backend_ids::collection::kProducts;

// An invoice sells a few dozen pieces; the bounds keep one call's writes within a page of the store.
constexpr qint64 kMaxCount = 5000;
constexpr std::size_t kMaxPieces = 5000;

struct Request
{
    QString invoiceId;
    QString invoiceNumber;
    QStringList pieces;
    // Summed, so a product listed twice in the body has one entry here.
    std::map<QString, qint64> counts; // by product
};

// Entries of 2 and 3 for the same product give one count of 5. A missing or null "products" means
// nothing is sold by count; any other shape than an array is refused.
std::map<QString, qint64> countsOf(const Json &body)
{
    std::map<QString, qint64> counts;
    if (!body.contains("products") || body.at("products").is_null())
        return counts;
    const Json &products = body.at("products");
    if (!products.is_array() || products.size() > back_office::kMaxBookingIds)
        refuseBooking();
    qint64 all = 0;
    for (const Json &entry : products) {
        if (!entry.is_object() || !entry.contains("count") || !entry.at("count").is_number_integer())
            refuseBooking();
        const qint64 count = entry.at("count").get<qint64>();
        all += count;
        // The upper bound holds for the running total, not for one product: 3000 of one and 2500
        // of another come to 5500 and are refused at the second entry. Zero is allowed and later
        // books nothing.
        if (count < 0 || all > kMaxCount)
            refuseBooking();
        counts[back_office::bookingTarget(entry, "id")] += count;
    }
    return counts;
}

Request requestOf(const Json &body)
{
    Request request;
    request.invoiceId = back_office::bookingTarget(body, "invoiceID");
    request.invoiceNumber = back_office::bookingNumber(body, "invoiceNumber");
    request.pieces = back_office::bookingIds(body, "pieces", kMaxPieces);
    request.counts = countsOf(body);
    return request;
}

QStringList idsOf(const Json &page)
{
    QStringList ids;
    for (const Json &document : page.at("documents"))
        ids << jsonString(document, "$id");
    return ids;
}

class InvoiceBooking
{
public:
    InvoiceBooking(BookingDesk &desk, const Request &request)
        : m_desk(desk)
        , m_request(request)
    { }

    Json run()
    {
        // Named pieces go first so that they are already noted when the counts run; otherwise a
        // count could claim a piece the body also names.
        bookPieces();
        for (const auto &[product, count] : m_request.counts)
            bookByCount(product, count);
        Json answer = Json::object();
        answer["pieces"]["booked"] = toJson(m_booked);
        // The recount comes after the last write, so that the warning list reflects all the pieces
        // booked above.
        answer["warningParts"] = m_desk.recountStock();
        return answer;
    }

private:
    // "jobTarget" false tells an invoice's booking from a job's, which sets it to true. An invoice
    // without a number stores null, not an empty text.
    Json booking() const
    {
        return Json{{"targetNumber", m_request.invoiceNumber.isEmpty() ? Json() : toJson(m_request.invoiceNumber)},
                    {"targetId", toJson(m_request.invoiceId)},
                    {"jobTarget", false},
                    {"used", true}};
    }

    // Write and touched() belong together: a piece written without it would leave its product out
    // of the stock recount.
    void book(const QString &id, const Json &product)
    {
        m_desk.write(kPieces, id, booking());
        m_desk.touched(product);
    }

    bool holdsThisInvoice(const Json &piece) const
    {
        return jsonBool(piece, "used") && jsonString(piece, "targetId") == m_request.invoiceId;
    }

    void bookPieces()
    {
        for (const QString &idOrCode : m_request.pieces) {
            const auto found = m_desk.pieceWithProduct(idOrCode);
            if (!found)
                continue;
            const auto &[piece, product] = *found;
            const QString id = jsonString(piece, "$id");
            // A service's one piece is never used up.
            if (!jsonBool(product, "service") && !holdsThisInvoice(piece)) {
                // A used piece that reaches this point is booked elsewhere, since this invoice's
                // own pieces were let through above. One such piece refuses the whole call.
                if (jsonBool(piece, "used"))
                    throw Refusal("Produkt mit der ID " + idOrCode.toStdString() + " nicht verfügbar");
                book(id, product);
            }
            note(id);
        }
    }

    // Up to `limit` pieces of the product in the state the conditions name.
    QStringList piecesOf(const QString &product, QStringList conditions, qint64 limit) const
    {
        // A limit of zero is the normal case when the invoice already holds the full count.
        if (limit <= 0)
            return {};
        conditions << query("equal", Json::array({product.toStdString()}), "partInfoId")
                   << query("limit", Json::array({limit}));
        return idsOf(m_desk.list(kPieces, conditions));
    }

    void bookByCount(const QString &productId, qint64 count)
    {
        const std::optional<Json> product = m_desk.find(kProducts, productId);
        if (!product || jsonBool(*product, "service"))
            return;
        // What an earlier call for this invoice booked counts, so a repeated call books nothing again.
        const QStringList onThisInvoice = {
            query("equal", Json::array({true}), "used"),
            query("equal", Json::array({m_request.invoiceId.toStdString()}), "targetId")};
        qint64 held = 0;
        for (const QString &id : piecesOf(productId, onThisInvoice, kMaxCount)) {
            // Pieces beyond the count are neither freed nor answered: if the invoice holds 3 and
            // the body asks for 2, the third stays booked.
            if (held == count)
                break;
            // A piece named in the body was noted before and does not raise the number held. On a
            // repeated call with P1 named and a count of 2, P1 is passed over, P2 and P3 bring it
            // to 2, and nothing new is booked.
            if (note(id))
                ++held;
        }
        // Only the shortfall is fetched: a count of 5 with 2 held asks for 3 free pieces, and if
        // stock has just one, that one is booked without a refusal.
        for (const QString &id : piecesOf(productId, {query("equal", Json::array({false}), "used")}, count - held)) {
            book(id, *product);
            note(id);
        }
    }

    // Adds the piece to the answer; false when it is there already.
    bool note(const QString &id)
    {
        if (!m_answered.insert(id).second)
            return false;
        m_booked << id;
        return true;
    }

    BookingDesk &m_desk;
    // Held by reference, so the request must live until run() has returned.
    const Request &m_request;
    QStringList m_booked;
    std::set<QString> m_answered;
};

} // namespace

void registerInvoiceBookingActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents)
{
    registry.addAction(QLatin1String(functions::kBackOfficeId), QStringLiteral("bookForInvoice"),
                       back_office::bookingTransaction(store, documents, [](BookingDesk &desk, const Json &body) {
                           const Request request = requestOf(body);
                           return InvoiceBooking(desk, request).run();
                       }));
}

} // namespace corvalind::server
