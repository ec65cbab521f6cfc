#pragma once

#include "core/utils/json.h"
#include "repositories/partner_repository/models/partner_configuration.h"

#include <QByteArray>
#include <QHttpServerRequest>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include <deque>
#include <memory>
#include <optional>

namespace corvalind::testing {

// A local stand-in of the accounting service's REST API and OAuth endpoints, on loopback over plain HTTP.
// It keeps contacts (with versions and numbers), invoices (draft or final, each with a PDF), voucher
// lists, event subscriptions and tokens the way the service does, and answers unknown tokens with 401.
// A test scripts extra answers (a 406 sequence, a 404) and the page size of its lists, and reads every
// request it received.
class AccountingStandIn
{
public:
    struct Received
    {
        QByteArray method;
        QString path; // as sent, percent-encoding kept
        QUrlQuery query;
        QByteArray authorization;
        QByteArray accept;
        QByteArray body;
    };

    AccountingStandIn();
    ~AccountingStandIn();
    AccountingStandIn(const AccountingStandIn &) = delete;
    AccountingStandIn &operator=(const AccountingStandIn &) = delete;

    quint16 port() const { return m_port; }
    QString host() const; // "127.0.0.1:<port>"
    // The service as the shop is set up to reach it here: every host this stand-in, our own web program at
    // appWebAddress receiving the sign-in's return.
    PartnerConfiguration configuration(const QString &appWebAddress) const;

    // The OAuth client the service knows; the token endpoint refuses any other.
    static constexpr const char *kClientId = "0b7c1a5e-3d51-4c39-9b0e-6f2a8d4c7e11";
    static constexpr const char *kClientSecret = "stand-in-secret";
    // Lifetime of an access token it issues.
    int accessTokenSeconds = 3600;

    // A bearer token the API accepts, as if issued by a sign-in.
    QString issueAccessToken();
    // A sign-in that was completed in the browser: the code for that challenge (S256).
    QString issueCode(const QString &codeChallenge, const QString &redirectUri);
    // A refresh token the token endpoint accepts.
    QString issueRefreshToken();
    bool isAccessTokenValid(const QString &token) const { return m_accessTokens.contains(token); }

    // The next `times` requests whose method matches and whose path starts with pathPrefix get this
    // answer instead of the regular one.
    void script(const QByteArray &method, const QString &pathPrefix, int status, const Json &body, int times = 1);
    // Rows per page of the contact and voucher lists.
    int pageSize = 250;

    // Data as the service holds it.
    QString addContact(Json contact); // gives the contact id; fills id, version and number
    Json contact(const QString &id) const { return m_contacts.value(id); }
    void addVoucher(const QString &status, Json row);
    Json invoice(const QString &id) const { return m_invoices.value(id); }
    QString addEventSubscription();
    QStringList eventSubscriptionIds() const;
    // The bytes of every invoice's document.
    static QByteArray pdfBytes(const QString &invoiceId);

    const QList<Received> &received() const { return m_received; }
    QList<Received> receivedOn(const QString &pathPrefix) const;
    void clearReceived() { m_received.clear(); }

private:
    class Server;
    struct Scripted
    {
        QByteArray method;
        QString pathPrefix;
        int status;
        Json body;
        int times;
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray location{};
    };

    Answer handle(const QHttpServerRequest &request);
    Answer route(const QByteArray &method, const QStringList &segments, const QHttpServerRequest &request);
    Answer token(const QHttpServerRequest &request);
    Answer authorize(const QHttpServerRequest &request);
    Answer createContact(const Json &body);
    Answer updateContact(const QString &id, const Json &body);
    Answer page(const QList<Json> &rows, const QUrlQuery &query) const;
    Answer createInvoice(const Json &body, bool finalize);
    Answer voucherList(const QUrlQuery &query) const;
    static Answer json(const Json &body, int status = 200);
    static QString newId();

    std::unique_ptr<Server> m_server;
    quint16 m_port = 0;
    QList<Received> m_received;
    std::deque<Scripted> m_scripted;
    QStringList m_accessTokens;
    QStringList m_refreshTokens;
    struct PendingCode
    {
        QString challenge;
        QString redirectUri;
    };
    QMap<QString, PendingCode> m_codes;
    QMap<QString, Json> m_contacts;
    QStringList m_contactOrder;
    int m_nextContactNumber = 10001;
    QMap<QString, Json> m_invoices;
    QStringList m_invoiceOrder;
    int m_nextInvoiceNumber = 1;
    QMap<QString, QList<Json>> m_vouchers;
    QStringList m_subscriptions;
};

} // namespace corvalind::testing
