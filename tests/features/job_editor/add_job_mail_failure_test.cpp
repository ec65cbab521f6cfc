// The customer's notification from the editor against a real SMTP server: every cause a mail fails for reaches
// the editor's state as a German sentence naming it, with the technical detail in the log only.

#include "add_job_fixture.h"

#include "bloc/bloc_support.h"
#include "mail/curl_library.h"
#include "mail/mail_job_notifier.h"
#include "mail/shop_relay_stand_in.h"
#include "mail/smtp_test_server.h"

#include <QTcpServer>

#include <functional>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// For each cause a freshly opened editor sends one notification through a real MailJobNotifier to
// a local SmtpTestServer, and the test compares the editor's state, the log and the server's
// received mails. The cases share one path and differ only in what they change in their Setup. One
// server, held in s_smtp, serves the whole suite, so its mails and the log are cleared before each
// send. The sender account belongs to the built-in mail settings, the shop account to a store with
// its own SMTP server.
const QString kSender = u"update@corvalind.test"_s;
const QString kSenderPassword = u"sender-geheim"_s;
const QString kShopUser = u"werkstatt@example.com"_s;
const QString kShopPassword = u"shop-geheim"_s;

// The list lives in a function so that the logger set in SetUp and the test body reach the same
// one, built on first use.
QStringList &logged()
{
    static QStringList entries;
    return entries;
}

// A loopback port nobody listens on: taken from the system, then given back.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    // Has to be read before close, since a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class AddJobMailFailureTest : public AddJobTest
{
protected:
    static void SetUpTestSuite()
    {
        AddJobTest::SetUpTestSuite();
        // These two logins are the accounts the server is given, so the shop user with the
        // password "falsch" is turned away.
        s_smtp = std::make_unique<SmtpTestServer>(
            QList<SmtpTestServer::Account>{{kSender, kSenderPassword}, {kShopUser, kShopPassword}});
    }
    static void TearDownTestSuite()
    {
        s_smtp.reset();
        AddJobTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        AddJobTest::SetUp();
        s_smtp->clear();
        logged().clear();
        // Set after the base fixture's own setup and removed in TearDown before the base is torn
        // down, so the list gathers what is logged while the test runs.
        setBlocErrorLogger([](const QString &entry) { logged() << entry; });
    }
    void TearDown() override
    {
        setBlocErrorLogger(nullptr);
        AddJobTest::TearDown();
    }

    // Built anew on each call, so a case can change its copy without touching the next. It reads
    // s_smtp and therefore works only between suite setup and teardown. The CA file is the test
    // server's own, which lets the certificate check pass unless a case swaps it.
    static mail::MailSettings settings()
    {
        mail::MailSettings s;
        s.builtInHost = SmtpTestServer::host();
        s.builtInPort = s_smtp->implicitTlsPort();
        s.senderAddress = kSender;
        s.senderPassword = kSenderPassword;
        s.customerFrontendUrl = u"https://kunden.example.com/"_s;
        s.caFile = s_smtp->caFile();
        s.connectTimeout = std::chrono::milliseconds(5000);
        s.totalTimeout = std::chrono::milliseconds(30000);
        return withShopRelayStandIn(s);
    }
    // User and host are fixed; a case picks the port, the encryption mode and, if needed, another
    // password. With ssl false encryption is still demanded: the plain port ends in the error
    // about a missing encrypted connection.
    static CustomSMTP shopServer(quint16 port, bool ssl, const QString &password = kShopPassword)
    {
        return CustomSMTP{kShopUser, password, SmtpTestServer::host(), port, ssl};
    }

    static inline std::unique_ptr<SmtpTestServer> s_smtp;
};

TEST_F(AddJobMailFailureTest, EachCauseIsNamedOnTheEditorAndTheDetailIsLogged)
{
    struct Setup
    {
        mail::MailSettings settings;
        Store store;
        Customer customer;
        QString mailLibrary = u"curl"_s;
    };
    struct Case
    {
        const char *what;
        std::function<void(Setup &)> arrange;
        QString cause; // none: the mail leaves
    };
    // Taken once, ahead of the table, because the unreachable case captures it by reference and
    // runs inside the loop.
    const quint16 nobody = closedPort();
    const Case cases[] = {
        {"delivered", [](Setup &) {}, QString()},
        {"server unreachable", [&](Setup &s) { s.store.customSMTP = shopServer(nobody, true); },
         u"Der Mailserver ist nicht erreichbar"_s},
        {"login refused", [](Setup &s) { s.store.customSMTP = shopServer(s_smtp->starttlsPort(), false, u"falsch"_s); },
         u"Die Anmeldung am Mailserver ist fehlgeschlagen. Benutzername oder Passwort ist falsch"_s},
        {"no encryption offered", [](Setup &s) { s.store.customSMTP = shopServer(s_smtp->plainPort(), false); },
         u"Mit dem Mailserver konnte keine verschlüsselte Verbindung aufgebaut werden"_s},
        {"certificate not trusted", [](Setup &s) { s.settings.caFile = s_smtp->foreignCaFile(); },
         u"Das Zertifikat des Mailservers ist nicht vertrauenswürdig"_s},
        {"recipient refused", [](Setup &s) { s.customer.email = u"abgelehnt@example.org"_s; },
         u"Der Mailserver hat den Empfänger abgelehnt"_s},
        {"no address", [](Setup &s) { s.customer.email = QString(); },
         u"Für den Kunden ist keine E-Mail-Adresse hinterlegt"_s},
        {"mail library missing", [](Setup &s) { s.mailLibrary = u"corvalind-keine-mailbibliothek"_s; },
         u"Die E-Mail konnte nicht gesendet werden, weil die Mail-Bibliothek dieses Computers (libcurl) fehlt oder "
         u"nicht geladen werden kann"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies of settings, store and customer keep one case's change out of the next.
        Setup setup{settings(), store, customer};
        c.arrange(setup);
        // The library name is global, so each pass sets it, even to the usual curl, and the end of
        // the test puts curl back.
        mail::setCurlLibraryName(setup.mailLibrary);
        // In place before openStored makes the editor. The lambda holds its own copy of the
        // settings.
        editorNotifier = std::make_shared<mail::MailJobNotifier>([s = setup.settings] { return s; },
                                                                 mail::JobMailDocuments{});
        const Job stored = storeJob(draftJob());
        patchJob(stored.id, Json{{"statusID", inRepair.id.toStdString()}});
        auto editor = openStored(stored);
        add_job::ChangeData change;
        // The customer is changed in the editor only, not in the stored job, so the refused or
        // empty address has to be taken from the editor's state.
        change.customer = Clearable<Customer>(std::in_place, setup.customer);
        editor->add(change);
        const qsizetype entries = editor->state().jobHistorie.size();
        // SetUp clears only once per test while this loop sends in several cases; without clearing
        // here, the delivered mail would still be there when a failing case expects none.
        s_smtp->clear();
        logged().clear();

        editor->add(add_job::NotifyCustomer{.store = setup.store, .workerName = user.lastName});
        // The delivered case proves that the unchanged Setup works, so each later failure comes
        // from that case's own change.
        if (c.cause.isEmpty()) {
            ASSERT_TRUE(reaches(editor, AddJobStatus::emailSuccess, 30000));
            EXPECT_EQ(s_smtp->received().size(), 1);
            continue;
        }
        ASSERT_TRUE(reaches(editor, AddJobStatus::error, 30000));
        EXPECT_EQ(editor->state().message, u"Fehler beim Versenden der Benachrichtigung: "_s + c.cause);
        EXPECT_TRUE(editor->state().messageOverride) << "shown as it stands";
        EXPECT_TRUE(s_smtp->received().isEmpty());
        EXPECT_EQ(editor->state().jobHistorie.size(), entries) << "no entry for a mail that did not leave";
        if (!setup.customer.email->isEmpty()) {
            // The log has the server's side of it, which the clerk does not need to read.
            ASSERT_EQ(logged().size(), 1);
            // The opening bracket after the cause is where the technical detail starts. The
            // editor's message is compared for equality above, so the same detail must not appear
            // there.
            EXPECT_TRUE(logged().first().contains(c.cause + u" ("_s)) << logged().first().toStdString();
        }
    }
    mail::setCurlLibraryName(u"curl"_s);
}

} // namespace
} // namespace corvalind::testing
