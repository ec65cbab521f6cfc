#include "repositories/common/store_scope.h"

#include "appwrite/client.h"
#include "appwrite/exception.h"
#include "core/logger.h"
#include "repositories/common/failures.h"

#include <qcoro/qcorotask.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace detail {

// Shared by the client's failure hook and a running check, so neither outlives what it uses: the client is
// held weakly (it holds the hook, which holds the watch).
struct SessionWatch
{
    std::weak_ptr<appwrite::Client> client;
    std::function<void()> onLost;
    // The session being checked or already reported; a session is checked at most once at a time and
    // reported once.
    QString checking;
    QString reported;
};

} // namespace detail

namespace {

using detail::SessionWatch;

// Refusals of a sign-in attempt: the session the client may hold is not what they are about.
bool refusesSignIn(const QString &backendType)
{
    return backendType == u"user_invalid_credentials"_s || backendType == u"user_session_already_exists"_s;
}

QCoro::Task<> confirmSessionLost(std::shared_ptr<SessionWatch> watch, std::shared_ptr<appwrite::Client> client,
                                 QString session)
{
    bool lost = false;
    try {
        co_await client->get(u"/account"_s);
    } catch (const Unauthorised &) {
        lost = true;
    } catch (const std::exception &error) {
        // No verdict (the backend out of reach, ...): the session stays until a later refusal proves it gone.
        logger().info(u"Sitzung nicht geprüft: "_s + QString::fromUtf8(error.what()));
    }
    watch->checking.clear();
    // A new sign-in while the check ran is not the session that was checked.
    if (!lost || client->session() != session || watch->reported == session)
        co_return;
    watch->reported = session;
    logger().info(u"Die Sitzung ist beim Server nicht mehr gültig"_s);
    client->clearSession();
    if (watch->onLost)
        watch->onLost();
}

} // namespace

StoreScope::StoreScope(std::shared_ptr<appwrite::Client> client, QString databaseId, QString storeId)
    : m_client(std::move(client))
    , m_watch(std::make_shared<SessionWatch>())
    , m_databaseId(std::move(databaseId))
    , m_storeId(std::move(storeId))
{
    Q_ASSERT(m_client);
    m_watch->client = m_client;
    m_client->setFailureHook([watch = m_watch](const appwrite::AppwriteException &error) {
        std::shared_ptr<appwrite::Client> refused = watch->client.lock();
        if (error.code() == 401 && refused && refused->hasSession() && !refusesSignIn(error.type()) &&
            watch->checking.isEmpty() && watch->reported != refused->session()) {
            watch->checking = refused->session();
            confirmSessionLost(watch, refused, refused->session());
        }
        raiseTypedFailure(error);
    });
}

void StoreScope::setSessionLostHandler(std::function<void()> handler) { m_watch->onLost = std::move(handler); }

void StoreScope::setStore(QString databaseId, QString storeId)
{
    m_databaseId = std::move(databaseId);
    m_storeId = std::move(storeId);
}

void StoreScope::clearStore()
{
    m_databaseId.clear();
    m_storeId.clear();
}

} // namespace corvalind
