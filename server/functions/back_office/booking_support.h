#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace corvalind::server {

class DocumentStorage;
class DocumentsService;

// What the booking actions (jobs, invoices) share: reading their bodies and the records they move.
namespace back_office {

// One save books a few records; the bounds only keep a malformed or hostile body from holding the writer.
inline constexpr std::size_t kMaxBookingIds = 250;
inline constexpr qsizetype kMaxBookingIdLength = 36;
inline constexpr qsizetype kMaxBookingNumberLength = 64;

// The one refusal of a body that is not a booking.
[[noreturn]] void refuseBooking();

// The body's object under `key`; absent or null reads as an empty one.
const Json &bookingSection(const Json &body, const char *key);

// The ids under `key`: texts that are document ids (or short codes), each once, at most `maxIds`.
QStringList bookingIds(const Json &part, const char *key, std::size_t maxIds = kMaxBookingIds);

// The record id under `key` (a job's, an invoice's), which must be there.
QString bookingTarget(const Json &body, const char *key);

// The record number under `key`; may be empty, never longer than kMaxBookingNumberLength.
QString bookingNumber(const Json &body, const char *key);

// The documents of one booking call, read and written with the caller's rights on the store's database, and
// the stock of the products whose pieces moved.
class BookingDesk
{
public:
    BookingDesk(const FunctionRequest &call, DocumentsService &documents, std::string database);

    std::optional<Json> find(const char *collection, const QString &id) const;
    Json list(const char *collection, const QStringList &queries) const;
    // The number of documents the queries match.
    qint64 total(const char *collection, QStringList queries) const;
    void write(const char *collection, const QString &id, Json data);
    void remove(const char *collection, const QString &id);

    // The piece named by id or short code, with its product; none when either is gone.
    std::optional<std::pair<Json, Json>> pieceWithProduct(const QString &idOrCode) const;
    // Notes that pieces of the product moved; a service keeps no stock.
    void touched(const Json &product);
    // Counts the stock of every product noted as touched again, as every other stock change writes it, and
    // answers the number of products at their warning level afterwards.
    qint64 recountStock();

private:
    const FunctionRequest &m_call;
    DocumentsService &m_documents;
    std::string m_database;
    std::set<QString> m_products;
};

class BookingDesk;

// An action of the back office that books in one transaction of the store, for the caller's own store: a refusal
// or a failed write rolls back whatever the call had written. It runs in the shop's turn (see shopTurn()).
using BookingAction = std::function<Json(BookingDesk &desk, const Json &body)>;
FunctionRegistry::ActionHandler bookingTransaction(DocumentStorage &store, DocumentsService &documents,
                                                   BookingAction action);

// Takes the turn of the shop whose database this is, in the running transaction: the back office's work that reads,
// decides and writes for a shop (bookings, numbers, intakes) runs one call after another, also when several servers
// share the store, so two calls never both find the same piece free or take the same number.
void shopTurn(DocumentStorage &store, const std::string &database);
// The key of that turn (DocumentStorage::takeTurn()).
std::string shopTurnKey(const std::string &database);

} // namespace back_office
} // namespace corvalind::server
