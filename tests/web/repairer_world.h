#pragma once

#include "core/utils/json.h"
#include "support/raw_http.h"
#include "support/test_server.h"

#include <QString>

#include <optional>

namespace corvalind::testing {

// Two shops on one local server, each with jobs sent to an outside repairer, and the key a server program
// uses to reach the outside repairer's function.
struct RepairerWorld
{
    static constexpr const char *kPin = "123456";

    RepairerWorld();

    TestServer server;
    RawHttp http{server};
    TestShop shopA;
    TestShop shopB;
    QString ownerA; // session of A's owner
    QString ownerB;
    QString key; // X-Appwrite-Key with the scope execution.write

    // A job of the shop with a shop-written history entry, a fault and an embedded customer; open for outside
    // access unless `open` is false. Answers the stored document.
    Json addJob(const TestShop &shop, const QString &number, bool open = true,
                const QString &pin = QLatin1String(kPin));
    Json statuses(const TestShop &shop);
    Json document(const TestShop &shop, const char *collection, const QString &id);
    Json listDocuments(const TestShop &shop, const char *collection, const std::vector<Json> &queries);
    void setCustomNames(const TestShop &shop, const Json &names);
    // An estimate the shop already holds for the job, with its version and decision (none while open).
    void addEstimate(const TestShop &shop, const Json &job, int version, std::optional<bool> accepted);

    // One execution of the outside repairer's function; answers the function's answer. `credential` is the
    // key by default; "" sends the request as a guest.
    Json repairer(const Json &body, const QString &credential, const QString &session = {});
    Json repairer(const Json &body) { return repairer(body, key); }
    // One execution of the function, answered the same way.
    Json execute(const char *functionId, const Json &body, const QString &credential, const QString &session = {});

    QString sessionOf(const TestShop &shop) const { return &shop == &shopA ? ownerA : ownerB; }
};

Json credentials(const TestShop &shop, const QString &jobNumber,
                 const QString &pin = QLatin1String(RepairerWorld::kPin),
                 const QString &visitor = QStringLiteral("203.0.113.7"));

// The body with one field set or replaced: a visitor's address, a spelling of the store number.
Json withField(Json body, const char *key, Json value);

} // namespace corvalind::testing
