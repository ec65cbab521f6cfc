#pragma once

#include "server/functions/function_registry.h"

#include <QSet>
#include <QString>

#include <memory>

namespace corvalind::server {

class DocumentStorage;
class DocumentsService;

// Where the token function reaches the accounting service and how it signs in there. Settings of the
// installation; the client secret never leaves the server.
struct AccountingServiceSettings
{
    QString tokenUrl; // the service's OAuth token endpoint
    QString clientId;
    QString clientSecret;
    QString redirectUri; // the return address the sign-in was started with
    int refreshTokenDays = 730; // how long the service keeps a refresh token when it does not say
    int pendingSignInMinutes = 15; // how long a started sign-in may wait for its code

    // From CORVALIND_ACCOUNTING_TOKEN_URL, _CLIENT_ID, _CLIENT_SECRET and _REDIRECT_URI.
    static AccountingServiceSettings fromEnvironment();
};

class AccountingTokens;

// The accounting-service token function. The code exchange runs without sign-in and takes a code only for a
// sign-in the shop started moments ago: the one-time nonce of its state must name a pending sign-in of that
// shop, which the exchange consumes, and the service checks the sign-in's PKCE verifier. A renewal needs a
// staff session of the shop and names the connection; the refresh token is kept by the server alone, so
// connection documents carry it as the empty text and no answer holds a token. Refusals answer
// {"error": German text}; bodies are never logged.
std::shared_ptr<AccountingTokens> registerAccountingTokens(FunctionRegistry &registry, DocumentStorage &store,
                                                           DocumentsService &documents,
                                                           AccountingServiceSettings settings);

class AccountingTokens
{
public:
    AccountingTokens(DocumentStorage &store, DocumentsService &documents, AccountingServiceSettings settings);

    void setSettings(AccountingServiceSettings settings) { m_settings = std::move(settings); }
    const AccountingServiceSettings &settings() const { return m_settings; }

    QCoro::Task<Json> exchange(FunctionRequest request, Json body);
    QCoro::Task<Json> refresh(FunctionRequest request, Json body);

private:
    struct Tokens
    {
        QString accessToken;
        QString refreshToken;
        qint64 accessSeconds = 0;
        qint64 refreshSeconds = 0;
    };
    struct Shop
    {
        std::string database;
        QString storeId;
        Caller acting; // acts for the shop's team
    };

    struct PendingSignIn
    {
        Shop shop;
        Json signIn;
    };

    Shop shopOf(const Json &body) const;
    // The shop's pending sign-in that the body's nonce names, taken so that it serves once. The exchange runs
    // without sign-in, so it tells nothing about the shop: an unknown shop, a store and database that are no
    // pair, an unknown nonce and a sign-in started too long ago are one and the same refusal.
    PendingSignIn takePendingSignIn(const Json &body);
    QCoro::Task<Tokens> requestTokens(QString form);
    QString storedRefreshToken(const std::string &database, const QString &connectionId) const;
    void keepRefreshToken(const std::string &database, const QString &connectionId, const QString &token);
    void forgetRefreshToken(const std::string &database, const QString &connectionId);

    DocumentStorage &m_store;
    DocumentsService &m_documents;
    AccountingServiceSettings m_settings;
    QSet<QString> m_renewing; // "<database>/<connection id>" of the renewals under way
};

} // namespace corvalind::server
