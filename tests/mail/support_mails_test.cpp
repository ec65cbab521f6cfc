// The support request and the SMTP test mail at a real SMTP server.

#include "core/logger.h"
#include "core/utils/clock.h"
#include "mail/mail_error.h"
#include "mail/mail_fixture.h"
#include "mail/support_mails.h"

using namespace corvalind;
using namespace corvalind::mail;
using namespace corvalind::testing;
using corvalind::testing::await;
using namespace Qt::StringLiterals;

namespace {

// Adds nothing to MailTest; the name of its own groups these tests in the output and in filters.
class SupportMailsTest : public MailTest
{ };

TEST_F(SupportMailsTest, SupportRequestCarriesTheLogWithoutSecrets)
{
    // Fixes time and zone, so the DateTime line of the mail can be compared literally: 14:07:09
    // and 123 ms at one hour ahead of UTC appears as 2025-03-05T14:07:09.123, local time without
    // an offset.
    ScopedClock clock(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 123), QTimeZone(3600)), QTimeZone(3600));
    logger().info(u"Store geladen"_s);
    // Logged before the send, because the log is attached at that point. The secrets come in two
    // notations, key=value and quoted JSON, and this line mixes both; the next one has JSON alone.
    logger().error(u"Anmeldung fehlgeschlagen password=geheim123 {\"refresh_token\":\"tok-456\"}"_s);
    logger().warning(u"SMTP: {\"userName\":\"a@b.de\",\"password\":\"smtp-789\"}"_s);

    // The description contains a bare \n on purpose: the received text below has \r\n in its
    // place.
    await(sendSupportEmail(settings(), SupportCategory::errorRequest, u"Drucker druckt nicht"_s,
                           u"kim@werkstatt.example"_s, u"Seit dem Update\nkommt nichts an."_s));

    const ReceivedMail mail = onlyMail();
    EXPECT_EQ(mail.login, kSupportAddress) << "the support account, whatever the shop's own server";
    EXPECT_EQ(mail.rcptTos, QStringList{kSupportAddress});
    EXPECT_EQ(mail.header(u"From"_s), u"Corvalind Support <"_s + kSupportAddress + u'>');
    EXPECT_EQ(mail.header(u"Subject"_s), u"Support Anfrage"_s);
    // The address of the person asking stands in the text of the mail and is not offered as a
    // reply address.
    EXPECT_FALSE(mail.hasHeader(u"Reply-To"_s));
    EXPECT_TRUE(mail.htmlBody().isEmpty());
    EXPECT_EQ(mail.textBody(),
              u"Es wurde eine Supportanfrage über den Corvalind Support Tab eingeschickt:\r\n\r\nArt der Anfrage: "
              u"Fehler in der Software\r\nKurzfassung: Drucker druckt nicht\r\nE-Mail-Adresse: "
              u"kim@werkstatt.example\r\n\r\nBeschreibung der Anfrage:\r\nSeit dem Update\r\nkommt nichts an.\r\n\r\n"
              u"DateTime: 2025-03-05T14:07:09.123\r\nVersion: 2.9.2\r\nBuild: 20251001"_s);

    const QList<Json> attachments = mail.attachments();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(jsonString(attachments.first(), "fileName"), u"corvalind_logs.log"_s);
    const QString log = QString::fromUtf8(ReceivedMail::partBytes(attachments.first()));
    EXPECT_TRUE(log.contains(u"[INFO] Store geladen"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"[ERROR] Anmeldung fehlgeschlagen password=***"_s)) << log.toStdString();
    // The first three were logged above. The two constants were not logged by this test, so
    // finding one would mean that other code had written a password to the log.
    for (const QString &secret : {u"geheim123"_s, u"tok-456"_s, u"smtp-789"_s, kSupportPassword, kSenderPassword})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(SupportMailsTest, CategoryTexts)
{
    EXPECT_EQ(supportCategoryText(SupportCategory::errorRequest), u"Fehler in der Software"_s);
    EXPECT_EQ(supportCategoryText(SupportCategory::featureRequest), u"Funktionswunsch"_s);
    EXPECT_EQ(supportCategoryText(SupportCategory::other), u"Sonstiges"_s);
    EXPECT_EQ(supportCategoryText(SupportCategory::generalRequest), u"Allgemeine Anfrage"_s);
    // 17 is none of the four categories checked above; an unknown value falls back to the general
    // text instead of giving an empty one.
    EXPECT_EQ(supportCategoryText(static_cast<SupportCategory>(17)), u"Allgemeine Anfrage"_s);
}

// Nothing is logged before the send here, unlike in the first test; the request still has to go
// out, just with no attachment.
TEST_F(SupportMailsTest, SupportRequestWithoutLogFileGoesWithoutAttachment)
{
    await(sendSupportEmail(settings(), SupportCategory::other, u"k"_s, u"a@b.de"_s, u"d"_s));
    const ReceivedMail mail = onlyMail();
    EXPECT_TRUE(mail.textBody().contains(u"Art der Anfrage: Sonstiges"_s));
    EXPECT_TRUE(mail.attachments().isEmpty());
}

TEST_F(SupportMailsTest, TestMailGoesThroughTheEnteredServerToTheShopAddress)
{
    for (const bool ssl : {false, true}) {
        // Empties the mailbox for each pass, so the mail of the first pass is not found again in
        // the second.
        s_server->clear();
        const CustomSMTP entered = shopSmtp(ssl);
        await(sendTestEmail(settings(), u"Werkstatt Müller"_s, u"info@werkstatt.example"_s, entered));
        const ReceivedMail mail = onlyMail();
        EXPECT_EQ(mail.login, kShopUser);
        EXPECT_EQ(mail.mailFrom, kShopUser);
        EXPECT_EQ(mail.rcptTos, QStringList{u"info@werkstatt.example"_s}) << "never to the entered user name";
        EXPECT_EQ(mail.header(u"From"_s), u"Werkstatt Müller <"_s + kShopUser + u'>');
        EXPECT_EQ(mail.header(u"Subject"_s), u"SMTP-Server Test"_s);
        // The port is taken from the entered data because the test server reports its ports only
        // once it is running.
        EXPECT_EQ(mail.textBody(),
                  u"Wenn Sie diese E-Mail erhalten haben, sind die Daten, die Sie in Corvalind eingegeben haben "
                  u"korrekt.\r\n\r\nDie Daten, die Sie eingegeben haben sind wie folgt:\r\nBenutzername: "_s +
                      kShopUser + u"\r\nHost: 127.0.0.1\r\nPort: "_s + QString::number(entered.port));
        // Searches the whole message, headers included. A transfer encoding could hide the
        // password in the body from this search, but the exact comparison of the decoded text
        // above covers that.
        EXPECT_FALSE(mail.raw.contains(kShopPassword.toUtf8()));
        EXPECT_TRUE(mail.attachments().isEmpty());
    }
}

TEST_F(SupportMailsTest, TestMailWithWrongPasswordFailsWithTheAuthenticationText)
{
    // Caught by hand because the fields of the error are examined. FAIL() is reached only when the
    // send returns normally; an exception of another type leaves the test and fails it too.
    try {
        await(sendTestEmail(settings(), u"Werkstatt"_s, u"info@werkstatt.example"_s, shopSmtp(false, u"falsch"_s)));
        FAIL() << "a refused login was reported as sent";
    } catch (const MailError &error) {
        EXPECT_EQ(error.failure(), MailFailure::authentication) << error.detail().toStdString();
        EXPECT_EQ(error.message(),
                  u"Die Anmeldung am Mailserver ist fehlgeschlagen. Benutzername oder Passwort ist falsch"_s);
        EXPECT_FALSE(error.detail().contains(u"falsch"_s)) << "the password never reaches the error";
    }
    // A refused login must also leave nothing in the mailbox.
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

TEST_F(SupportMailsTest, TestMailToAServerWithAnUntrustedCertificate)
{
    MailSettings untrusting = settings();
    untrusting.caFile = s_server->foreignCaFile();
    untrusting = withShopRelayStandIn(untrusting);
    for (const bool ssl : {false, true}) {
        try {
            await(sendTestEmail(untrusting, u"Werkstatt"_s, u"info@werkstatt.example"_s, shopSmtp(ssl)));
            FAIL() << "an untrusted certificate was accepted";
        } catch (const MailError &error) {
            EXPECT_EQ(error.failure(), MailFailure::certificate) << error.detail().toStdString();
            EXPECT_EQ(error.message(), u"Das Zertifikat des Mailservers ist nicht vertrauenswürdig"_s);
        }
    }
    // Checked after both passes: with the certificate rejected, no message may have been handed
    // over in either.
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
}

} // namespace
