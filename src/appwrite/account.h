#pragma once

#include "core/utils/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind::appwrite {

class Client;

class Account
{
public:
    explicit Account(Client &client)
        : mClient(client)
    { }

    // The signed-in user ("$id", "email", "name", "prefs", ...); 401 without a session.
    QCoro::Task<Json> get();
    // Signs in; the client keeps the new session credential.
    QCoro::Task<Json> createEmailPasswordSession(QString email, QString password);
    // "current" signs out and forgets the kept credential.
    QCoro::Task<void> deleteSession(QString sessionId);

private:
    Client &mClient;
};

class Teams
{
public:
    explicit Teams(Client &client)
        : mClient(client)
    { }

    // {"total", "teams": [...]}: the signed-in user's teams.
    QCoro::Task<Json> list(QStringList queries = {});
    // {"total", "memberships": [...]}
    QCoro::Task<Json> listMemberships(QString teamId, QStringList queries = {});

private:
    Client &mClient;
};

} // namespace corvalind::appwrite
