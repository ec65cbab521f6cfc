// The shop's own mail server page against the local server and a real SMTP server (aiosmtpd) on loopback: the test
// mail goes out through STARTTLS and stores the settings, a refused login names its cause in German and stores
// nothing, a stored password is never shown, and removing the settings clears the key.
#include "app/mail/shop_mail_relay.h"
#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "features/settings/screens/smtp/smtp_screen.h"
#include "mail/smtp_test_server.h"
#include "mail/support_mails.h"
#include "server/server_app.h"
#include "settings/settings_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Drives the SMTP page through its widgets and checks the outcome in three places: the notices on
// the page, the customSMTP key in the store document and the mails that reached a local SMTP
// server. That server is started once for the suite with this one account, so any other password
// is a failed login. SetUp empties its mailbox and supplies the function by which the page sends
// its test mail. enter() fills the form for the STARTTLS port with SSL off, and the tests change
// single fields from there.
const QString kShopUser = u"werkstatt4@example.org"_s;
const QString kShopPassword = u"postfach-geheim-9"_s;

class SmtpPageTest : public SettingsPageTest
{
public:
    static void SetUpTestSuite()
    {
        SettingsPageTest::SetUpTestSuite();
        // Started after the base suite and stopped before it in TearDownTestSuite, so the two
        // nest.
        s_smtp = std::make_unique<SmtpTestServer>(QList<SmtpTestServer::Account>{{kShopUser, kShopPassword}});
    }
    static void TearDownTestSuite()
    {
        s_smtp.reset();
        SettingsPageTest::TearDownTestSuite();
    }

protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        // The mail server is shared by the whole suite: without this, mails of an earlier test
        // would be counted in received().
        s_smtp->clear();
        // The local server is the one that connects to the mail server, so it is given the CA file
        // against which the test server's certificate can be checked.
        server().backend().shopMailSettings().caFile = s_smtp->caFile();
        // As the application sends it: through the local server, which adds the stored password.
        m_testMail = [scope = scope()](QString name, QString recipient, CustomSMTP smtp) -> QCoro::Task<void> {
            // The parameters are taken by value and so live on in the coroutine across the
            // co_await. The captured scope lives in the lambda object instead, and is read only
            // before that point.
            mail::MailSettings settings;
            settings.shopRelay = shopMailRelay(scope);
            co_await mail::sendTestEmail(settings, std::move(name), std::move(recipient), std::move(smtp));
        };
    }

    // Fills the page for the STARTTLS port of the loopback server.
    static void enter(QWidget *page, const QString &password)
    {
        typeInto(fieldOf(page, u"Benutzername"_s), kShopUser);
        typeInto(fieldOf(page, u"Passwort"_s), password);
        typeInto(fieldOf(page, u"Host"_s), SmtpTestServer::host());
        typeInto(fieldOf(page, u"Port"_s), QString::number(s_smtp->starttlsPort()));
        auto *ssl = page->findChild<QAbstractButton *>(u"SSL verwenden"_s);
        // A click toggles the switch, so it is made only when SSL is on. enter() runs several
        // times on one page in the user name test, and a blind click would turn SSL on again in
        // the second round.
        if (ssl->isChecked())
            QTest::mouseClick(ssl, Qt::LeftButton);
    }

    static std::unique_ptr<SmtpTestServer> s_smtp;
};

// The class only declares the static member; this is its one definition. It stays empty until
// SetUpTestSuite.
std::unique_ptr<SmtpTestServer> SmtpPageTest::s_smtp;

// Every text the page shows: labels, fields, buttons.
QString shownTexts(const QWidget *page)
{
    QStringList texts;
    for (const QLabel *label : page->findChildren<QLabel *>())
        texts << label->text();
    // Takes both texts of a field: in password mode displayText() is masked, while text() would
    // give away a password that the page had filled in.
    for (const QLineEdit *line : page->findChildren<QLineEdit *>())
        texts << line->text() << line->displayText();
    return texts.join(u'\n');
}

TEST_F(SmtpPageTest, TheTestMailGoesThroughStartTlsAndStoresTheSettings)
{
    QWidget *page = openEntry(u"SMTP-Client"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->findChild<QAbstractButton *>(u"SSL verwenden"_s)->isChecked()) << "SSL is on for a new server";
    EXPECT_TRUE(fieldOf(page, u"Benutzername"_s)->text().isEmpty());
    EXPECT_FALSE(page->findChild<QWidget *>(u"SMTP-Client löschen"_s)->isVisible());
    enter(page, kShopPassword);

    // One press leads to two notices, first for the mail and then for the saved settings, hence
    // the 2. The order is part of what is checked.
    QStringList notices = noticesAfter(
        [&] { QTest::mouseClick(page->findChild<ContainerIconButton *>(u"smtpTest"_s), Qt::LeftButton); }, 2);
    EXPECT_EQ(notices,
              (QStringList{u"Versendet: die Testmail wurde an die E-Mail-Adresse werkstatt4@example.org "
                           u"versendet"_s,
                           u"Gespeichert: der SMTP-Client wurde erfolgreich gespeichert"_s}));
    ASSERT_EQ(s_smtp->received().size(), 1);
    const ReceivedMail mail = s_smtp->received().front();
    EXPECT_TRUE(mail.tls) << "the shop's server was reached through STARTTLS";
    EXPECT_EQ(mail.login, kShopUser);
    EXPECT_EQ(mail.rcptTos, QStringList{u"werkstatt4@example.org"_s});
    EXPECT_EQ(mail.header(u"Subject"_s), u"SMTP-Server Test"_s);

    // The key holds its JSON as a string inside the store document, so it is parsed a second time
    // here.
    const Json stored = parseJson(QString::fromStdString(readStore()["customSMTP"].get<std::string>()));
    EXPECT_EQ(jsonString(stored, "host"), SmtpTestServer::host());
    EXPECT_FALSE(stored.contains("password")) << "the password stays on the server";
    EXPECT_TRUE(jsonBool(stored, "passwordSet"));
    EXPECT_EQ(stored["port"].get<qint64>(), s_smtp->starttlsPort());
    EXPECT_FALSE(stored["ssl"].get<bool>());

    // Opened again, the page says a password is stored and shows it nowhere; its test mail leaves with the kept
    // password, and saving another change keeps it.
    page = openEntry(u"SMTP-Client"_s);
    EXPECT_TRUE(fieldOf(page, u"Passwort"_s)->text().isEmpty());
    EXPECT_EQ(fieldOf(page, u"Passwort"_s)->lineEdit()->placeholderText(), u"gespeichert"_s);
    EXPECT_FALSE(shownTexts(page).contains(kShopPassword));
    EXPECT_EQ(page->findChild<QLabel *>(u"passwordState"_s)->text(),
              u"Ein Passwort ist gespeichert. Lassen Sie das Feld leer, um es zu behalten."_s);
    // Emptied, so that the one mail counted below is the second test mail and not the first.
    s_smtp->clear();
    notices = noticesAfter(
        [&] { QTest::mouseClick(page->findChild<ContainerIconButton *>(u"smtpTest"_s), Qt::LeftButton); }, 2);
    EXPECT_EQ(notices.value(0),
              u"Versendet: die Testmail wurde an die E-Mail-Adresse werkstatt4@example.org "
              u"versendet"_s);
    // The mail server knows one password and the field was left empty, so a mail that arrives was
    // sent with the stored one.
    EXPECT_EQ(s_smtp->received().size(), 1);
    // Flipping the lowest bit gives a neighbouring port that is sure to differ: 2525 becomes 2524,
    // and 2524 becomes 2525. It need not lead to a mail server, as saving sends no mail.
    const qint64 otherPort = s_smtp->starttlsPort() ^ 1;
    typeInto(fieldOf(page, u"Port"_s), QString::number(otherPort));
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: der SMTP-Client wurde erfolgreich gespeichert"_s);
    const Json kept = parseJson(QString::fromStdString(readStore()["customSMTP"].get<std::string>()));
    EXPECT_TRUE(jsonBool(kept, "passwordSet")) << "saving without a password wiped the stored one";
    EXPECT_EQ(kept["port"].get<qint64>(), otherPort);
}

TEST_F(SmtpPageTest, AWrongPasswordNamesTheLoginAndStoresNothing)
{
    QWidget *page = openEntry(u"SMTP-Client"_s);
    ASSERT_NE(page, nullptr);
    // The user name is right and only the password is wrong, so it is the login that fails and not
    // the connection.
    enter(page, u"falsches-passwort"_s);
    EXPECT_EQ(pressAndWait(page, u"smtpTest"_s),
              u"Fehler: Beim Senden der E-Mail ist ein Fehler aufgetreten (Die Anmeldung am Mailserver ist "
              u"fehlgeschlagen. Benutzername oder Passwort ist falsch). Überprüfen Sie die Daten."_s);
    EXPECT_TRUE(s_smtp->received().isEmpty());
    // The test mail and the saving hang together: since the mail failed, the settings must not
    // have been written either.
    EXPECT_TRUE(readStore()["customSMTP"].is_null());
    EXPECT_EQ(fieldOf(page, u"Host"_s)->text(), SmtpTestServer::host()) << "the input stays for another try";
}

TEST_F(SmtpPageTest, AShortPasswordOrABadPortBlocksTestAndSave)
{
    QWidget *page = openEntry(u"SMTP-Client"_s);
    ASSERT_NE(page, nullptr);
    // Seven characters, one fewer than the eight the message asks for.
    enter(page, u"1234567"_s);
    QLineEdit *typed = fieldOf(page, u"Passwort"_s)->lineEdit();
    EXPECT_EQ(typed->echoMode(), QLineEdit::Password) << "the password is hidden at first";
    QTest::mouseClick(page->findChild<QToolButton *>(u"passwordVisibility"_s), Qt::LeftButton);
    EXPECT_EQ(typed->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(page->findChild<QToolButton *>(u"passwordVisibility"_s)->toolTip(), u"Passwort verbergen"_s);
    // The test button and the save button both have to check the form before they act.
    for (const QString &button : {u"smtpTest"_s, u"settingsSave"_s}) {
        QTest::mouseClick(page->findChild<ContainerIconButton *>(button), Qt::LeftButton);
        EXPECT_EQ(fieldOf(page, u"Passwort"_s)->errorText(),
                  u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s);
    }
    // The password is put right first, so that the port alone is wrong. 70000 lies above 65535,
    // the highest port there is.
    typeInto(fieldOf(page, u"Passwort"_s), kShopPassword);
    typeInto(fieldOf(page, u"Port"_s), u"70000"_s);
    QTest::mouseClick(page->findChild<ContainerIconButton *>(u"settingsSave"_s), Qt::LeftButton);
    EXPECT_EQ(fieldOf(page, u"Port"_s)->errorText(), u"Bitte einen Port zwischen 1 und 65535 eingeben"_s);
    // There is no condition to wait for when nothing should happen, so a mail or a write that was
    // sent after all gets this long to show up before the two checks.
    QTest::qWait(kUnansweredWriteMs);
    EXPECT_TRUE(s_smtp->received().isEmpty());
    EXPECT_TRUE(readStore()["customSMTP"].is_null());
}

// The mail servers sign in with the whole address: a short name is refused on saving, in German, before it is
// stored, not first by the test mail. The SSL switch says what it does: off still encrypts, through STARTTLS.
TEST_F(SmtpPageTest, AUserNameThatIsNoAddressIsRefusedOnSaveAndTheSslHintSaysWhatTheSwitchDoes)
{
    QWidget *page = openEntry(u"SMTP-Client"_s);
    ASSERT_NE(page, nullptr);
    const QString hint = shownTexts(page);
    EXPECT_TRUE(hint.contains(u"Aus: Die Verbindung wird nach dem Aufbau mit STARTTLS verschlüsselt"_s))
        << hint.toStdString();
    EXPECT_FALSE(hint.contains(u"SSL zu deaktivieren"_s));

    const QString refused =
        u"Der Benutzername muss Ihre vollständige E-Mail-Adresse sein (z. B. werkstatt@beispiel.de)"_s;
    // The refused names each lack something else: the @ sign, the part behind it, a dot in the
    // domain, and the last is broken by a blank. The valid name has to stay at the end, because
    // saving it fills the key that the refused cases expect to be null.
    const struct
    {
        QString user;
        // Empty when the name is accepted and the save goes through.
        QString error;
    } cases[] = {{u"werkstatt"_s, refused},
                 {u"werkstatt@"_s, refused},
                 {u"werkstatt@example"_s, refused},
                 {u"werk statt@example.org"_s, refused},
                 {kShopUser, QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        // Fills the whole form again in each round, so the user name set next is the only thing
        // that can be refused.
        enter(page, kShopPassword);
        typeInto(fieldOf(page, u"Benutzername"_s), c.user);
        if (c.error.isEmpty()) {
            EXPECT_EQ(saveAndWait(page), u"Gespeichert: der SMTP-Client wurde erfolgreich gespeichert"_s);
            EXPECT_EQ(fieldOf(page, u"Benutzername"_s)->errorText(), QString());
            const Json stored = parseJson(QString::fromStdString(readStore()["customSMTP"].get<std::string>()));
            EXPECT_EQ(jsonString(stored, "userName"), kShopUser);
        } else {
            QTest::mouseClick(page->findChild<ContainerIconButton *>(u"settingsSave"_s), Qt::LeftButton);
            EXPECT_EQ(fieldOf(page, u"Benutzername"_s)->errorText(), c.error);
            EXPECT_TRUE(readStore()["customSMTP"].is_null()) << "nothing is stored";
            EXPECT_EQ(fieldOf(page, u"Host"_s)->text(), SmtpTestServer::host()) << "the input stays";
        }
    }
}

TEST_F(SmtpPageTest, RemovingTheSettingsLeavesThePageAndClearsTheKey)
{
    // Written to the store before the page is opened, so the page starts with a stored mail
    // server. The JSON goes in as a string, the form in which the other tests read this key.
    writeStore(
        {{"customSMTP",
          dumpJson(CustomSMTP{kShopUser, kShopPassword, u"smtp.example.org"_s, 587, true}.toJson()).toStdString()}});
    QWidget *page = openEntry(u"SMTP-Client"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fieldOf(page, u"Host"_s)->text(), u"smtp.example.org"_s);
    // Turns null by itself when the widget is deleted, so the last check holds whether the page is
    // deleted or just hidden, and a page already gone is not touched.
    QPointer<QWidget> alive(page);
    auto *remove = page->findChild<QWidget *>(u"SMTP-Client löschen"_s);
    ASSERT_NE(remove, nullptr);
    // Visible because a mail server is stored; on an empty page the same button is hidden.
    ASSERT_TRUE(remove->isVisible());
    QTest::mouseClick(remove, Qt::LeftButton);
    // The click merely starts the write, so the store is read again and again until the key is
    // cleared.
    EXPECT_TRUE(waitUntil([&] { return readStore()["customSMTP"].is_null(); }));
    EXPECT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); })) << "the page goes at once";
}

} // namespace
