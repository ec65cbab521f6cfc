#pragma once

#include "repositories/customer_repository/models/customer.h"
#include "repositories/lexoffice/accounting_api.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"
#include "support/accounting_stand_in.h"
#include "support/catalogue_fixture.h"

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace corvalind::testing {

// A shop on the local server, the accounting service's stand-in beside it, and the server's token function
// pointed at the stand-in. Pauses between the service's requests are recorded instead of slept.
// The German message a call fails with, or "(kein Fehler)".
QString messageOf(const std::function<void()> &call);

class AccountingTest : public CatalogueTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    AccountingStandIn &service() { return *m_service; }
    PartnerConfiguration configuration() const;
    // A connection whose access token the stand-in accepts for another hour; it has no document.
    PartnerConnection liveConnection();
    // The whole sign-in: the shop starts it, the user agrees at the service, the return page hands the
    // code to the token function without a session. Gives the token function's answer.
    Json completeSignIn(AppwritePartnerRepository &partners, const QString &stateOverride = {});
    // The shop starts a sign-in and the user agrees at the service: the address the browser is sent back to.
    QUrl agreeAtService(AppwritePartnerRepository &partners);
    // The user agrees on the service's sign-in page at that address.
    QUrl agreeAt(const QUrl &signIn);
    // The same sign-in, and the connection the shop lists afterwards.
    PartnerConnection connect(AppwritePartnerRepository &partners);
    std::unique_ptr<AppwritePartnerRepository> partnerRepository();
    // The connection as it stands once its access token has only `seconds` left, on this device and stored.
    PartnerConnection expiringIn(const PartnerConnection &connection, int seconds);
    Json runTokenFunction(appwrite::Client &caller, const Json &body);
    // Reading and changing a contact of that id are both refused in German before any request leaves.
    void expectContactIdRefused(const PartnerConnection &connection, const QString &contactId, Customer customer);

    const QList<std::chrono::milliseconds> &pauses() const { return m_pauses; }
    QList<QUrl> m_opened;

private:
    std::unique_ptr<AccountingStandIn> m_service;
    std::unique_ptr<lexoffice::ScopedPause> m_pause;
    QList<std::chrono::milliseconds> m_pauses;
};

} // namespace corvalind::testing
