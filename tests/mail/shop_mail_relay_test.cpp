// The shop's own mail server through the local server: the password stays there, a member's mail goes out
// through it to a real SMTP server, and what is not the member's or too large is refused in German.

#include "app/mail/job_mail.h"
#include "app/mail/shop_mail_relay.h"
#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "mail/customer_mails.h"
#include "mail/mail_error.h"
#include "mail/relayed_mail.h"
#include "mail/store_smtp_fixture.h"
#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/entities/store_entity.h"
#include "repositories/store_repository/store_ids.h"

using namespace corvalind;
using namespace corvalind::testing;
using corvalind::testing::await;
using namespace Qt::StringLiterals;

namespace {

// The owner saves the shop's SMTP settings, a staff member reads them back without the password,
// and that member's mail is handed to a function of the local server, which logs in with the
// password it keeps. The tests look at both ends: the store documents a member can read, and the
// login, recipients and attachments the SMTP test server received. Settings are saved before the
// member loads them, because the loaded settings are what the member's send uses. Refusals come
// back as German texts, as MailError through the relay and as UserMessage when the function is
// called directly.
class ShopMailRelayTest : public StoreSmtpTest
{
protected:
    // An empty password means that none was entered. The port is the test server's STARTTLS port
    // even when another host is given.
    static CustomSMTP shopServer(const QString &password, const QString &host = SmtpTestServer::host())
    {
        return CustomSMTP{kShopUser, password, host, s_smtp->starttlsPort(), false};
    }
    // As the settings page saves them: through the store repository, as the shop's owner (an administrator).
    void saveSettings(const CustomSMTP &smtp) { await(AppwriteStoreRepository(scope()).updateSMTPData(smtp)); }

    // A member of the shop without the administrators' role, signed in, in a scope with the shop's ids.
    ScopePtr staffScope()
    {
        // A fresh address for each call keeps accounts from colliding. The last argument of
        // createStaff() leaves out the administrators' role.
        const QString email = uniqueEmail(u"kai"_s);
        server().createStaff(shop(), email, kStaffPassword, u"Kai"_s, false);
        return std::make_shared<StoreScope>(std::shared_ptr<appwrite::Client>(signedInClient(email, kStaffPassword)),
                                            shop().databaseId, shop().storeId);
    }

    // The store as a member's app reads it: the document and the list of the member's stores, as text.
    static QStringList storeReadsOf(const ScopePtr &member)
    {
        // A single document and a list are separate requests, so the password has to be absent
        // from the answers to both.
        appwrite::Databases databases(member->client());
        const Json single = await(
            databases.getDocument(store_ids::mainDatabase(), store_ids::storesCollection(), member->storeId()));
        const appwrite::DocumentList listed = await(
            databases.listDocuments(store_ids::mainDatabase(), store_ids::storesCollection()));
        QStringList texts{dumpJsonString(single)};
        for (const Json &document : listed.documents)
            texts.append(dumpJsonString(document));
        return texts;
    }

    // Parsed as the application does it, from the document this member may read. Empty when the
    // store has no mail server.
    static std::optional<CustomSMTP> storedSettings(const ScopePtr &member)
    {
        const Json document = await(
            appwrite::Databases(member->client())
                .getDocument(store_ids::mainDatabase(), store_ids::storesCollection(), member->storeId()));
        return StoreEntity::fromJson(document).customSMTP;
    }

    static mail::MailMessage smallMail()
    {
        mail::MailMessage message;
        message.from = {u"Werkstatt"_s, kShopUser};
        message.to = {u"erika@example.org"_s};
        message.subject = u"Ihr Gerät ist fertig"_s;
        message.body = u"<p>Abholbereit.</p>"_s;
        return message;
    }
};

// Gives an empty text when the send succeeds, so comparing with an expected refusal then fails.
// Exceptions of other types pass through and fail the test.
QString caughtMailError(QCoro::Task<void> sending)
{
    try {
        await(std::move(sending));
    } catch (const mail::MailError &error) {
        return error.message();
    }
    return {};
}

TEST_F(ShopMailRelayTest, AMembersReadsNeverHoldThePasswordAndSavingWithoutOneKeepsIt)
{
    saveSettings(shopServer(kShopPassword));
    const ScopePtr member = staffScope();
    for (const QString &text : storeReadsOf(member))
        EXPECT_FALSE(text.contains(kShopPassword)) << text.toStdString();
    EXPECT_FALSE(dumpJsonString(readStore()).contains(kShopPassword)) << "not to the administrator either";
    std::optional<CustomSMTP> loaded = storedSettings(member);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->passwordSet);
    // The two fields together tell the settings page that a password is kept without revealing it.
    EXPECT_TRUE(loaded->password.isEmpty());

    // The page saved unchanged: the settings as loaded, without a password.
    saveSettings(*loaded);
    // Loaded again, because only a new read shows what the server made of the save.
    loaded = storedSettings(member);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->passwordSet) << "saving the page unchanged wiped the password";
    mail::MailSettings settings = shopMailSettings(member);
    Store shop;
    shop.storeName = u"Werkstatt"_s;
    shop.customSMTP = loaded;
    EXPECT_TRUE(await(mail::sendB2BEmail(settings, mailedCustomer(), shop, loaded)));
    ASSERT_EQ(s_smtp->received().size(), 1);
    // passwordSet alone would not show that the right password was kept; a successful login does.
    EXPECT_EQ(s_smtp->received().first().login, kShopUser) << "the kept password logged in";

    // Another host without a new password: the kept one is not handed to it.
    saveSettings(shopServer(QString(), u"localhost"_s));
    loaded = storedSettings(member);
    ASSERT_TRUE(loaded);
    // The password was entered for the earlier host. With a new host and no new password the
    // server forgets it, and the flag says so.
    EXPECT_FALSE(loaded->passwordSet);
}

TEST_F(ShopMailRelayTest, AJobMailOfAMemberLeavesThroughTheShopsServer)
{
    saveSettings(shopServer(kShopPassword));
    const ScopePtr member = staffScope();
    Store shop;
    shop.storeName = u"Werkstatt Nord"_s;
    // These are the settings as the member reads them, without a password, so the login checked
    // below must use the one on the server.
    shop.customSMTP = storedSettings(member);
    Job job;
    job.number = u"4711"_s;
    mail::MailAttachment sheet;
    sheet.data = QByteArray("%PDF-1.4\n") + QByteArray(300 * 1024, 'x') + "\n%%EOF\n"; // above a back-office body
    sheet.fileName = u"Auftrag_4711.pdf"_s;
    sheet.contentType = u"application/pdf"_s;
    // The sheet is captured by value, so the source holds its own copy of the 300 KB and the
    // original stays for the comparison at the end.
    const mail::DocumentSource document = [sheet]() -> QCoro::Task<std::optional<mail::MailAttachment>> {
        co_return sheet;
    };
    EXPECT_TRUE(await(mail::sendJobEmail(shopMailSettings(member), u"Auftrag {auftragsnummer}"_s, job, mailedCustomer(),
                                         shop, shop.customSMTP, document)));
    const QList<ReceivedMail> mails = s_smtp->received();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.first().login, kShopUser);
    EXPECT_EQ(mails.first().mailFrom, kShopUser);
    EXPECT_EQ(mails.first().rcptTos, QStringList{u"muster@example.org"_s});
    ASSERT_EQ(mails.first().attachments().size(), 1);
    // On its way the file is packed into the relay's JSON and then into the mail; it must come out
    // byte for byte the same.
    EXPECT_EQ(ReceivedMail::partBytes(mails.first().attachments().first()), sheet.data);
}

TEST_F(ShopMailRelayTest, PasswordsThatStoresStillHoldMoveOutAtTheStart)
{
    // Writes the settings with the password straight into the store document, past the repository,
    // to get a store in the older form. The restart then makes the server go through its start,
    // where such passwords are moved out.
    server().writeStoreKeys(shop(), Json{{"customSMTP", dumpJson(shopServer(kShopPassword).toJson()).toStdString()}});
    server().restart();
    // Set after the restart and before the first send, as the restarted server needs it to verify
    // the SMTP server's certificate.
    server().backend().shopMailSettings().caFile = s_smtp->caFile();
    const ScopePtr member = staffScope();
    for (const QString &text : storeReadsOf(member))
        EXPECT_FALSE(text.contains(kShopPassword)) << text.toStdString();
    const std::optional<CustomSMTP> loaded = storedSettings(member);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->passwordSet);
    Store shop;
    shop.storeName = u"Werkstatt"_s;
    // The shop itself has no settings here; the ones loaded by the member are passed as a separate
    // argument.
    EXPECT_TRUE(await(mail::sendB2BEmail(shopMailSettings(member), mailedCustomer(), shop, loaded)));
    ASSERT_EQ(s_smtp->received().size(), 1);
    EXPECT_EQ(s_smtp->received().first().login, kShopUser) << "the moved password logged in";
}

// What the server refuses, each with its German text, and nothing reaches the mail server.
TEST_F(ShopMailRelayTest, RefusedWithAGermanTextAndNothingSent)
{
    // With working settings in place, a refusal can't be explained by a missing mail server.
    saveSettings(shopServer(kShopPassword));
    const TestShop other = server().createShop(u"Andere Werkstatt"_s, uniqueEmail(u"andere"_s), u"anders-123"_s);
    // Signed in as the owner of the other shop, but with this shop's store id: the combination the
    // server has to refuse.
    const auto otherMember = std::make_shared<StoreScope>(
        std::shared_ptr<appwrite::Client>(signedInClient(other.ownerEmail, other.ownerPassword)), other.databaseId,
        shop().storeId);
    EXPECT_EQ(caughtMailError(shopMailRelay(otherMember)(smallMail(), shopServer(QString()), false)),
              u"Kein Zugriff auf diesen Laden."_s);

    const ScopePtr member = staffScope();
    // The last argument marks the mail as a test of the mail server, which a member without the
    // administrators' role may not send.
    EXPECT_EQ(caughtMailError(shopMailRelay(member)(smallMail(), shopServer(QString()), true)),
              u"Nur Administratoren können den Mailserver testen."_s);

    mail::MailMessage large = smallMail();
    mail::MailAttachment video;
    // Half a megabyte over the bound with the attachment alone, so the result doesn't depend on
    // how the rest of the message is counted.
    video.data = QByteArray(mail::kMaxRelayedBytes + 512 * 1024, 'v');
    video.fileName = u"video.mp4"_s;
    large.attachments.append(video);
    const QString tooLarge = u"Die E-Mail ist mit ihren Anhängen zu groß: erlaubt sind höchstens 6 MB."_s;
    EXPECT_EQ(caughtMailError(shopMailRelay(member)(large, shopServer(QString()), false)), tooLarge)
        << "refused before it is sent";
    // The same message handed to the function directly: the server bounds it itself.
    Json body{{"storeID", shop().storeId.toStdString()}, {"mail", mail::relayedMailJson(smallMail())}};
    // The attachment is added to the finished JSON of a small mail, so the check in the client
    // doesn't see it. The fields have to match what the function expects, with the data in Base64.
    body["mail"]["attachments"] = Json::array({Json{{"fileName", "video.mp4"},
                                                    {"contentType", "video/mp4"},
                                                    {"inline", false},
                                                    {"contentId", ""},
                                                    {"data", video.data.toBase64().toStdString()}}});
    try {
        // Called without the relay, the refusal arrives as UserMessage, which caughtMailError()
        // would not catch.
        await(runFunction(member, QString::fromLatin1(backend_ids::function::kShopMail), body));
        ADD_FAILURE() << "the server sent a message beyond its bound";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), tooLarge);
    }
    // Covers all four refusals above.
    EXPECT_TRUE(s_smtp->received().isEmpty());
}

// The hourly bound is each member's own: one member past it is refused in German, another of the same shop is not.
// The shop has no mail server of its own, so each attempt is answered at once and nothing is sent.
TEST_F(ShopMailRelayTest, EachMemberSendsAtMostTheHourlyCountOnTheirOwn)
{
    // A shop of its own, so mails sent for the other shop can't count towards its members' hourly
    // number.
    const TestShop busy = server().createShop(u"Eilige Werkstatt"_s, uniqueEmail(u"eilig"_s), u"eilig-123"_s);
    const ScopePtr owner = server().ownerScope(busy);
    const QString colleagueEmail = uniqueEmail(u"kollege"_s);
    server().createStaff(busy, colleagueEmail, kStaffPassword, u"Kollege"_s, false);
    const auto colleague = std::make_shared<StoreScope>(
        std::shared_ptr<appwrite::Client>(signedInClient(colleagueEmail, kStaffPassword)), busy.databaseId,
        busy.storeId);
    const Json body{{"storeID", busy.storeId.toStdString()}, {"mail", mail::relayedMailJson(smallMail())}};
    // Returns the refusal's text, or an empty one if the call succeeds.
    const auto answerTo = [&body](const ScopePtr &member) {
        try {
            await(runFunction(member, QString::fromLatin1(backend_ids::function::kShopMail), body));
        } catch (const UserMessage &refusal) {
            return refusal.message();
        }
        return QString();
    };
    const QString noServer = u"Für diesen Laden ist kein eigener Mailserver eingerichtet."_s;
    // Read from the running server's settings, so the loop and the expected text follow the
    // configured number.
    const int perHour = server().backend().shopMailSettings().mailsPerHour;
    // Attempts that fail for want of a mail server count as well. After perHour of them, the next
    // one gets the other text, which also shows that the count is checked before the missing
    // server is reported.
    for (int attempt = 0; attempt < perHour; ++attempt)
        ASSERT_EQ(answerTo(owner), noServer) << "attempt " << attempt + 1;
    EXPECT_EQ(answerTo(owner),
              u"Es wurden zu viele E-Mails gesendet: höchstens %1 in der Stunde. Bitte versuchen "
              u"Sie es später erneut."_s.arg(perHour));
    // Same shop and same hour, yet the colleague still gets the ordinary answer, so the count
    // belongs to the member and not to the shop.
    EXPECT_EQ(answerTo(colleague), noServer) << "the colleague was counted with the owner";
    EXPECT_TRUE(s_smtp->received().isEmpty());
}

} // namespace
