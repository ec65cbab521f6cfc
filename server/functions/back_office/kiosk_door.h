#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"
#include "server/services/accounts.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvalind::server {

class DocumentStorage;
class DocumentsService;

namespace back_office {

// Whom a kiosk call acts for. Signed in, the caller's own store with the caller's own rights. Without sign-in
// only the web program's key reaches the kiosk (the browser never talks to the server itself), and only for a
// store whose kiosk is switched on; it then acts with the rights of the shop's staff, but is answered only what
// the kiosk shows.
struct KioskCall
{
    Json store;
    std::string database;
    Caller acting;
    bool anonymous = false;

    // The request as the acting caller sends it.
    FunctionRequest actingRequest(const FunctionRequest &request) const;
    // The visitor the call's failed tries and intakes count against (see visitorOf); none for the shop's staff,
    // who signed in.
    QString visitor(const FunctionRequest &request, const Json &body) const;
};

// The kiosk's entry to the back office. A customer found for a caller without sign-in is answered under a
// match token instead of its id: the intake takes that token back as the customer's "$id", so the web kiosk can
// take in a job for a returning customer without ever holding the record or its id.
class KioskDoor
{
public:
    static constexpr qint64 kTokenLifetimeMs = 60 * 60 * 1000;
    static constexpr std::size_t kMaxTokens = 10000;

    explicit KioskDoor(const DocumentStorage &store)
        : m_store(store)
    { }

    // Refuses (Refusal) a guest, a key without "execution.write", a foreign store and a store whose kiosk is off.
    KioskCall open(const FunctionRequest &request, const DocumentsService &documents, const Json &body) const;

    QString issueToken(const std::string &database, const QString &customerId);
    // The customer id the token stands for in this store's database; none when unknown or expired.
    std::optional<QString> redeem(const std::string &database, const QString &token);

private:
    struct Match
    {
        std::string database;
        QString customerId;
        qint64 expiresMs = 0;
    };
    void dropExpired(qint64 now);

    const DocumentStorage &m_store;
    std::mutex m_mutex;
    std::map<QString, Match> m_tokens;
};

// A caller with the rights of the team's staff and no user behind it, for calls a server program makes for a
// visitor of the shop.
Caller staffOfTeam(const QString &actorId, const QString &teamId);

} // namespace back_office
} // namespace corvalind::server
