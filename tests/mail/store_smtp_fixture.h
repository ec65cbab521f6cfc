#pragma once

#include "mail/mail_fixture.h"
#include "mail/smtp_test_server.h"
#include "repositories/store_fixture.h"
#include "server/server_app.h"
#include "support/test_server.h"

#include <memory>

namespace corvalind::testing {

// A shop on the local server and, for the whole suite, a real SMTP server with the shop's own account, whose
// certificate the local server trusts for the mail it sends through it. Every test starts with an empty mailbox.
class StoreSmtpTest : public StoreTest
{
protected:
    static void SetUpTestSuite()
    {
        StoreTest::SetUpTestSuite();
        s_smtp = std::make_unique<SmtpTestServer>(QList<SmtpTestServer::Account>{{kShopUser, kShopPassword}});
        server().backend().shopMailSettings().caFile = s_smtp->caFile();
    }
    static void TearDownTestSuite()
    {
        s_smtp.reset();
        StoreTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        StoreTest::SetUp();
        s_smtp->clear();
    }

    // A customer with an address the SMTP server takes.
    static Customer mailedCustomer()
    {
        Customer c;
        c.id = QStringLiteral("kunde-7");
        c.lastName = QStringLiteral("Muster");
        c.email = QStringLiteral("muster@example.org");
        return c;
    }

    static inline std::unique_ptr<SmtpTestServer> s_smtp;
};

} // namespace corvalind::testing
