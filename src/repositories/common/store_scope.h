#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

namespace detail {
struct SessionWatch;
}

// The backend one shop is reached through: the signed-in client, the shop's own database and its store
// document. Whoever owns the scope (the application, a test, a web session) hands it to the repositories of
// that shop; nothing in the repositories reads a process-wide client or id, so several shops can be served
// side by side in one process.
//
// The ids are empty until the shop is loaded and again after sign-out. Repositories read them at every call,
// so a repository made before the shop was loaded works once it is. Only the loader of the shop fills and
// clears them; everyone else holds the scope as const.
class StoreScope
{
public:
    explicit StoreScope(std::shared_ptr<appwrite::Client> client, QString databaseId = {}, QString storeId = {});

    appwrite::Client &client() const { return *m_client; }
    const std::shared_ptr<appwrite::Client> &sharedClient() const { return m_client; }
    QString databaseId() const { return m_databaseId; }
    QString storeId() const { return m_storeId; }
    bool hasStore() const { return !m_storeId.isEmpty(); }

    void setStore(QString databaseId, QString storeId);
    void clearStore();

    // Told when the backend no longer knows the client's session (signed out elsewhere, deleted, expired),
    // once per session; by then the client has dropped the session and its file. A 401 on a call made with a
    // session is only a hint, because the backend also answers 401 to a signed-in user lacking a permission
    // and to a refused sign-in: the scope asks the backend for the account, and only its refusal counts.
    void setSessionLostHandler(std::function<void()> handler);

private:
    std::shared_ptr<appwrite::Client> m_client;
    std::shared_ptr<detail::SessionWatch> m_watch;
    QString m_databaseId;
    QString m_storeId;
};

// What repositories hold: the scope, read-only.
using ScopePtr = std::shared_ptr<const StoreScope>;

} // namespace corvalind
