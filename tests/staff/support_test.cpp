// The support request at a real SMTP server: the mail arrives with the log attached, and the log holds no
// password, session or token; a refused login is a failure that keeps the category.
#include "core/logger.h"
#include "features/support/blocs/support_bloc.h"
#include "mail/mail_fixture.h"
#include "support/wait_until.h"

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class SupportTest : public MailTest
{
protected:
    static void run(const std::shared_ptr<SupportBloc> &bloc, SupportEvent event)
    {
        bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return bloc->isIdle(); }, 30000));
    }
};

TEST_F(SupportTest, TheRequestArrivesWithTheLogAndNoSecretInIt)
{
    // What a session of the application writes into its log while it signs in and talks to its backend.
    logger().info(u"Anmeldung von kim@werkstatt.example"_s);
    logger().error(u"Sign-in failed {\"email\":\"kim@werkstatt.example\",\"password\":\"Kennwort-42\"}"_s);
    logger().warning(u"Request headers: X-Appwrite-Session: sess-0815abc; Cookie: a_session_corvalind=ck-4711"_s);
    logger().error(u"Refresh failed {\"refresh_token\":\"rt-9999\",\"secret\":\"geheim-sec\"} Authorization: "
                   u"Bearer bt-1234"_s);
    auto bloc = std::make_shared<SupportBloc>(u"kim@werkstatt.example"_s, supportSender(settings()));
    EXPECT_EQ(bloc->state().email, u"kim@werkstatt.example"_s);
    run(bloc, support::SupportInitialized{});
    EXPECT_EQ(bloc->state().email, QString()) << "the address goes into the field once";
    run(bloc, support::ChangeCategory{SupportCategory::featureRequest});
    run(bloc, support::SendSupportRequest{u"Export"_s, u"kim@werkstatt.example"_s, u"Bitte als PDF"_s});
    ASSERT_EQ(bloc->state().status, SupportStatus::send) << bloc->state().message.value_or(QString()).toStdString();

    const ReceivedMail mail = onlyMail();
    EXPECT_EQ(mail.rcptTos, QStringList{kSupportAddress});
    EXPECT_TRUE(mail.textBody().contains(u"Art der Anfrage: Funktionswunsch"_s));
    EXPECT_TRUE(mail.textBody().contains(u"Kurzfassung: Export"_s));
    const QList<Json> attachments = mail.attachments();
    ASSERT_EQ(attachments.size(), 1);
    const QString log = QString::fromUtf8(ReceivedMail::partBytes(attachments.first()));
    EXPECT_TRUE(log.contains(u"Anmeldung von kim@werkstatt.example"_s)) << log.toStdString();
    for (const QString &secret : {u"Kennwort-42"_s, u"sess-0815abc"_s, u"ck-4711"_s, u"rt-9999"_s, u"geheim-sec"_s,
                                  u"bt-1234"_s, kSupportPassword})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << "\n" << log.toStdString();

    // The texts stay in the page: the same request goes again, as a second mail.
    run(bloc, support::SendSupportRequest{u"Export"_s, u"kim@werkstatt.example"_s, u"Bitte als PDF"_s});
    EXPECT_EQ(bloc->state().status, SupportStatus::send);
    EXPECT_EQ(s_server->received().size(), 2);
    bloc->close();
}

TEST_F(SupportTest, ARefusedLoginIsAFailureWithItsText)
{
    mail::MailSettings wrong = settings();
    wrong.supportPassword = u"Irrtum-77"_s;
    auto bloc = std::make_shared<SupportBloc>(u"kim@werkstatt.example"_s, supportSender(wrong));
    run(bloc, support::ChangeCategory{SupportCategory::errorRequest});
    run(bloc, support::SendSupportRequest{u"t"_s, u"kim@werkstatt.example"_s, u"d"_s});
    EXPECT_EQ(bloc->state().status, SupportStatus::error);
    ASSERT_TRUE(bloc->state().message);
    EXPECT_FALSE(bloc->state().message->isEmpty());
    EXPECT_FALSE(bloc->state().message->contains(u"Irrtum-77"_s)) << "the password never reaches the page";
    EXPECT_EQ(bloc->state().category, SupportCategory::errorRequest);
    EXPECT_TRUE(s_server->received().isEmpty());
    // Changing the category after a failure keeps the message and the page.
    run(bloc, support::ChangeCategory{SupportCategory::other});
    EXPECT_EQ(bloc->state().status, SupportStatus::loaded);
    EXPECT_EQ(bloc->state().category, SupportCategory::other);
    bloc->close();
}

} // namespace
