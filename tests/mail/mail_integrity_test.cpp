// What a mail must never do: talk to a server that is not the one asked for, or hand a login code to anyone but
// its recipient.

#include "mail/customer_mails.h"
#include "mail/mail_error.h"
#include "mail/mail_fixture.h"
#include "mail/support_mails.h"
#include "repositories/store_repository/models/email_template.h"
#include "support/log_text.h"

#include <functional>

using namespace corvalind;
using namespace corvalind::mail;
using namespace corvalind::testing;
using corvalind::testing::await;
using namespace Qt::StringLiterals;

namespace {

// The server's certificate comes from the issuer the client trusts, but is made for another host than the one
// the client connects to.
class ForeignHostNameTest : public MailTest
{
protected:
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<SmtpTestServer>(QList<SmtpTestServer::Account>{{kSenderAddress, kSenderPassword},
                                                                                   {kSupportAddress, kSupportPassword},
                                                                                   {kShopUser, kShopPassword}},
                                                    u"mail.anderer-host.example"_s);
    }
};

TEST_F(ForeignHostNameTest, ServerWithACertificateForAnotherHostGetsNothing)
{
    Customer business = customer();
    business.code = u"Zugang-4711"_s;
    struct Case
    {
        const char *name;
        std::function<QCoro::Task<void>()> send;
    } cases[] = {
        {"built-in sender, encrypted from the start",
         [&]() -> QCoro::Task<void> { co_await sendB2BEmail(settings(), business, store(), std::nullopt); }},
        {"shop's server with STARTTLS",
         [&]() -> QCoro::Task<void> {
             co_await sendTestEmail(settings(), u"Werkstatt"_s, u"info@werkstatt.example"_s, shopSmtp(false));
         }},
        {"shop's server encrypted from the start",
         [&]() -> QCoro::Task<void> {
             co_await sendTestEmail(settings(), u"Werkstatt"_s, u"info@werkstatt.example"_s, shopSmtp(true));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            await(c.send());
            ADD_FAILURE() << "a certificate for another host was accepted";
        } catch (const MailError &error) {
            EXPECT_EQ(error.failure(), MailFailure::certificate) << error.detail().toStdString();
            EXPECT_EQ(error.message(), u"Das Zertifikat des Mailservers ist nicht vertrauenswürdig"_s);
        }
    }
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

class WelcomeMailTest : public MailTest
{ };

// The business welcome carries the customer's login code: it goes to the customer alone, never to the shop's
// blind-copy address, with the built-in text as with the shop's own, and the code is not written to the log.
TEST_F(WelcomeMailTest, LoginCodeReachesTheCustomerAlone)
{
    Customer business = customer();
    business.code = u"Zugang-4711"_s;
    Store shop = store();
    shop.bccEmail = u"kopie@werkstatt.example"_s;
    cache().put(cache_keys::emailTemplates,
                QList<EmailTemplate>{{EmailCategory::b2bWelcome, u"Ihr Zugang"_s, u"Passwort: {pin}"_s}});
    for (const bool ownTemplate : {false, true}) {
        SCOPED_TRACE(ownTemplate ? "shop's template" : "built-in text");
        s_server->clear();
        shop.customEmailEnable = ownTemplate ? emailCategoryBit(EmailCategory::b2bWelcome) : 0;
        ASSERT_TRUE(await(sendB2BEmail(settings(), business, shop, std::nullopt)));
        const ReceivedMail mail = onlyMail();
        EXPECT_EQ(mail.rcptTos, QStringList{u"erika@example.org"_s});
        EXPECT_TRUE(mail.htmlBody().contains(u"Zugang-4711"_s)) << mail.htmlBody().toStdString();
    }

    // The copy still goes with the shop's other mails.
    s_server->clear();
    Device device;
    ASSERT_TRUE(await(sendMaintenanceEmail(settings(), MaintenanceReminder{device, u"1"_s, QDate(2025, 1, 1)},
                                           customer(), shop, std::nullopt)));
    EXPECT_EQ(onlyMail().rcptTos, (QStringList{u"erika@example.org"_s, u"kopie@werkstatt.example"_s}));

    business.email = u"abgelehnt@example.org"_s;
    EXPECT_THROW(await(sendB2BEmail(settings(), business, shop, std::nullopt)), MailError);
    EXPECT_FALSE(loggedText().contains(u"Zugang-4711"_s));
}

} // namespace
