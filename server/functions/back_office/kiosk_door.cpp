#include "server/functions/back_office/kiosk_door.h"

#include "core/utils/clock.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/visitor_limits.h"
#include "server/functions/function_input.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_store.h"

#include <QRandomGenerator>

namespace corvalind::server::back_office {

namespace {

constexpr const char *kKioskOff = "Der Kiosk dieses Ladens ist nicht freigegeben.";

// Takes no caller, so a guest's store can be looked up before there is an identity to act with.
std::optional<Json> storeById(const DocumentStorage &store, const QString &storeId)
{
    const auto main = store.database(ProjectSchema::mainDatabaseId);
    if (!main || storeId.isEmpty())
        return std::nullopt;
    const Collection *stores = store.collection(*main, ProjectSchema::storesCollectionId);
    return stores ? store.get(*main, *stores, storeId) : std::nullopt;
}

} // namespace

Caller staffOfTeam(const QString &actorId, const QString &teamId)
{
    Caller acting;
    acting.user = User{actorId, {}, {}, Json::object(), {}, {}, {}, {}};
    acting.memberships.push_back(Membership{{}, teamId, actorId, {}, {}, {}});
    return acting;
}

FunctionRequest KioskCall::actingRequest(const FunctionRequest &request) const
{
    FunctionRequest acted = request;
    acted.caller = acting;
    return acted;
}

// Empty for staff, which is how the intake knows to skip its hourly limit.
QString KioskCall::visitor(const FunctionRequest &request, const Json &body) const
{
    return anonymous ? visitorOf(request, body) : QString();
}

KioskCall KioskDoor::open(const FunctionRequest &request, const DocumentsService &documents, const Json &body) const
{
    if (!request.caller.isGuest()) {
        KioskCall call{callersStore(request, documents, body), {}, request.caller, false};
        call.database = databaseOf(call.store);
        return call;
    }
    if (!request.caller.hasScope(QStringLiteral("execution.write")))
        throw Refusal("Bitte melden Sie sich an.");
    const std::optional<Json> store = storeById(m_store, function_input::id(body, "storeID"));
    // A missing store and a switched-off kiosk read alike: nobody learns which stores exist.
    if (!store || !jsonBool(*store, "enableExternalKiosk"))
        throw Refusal(kKioskOff);
    const QString teamId = jsonString(*store, "teamID");
    KioskCall call{*store, databaseOf(*store), staffOfTeam(QStringLiteral("kiosk"), teamId), true};
    if (call.database.empty() || teamId.isEmpty())
        throw Refusal(kKioskOff);
    return call;
}

QString KioskDoor::issueToken(const std::string &database, const QString &customerId)
{
    const qint64 now = Clock::nowUtc().toMSecsSinceEpoch();
    std::array<quint32, 6> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    QString token = QStringLiteral("m");
    // Zero padding keeps each part at eight digits (255 gives 000000ff), so the token is "m" plus
    // 48 hex digits before the cut.
    for (quint32 part : random)
        token += QStringLiteral("%1").arg(part, 8, 16, QLatin1Char('0'));
    token.truncate(function_input::kMaxIdLength);
    const std::lock_guard lock(m_mutex);
    dropExpired(now);
    // At the cap one entry makes way by map order, not by age, so a token can end before its
    // lifetime.
    if (m_tokens.size() >= kMaxTokens)
        m_tokens.erase(m_tokens.begin());
    m_tokens[token] = Match{database, customerId, now + kTokenLifetimeMs};
    return token;
}

// The token stays in the map, so a retry can redeem it again until it expires; one issued for
// another database gives nothing.
std::optional<QString> KioskDoor::redeem(const std::string &database, const QString &token)
{
    const std::lock_guard lock(m_mutex);
    dropExpired(Clock::nowUtc().toMSecsSinceEpoch());
    const auto found = m_tokens.find(token);
    if (found == m_tokens.end() || found->second.database != database)
        return std::nullopt;
    return found->second.customerId;
}

// Call with m_mutex held; an entry expiring exactly now is already dropped.
void KioskDoor::dropExpired(qint64 now)
{
    std::erase_if(m_tokens, [now](const auto &entry) { return entry.second.expiresMs <= now; });
}

} // namespace corvalind::server::back_office
