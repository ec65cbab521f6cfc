/*
 * Wraps the account and team endpoints of the backend as coroutines over a shared Client, which is
 * held by reference and must outlive the calls. Most calls return the response's JSON; deleting a
 * session returns nothing.
 */
#include "appwrite/account.h"

#include "appwrite/client.h"

namespace corvalind::appwrite {

QCoro::Task<Json> Account::get()
{
    const Response response = co_await mClient.get(QStringLiteral("/account"));
    co_return response.json();
}

QCoro::Task<Json> Account::createEmailPasswordSession(QString email, QString password)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    const Response response = co_await mClient.post(QStringLiteral("/account/sessions/email"), std::move(body));
    co_return response.json();
}

QCoro::Task<void> Account::deleteSession(QString sessionId)
{
    // Taken before the suspension, so that resuming needs the client but no longer this Account
    // object.
    Client &client = mClient;
    co_await client.remove(QStringLiteral("/account/sessions/") + pathSegment(sessionId));
    // Ending another session by its id leaves the kept credential alone. If the request throws,
    // this line is not reached and the credential stays.
    if (sessionId == QStringLiteral("current"))
        client.clearSession();
}

QCoro::Task<Json> Teams::list(QStringList queries)
{
    const Response response = co_await mClient.get(QStringLiteral("/teams"), queryItems(queries));
    co_return response.json();
}

QCoro::Task<Json> Teams::listMemberships(QString teamId, QStringList queries)
{
    const Response response = co_await mClient.get(QStringLiteral("/teams/%1/memberships").arg(pathSegment(teamId)),
                                                   queryItems(queries));
    co_return response.json();
}

} // namespace corvalind::appwrite
