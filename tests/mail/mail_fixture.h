/*
 * Gives the mail tests a loopback SMTP server with three accounts, plus ready-made settings and
 * records that match it. The suite setup starts the server, and each test then begins with an
 * emptied mailbox and cache. A test takes the sample records, changes the fields it cares about,
 * sends, and reads the result back from the server. The settings take ports and CA file from the
 * running server, so they can only be built once the suite setup has run.
 */
#pragma once

#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "mail/mail_settings.h"
#include "mail/shop_relay_stand_in.h"
#include "mail/smtp_test_server.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/store_repository/models/store.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::testing {

// The accounts of the loopback SMTP server: the built-in sender, the support mailbox and a shop's own.
inline const QString kSenderAddress = QStringLiteral("update@corvalind.test");
inline const QString kSenderPassword = QStringLiteral("sender-geheim");
inline const QString kSupportAddress = QStringLiteral("support@corvalind.test");
inline const QString kSupportPassword = QStringLiteral("support-geheim");
// Doubles as login and mail address: with the shop's own server, the tests expect it as sender and
// Reply-To too.
inline const QString kShopUser = QStringLiteral("werkstatt@example.com");
inline const QString kShopPassword = QStringLiteral("shop-geheim");

// One SMTP server for the whole test program; every test starts with an empty mailbox, cache and folders.
class MailTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!s_server)
            s_server = std::make_unique<SmtpTestServer>(QList<SmtpTestServer::Account>{
                {kSenderAddress, kSenderPassword}, {kSupportAddress, kSupportPassword}, {kShopUser, kShopPassword}});
    }
    // Ends the server with its suite; the null check in SetUpTestSuite then lets the next suite
    // start a new one.
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        s_server->clear();
        cache().clearForTests();
    }
    // Cleared again afterwards so that templates or a logo don't reach tests that use another
    // fixture.
    void TearDown() override { cache().clearForTests(); }

    static mail::MailSettings settings()
    {
        mail::MailSettings s;
        s.builtInHost = SmtpTestServer::host();
        s.builtInPort = s_server->implicitTlsPort();
        s.senderAddress = kSenderAddress;
        s.senderPassword = kSenderPassword;
        s.supportAddress = kSupportAddress;
        s.supportPassword = kSupportPassword;
        s.customerFrontendUrl = QStringLiteral("https://kunden.example.com/");
        s.customerAppUrl = QStringLiteral("https://app.example.com/");
        s.caFile = s_server->caFile();
        s.connectTimeout = std::chrono::milliseconds(5000);
        s.totalTimeout = std::chrono::milliseconds(30000);
        return withShopRelayStandIn(s);
    }

    // The shop's own server, on the STARTTLS port unless `ssl`.
    static CustomSMTP shopSmtp(bool ssl = false, const QString &password = kShopPassword)
    {
        // Port and flag are chosen from the same argument and have to agree, as each port speaks
        // just one kind of TLS.
        return CustomSMTP{kShopUser, password, SmtpTestServer::host(),
                          ssl ? s_server->implicitTlsPort() : s_server->starttlsPort(), ssl};
    }

    static Store store()
    {
        Store s;
        // The umlaut and the ampersand are there on purpose: they make the sender name need header
        // encoding.
        s.storeName = QStringLiteral("Werkstatt Müller & Söhne");
        s.email = QStringLiteral("info@werkstatt.example");
        s.storeNumber = 4711;
        s.emailSignature = QStringLiteral("Viele Grüße<br><b>Ihr Werkstatt-Team</b>");
        s.showIMEI = true;
        return s;
    }

    static Customer customer()
    {
        Customer c;
        c.number = QStringLiteral("10023");
        c.anrede = QStringLiteral("Frau");
        c.firstName = QStringLiteral("Erika");
        c.lastName = QStringLiteral("Mustermann");
        c.email = QStringLiteral("erika@example.org");
        c.plz = QStringLiteral("10115");
        return c;
    }

    static Job job()
    {
        Job j;
        j.number = QStringLiteral("2024-117");
        j.imei = QStringLiteral("356938035643809");
        j.manufacturer = QStringLiteral("Apple");
        j.modell = QStringLiteral("iPhone 12");
        return j;
    }

    // EXPECT lets the function still return a value. With an empty mailbox the caller gets a
    // default mail and fails on its own checks instead of reading past the list.
    static ReceivedMail onlyMail()
    {
        const QList<ReceivedMail> mails = s_server->received();
        EXPECT_EQ(mails.size(), 1);
        return mails.isEmpty() ? ReceivedMail{} : mails.first();
    }

    // gtest builds a new fixture object for each test, so this member is set up before SetUp and
    // released after TearDown.
    ScopedAppPaths m_paths;
    static inline std::unique_ptr<SmtpTestServer> s_server;
};

} // namespace corvalind::testing
