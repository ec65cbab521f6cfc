#pragma once

#include "core/utils/json.h"
#include "repositories/partner_repository/models/partner_connection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace corvalind::lexoffice {

// One answer of the accounting service: whatever its status, it is the caller who decides what counts as
// success. Status 0 means no answer came.
struct ServiceAnswer
{
    int status = 0;
    QByteArray reason;
    QByteArray body;

    // The body as JSON; a body that is no JSON throws std::invalid_argument.
    Json json() const;
    // "{<status>} <reason> <body>", the detail of a log entry.
    QString detail() const;
};

enum class ServiceHost { api, web };

struct ServiceRequest
{
    QByteArray method = "GET";
    ServiceHost host = ServiceHost::api;
    // Below the host, starting with "/"; ids inside it go through pathSegment().
    QString path{};
    QUrlQuery query{};
    std::optional<Json> body{};
    QByteArray accept = "application/json";
};

// Sends one request with the connection's access token. The caller renews the token first.
QCoro::Task<ServiceAnswer> send(PartnerConnection connection, ServiceRequest request);

// An id as one path segment: every character outside the unreserved set is percent-encoded, so an id can
// never reach another path or add a query.
QString pathSegment(const QString &id);

// A contact id as the service makes them (8-4-4-4-12 hexadecimal digits); anything else is refused with a
// German message before any request is sent.
QString checkedContactId(const QString &id);

// The failure of an answer that was not expected: "Fehlercode: <status>", or "Fehlercode <status>" where
// the contact writes say so. The caller has written the log entry.
[[noreturn]] void failWithStatus(const ServiceAnswer &answer, bool withColon = true);

// The pauses between the service's requests (a page of a list, a batch of invoice reads). Tests put in a
// pause that only records, so nothing sleeps.
using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
QCoro::Task<> pause(std::chrono::milliseconds duration);
void setPause(Pause pause); // an empty function restores the real one

class ScopedPause
{
public:
    explicit ScopedPause(Pause pause) { setPause(std::move(pause)); }
    ~ScopedPause() { setPause({}); }
    ScopedPause(const ScopedPause &) = delete;
    ScopedPause &operator=(const ScopedPause &) = delete;
};

// A paged list of the service: the first request names no page, each further one ("&page=n" up to
// "totalPages" - 1) follows a pause of one second; the rows of every page's "content" in order. failure is
// called for an answer other than 200 and must throw; so a failing page fails the whole list.
using PageFailure = std::function<void(const ServiceAnswer &)>;
QCoro::Task<QList<Json>> readAllPages(PartnerConnection connection, QString path, QUrlQuery query, PageFailure failure);

} // namespace corvalind::lexoffice
