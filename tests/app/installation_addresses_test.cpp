// The documents, links and sign-in that carry the installation's addresses, on the installation.conf that ./run
// writes (the web program's address, no customer front-end, no accounting client id) and on one with none of the
// optional keys: what the installation has is used, what it lacks is left off and named, never guessed.

#include "app/installation.h"
#include "app/pages/settings_page.h"
#include "app/routes/job_documents.h"
#include "appwrite/client.h"
#include "bloc/testing/bloc_recorder.h"
#include "components/container_icon_button.h"
#include "components/document_opener.h"
#include "core/logger.h"
#include "core/utils/app_paths.h"
#include "features/settings/screens/general_settings_entries.h"
#include "features/shell/blocs/partner_bloc.h"
#include "pdf_api/layout/paged_document.h"
#include "pdf_api/pdf_inspection.h"
#include "pdf_api/print_sink.h"
#include "repositories/common/store_scope.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"
#include "support/await_task.h"
#include "support/job_samples.h"
#include "support/recording_launcher.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// ./run's own line that writes installation.conf, run by bash with ./run's default ports and project.
void writeAsRunDoes(const QString &configFolder)
{
    // Reading the script itself, instead of keeping a copy of its line here, means a change to
    // what it writes reaches every test that installs with this helper.
    QFile script(QStringLiteral(CORVALIND_RUN_SCRIPT));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly | QIODevice::Text));
    // A backslash at the end of a line continues a shell command, so those breaks are joined
    // first. Otherwise the split below would see only the first piece of a printf spread over
    // several lines.
    const QString text = QString::fromUtf8(script.readAll()).replace(u"\\\n"_s, u" "_s);
    QString command;
    for (const QString &line : text.split(u'\n')) {
        // The line must start with printf at column zero and name the file right before a closing
        // quote. If several lines match, the last one is run.
        if (line.startsWith(u"printf "_s) && line.contains(u"/installation.conf\""_s))
            command = line;
    }
    ASSERT_FALSE(command.isEmpty()) << "./run writes installation.conf with one printf";
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PORT"_s, u"8080"_s);
    environment.insert(u"WEB_PORT"_s, u"8090"_s);
    environment.insert(u"PROJECT_ID"_s, u"92c4f22ef12009688257"_s);
    environment.insert(u"CONFIG_DIR"_s, configFolder);
    bash.setProcessEnvironment(environment);
    bash.start(u"bash"_s, {u"-c"_s, command});
    // This is false when bash cannot be started as well as when it runs longer than 30 seconds, so
    // the exit code is read only after a real finish.
    ASSERT_TRUE(bash.waitForFinished(30000));
    ASSERT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
}

// Replaces the whole file. The lines passed in must end with a newline, because install() may
// append another key to the same file.
void writeSettings(const QString &configFolder, const QByteArray &lines)
{
    QFile file(QDir(configFolder).filePath(installation_files::kSettings));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines);
}

// Where the labels went instead of the print dialog: the PDF of the printed pages.
class PdfPrinter final : public pdf::PrintSink
{
public:
    // The buffer is borrowed and must outlive the printer. Each print replaces its content, so it
    // holds the last document only.
    explicit PdfPrinter(QByteArray *pdf)
        : m_pdf(pdf)
    { }
    bool print(const pdf::PagedDocument &document) override
    {
        *m_pdf = document.toPdf();
        return true;
    }

private:
    QByteArray *m_pdf;
};

// The first three start from the line ./run executes, two of them with one optional key appended.
// The last has just the endpoint and project, so it lacks the web address too.
enum class Installation { run, runWithCustomerFrontend, runWithAccountingClient, bare };

class InstallationAddressesTest : public ::testing::Test
{
protected:
    // The addresses in use are set outside the fixture and would outlast it. Putting back empty
    // settings keeps one test's installation from reaching the next.
    void TearDown() override { useInstallationAddresses({}); }

    // Reads the installation as the application starts it.
    void install(Installation kind)
    {
        ASSERT_TRUE(m_config.isValid());
        const QString folder = m_config.path();
        if (kind == Installation::bare)
            writeSettings(folder, "ENDPOINT=http://127.0.0.1:8080/v1\nPROJECT_ID=92c4f22ef12009688257\n");
        else
            writeAsRunDoes(folder);
        // Append keeps the keys written just above. It is opened for all four kinds, though only
        // two add a line.
        QFile file(QDir(folder).filePath(installation_files::kSettings));
        ASSERT_TRUE(file.open(QIODevice::Append));
        if (kind == Installation::runWithCustomerFrontend)
            file.write("CUSTOMER_FRONTEND_URL=https://status.werkstatt.example/\n");
        if (kind == Installation::runWithAccountingClient)
            file.write("ACCOUNTING_CLIENT_ID=c0ffee00-1234-4d2a-9e57-0b8a11c2d3e4\n");
        // Closing writes out the buffered line before the settings are read back through a
        // separate file handle.
        file.close();
        // The settings are also kept in the fixture, so a test can change one value and apply them
        // again without rewriting the file.
        m_settings = readInstallationSettings(folder);
        useInstallationAddresses(m_settings);
    }

    QString log() const
    {
        // Buffered messages have to be on disk before the file is read. A log that cannot be
        // opened gives an empty string, which fails the checks that look for a key in it.
        Logger::instance().flush();
        QFile file(Logger::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Makes a delivery note from fixed values and returns the bytes of the PDF. Store 17, job 1001
    // and pin 4711 are what the tests look for in the code and the text. No path or an unreadable
    // file gives an empty array, which the callers assert against first.
    QByteArray deliveryNote()
    {
        Job job = fullJob();
        job.number = u"1001"_s;
        Store store;
        store.storeNumber = 17;
        DeliveryNote note;
        note.target.firm = u"Platinenservice Nord"_s;
        note.target.street = u"Hafenweg 3"_s;
        note.target.plzCity = u"20457 Hamburg"_s;
        note.goal = u"Reparatur"_s;
        MyUser user;
        user.firstName = u"Jana"_s;
        user.lastName = u"Weber"_s;
        const std::optional<QString> path = await(m_documents.deliveryNoteSheet(
            {.deliveryNote = note, .job = job, .pin = u"4711"_s, .freeText = {}, .store = store, .user = user}));
        if (!path)
            return {};
        QFile file(*path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first, so it is set up before the members below and taken down after them.
    ScopedAppPaths m_paths;
    QTemporaryDir m_config;
    InstallationSettings m_settings;
    std::shared_ptr<DocumentOpener> m_opener = std::make_shared<DocumentOpener>(std::make_shared<RecordingLauncher>());
    QByteArray m_printed;
    // The factory ignores the parent widget and hands out a printer that writes into m_printed.
    // That buffer is declared earlier, so it outlives the documents object that holds the factory.
    AppJobDocuments m_documents{m_opener, [this](QWidget *) { return std::make_unique<PdfPrinter>(&m_printed); }};
};

TEST_F(InstallationAddressesTest, RunNamesItsWebProgramAsTheWebApplication)
{
    install(Installation::run);
    EXPECT_EQ(m_settings.webAppUrl, u"http://127.0.0.1:8090"_s);
    EXPECT_EQ(m_settings.customerFrontendUrl, QString());
    EXPECT_EQ(m_settings.accountingClientId, QString());
}

TEST_F(InstallationAddressesTest, TheDeliveryNotesCodeLeadsToTheJobsPageOnTheWebProgram)
{
    install(Installation::run);
    const QByteArray pdf = deliveryNote();
    ASSERT_FALSE(pdf.isEmpty());
    const QList<DecodedCode> codes = decodePage(pdf, 0);
    ASSERT_EQ(codes.size(), 1);
    // The path ends with store number, job number and pin, in that order: 17, 1001, 4711. The
    // printed text is checked only as far as the store number.
    EXPECT_EQ(codes.first().data, u"http://127.0.0.1:8090/frontend/worker/store/17/1001/4711"_s);
    EXPECT_TRUE(pdfText(pdf).contains(u"http://127.0.0.1:8090/frontend/worker/store/17"_s));
}

TEST_F(InstallationAddressesTest, WithoutAWebAddressTheDeliveryNoteNamesThePageWithoutACode)
{
    install(Installation::bare);
    const QByteArray pdf = deliveryNote();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(decodePage(pdf, 0).isEmpty()) << "a code without a host leads nowhere";
    // Collapsing white space lets the sentence match even where the layout breaks it over two
    // lines.
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(u"Seite für Fremdwerkstätten (Werkstatt 17, Auftrag 1001)"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Pin: 4711"_s));
    EXPECT_FALSE(text.contains(u"/frontend/worker"_s));
    EXPECT_TRUE(log().contains(u"WEB_APP_URL"_s));
}

TEST_F(InstallationAddressesTest, ThePickUpTicketPrintsWithAndWithoutACustomerFrontEnd)
{
    struct Case
    {
        Installation installation;
        QStringList ticketCodes; // besides the job's own
    };
    // Both cases install into the same folder, one after the other. Only the second lacks the
    // customer front-end, and it expects the ticket to carry the job's own code alone.
    for (const Case &c : {Case{Installation::runWithCustomerFrontend, {u"https://status.werkstatt.example"_s}},
                          Case{Installation::run, {}}}) {
        SCOPED_TRACE(c.ticketCodes.join(u","_s).toStdString());
        install(c.installation);
        const Job job = fullJob();
        // Emptied so that pages printed in the previous case cannot satisfy this one.
        m_printed.clear();
        await(m_documents.labels({.job = job, .customer = someCustomer(), .store = Store(), .fullSet = true}));
        ASSERT_EQ(pdfPageCount(m_printed), 4) << "three labels and the pick-up ticket";
        QStringList read;
        // Pages count from zero, so index 3 is the fourth page, the ticket behind the three
        // labels.
        for (const DecodedCode &code : decodePage(m_printed, 3, 600))
            read << code.data;
        // Both lists are sorted because the order in which the codes are found on the page does
        // not matter. With a front-end the expected pair is the job's jb- code and the front-end's
        // address.
        QStringList want = QStringList{u"jb-"_s + job.id} + c.ticketCodes;
        read.sort();
        want.sort();
        EXPECT_EQ(read, want);
    }
    EXPECT_TRUE(log().contains(u"CUSTOMER_FRONTEND_URL"_s));
}

TEST_F(InstallationAddressesTest, ConnectingIsRefusedNamingTheMissingSetting)
{
    struct Case
    {
        Installation installation;
        QString missing;
    };
    // The bare installation lacks the web address as well, yet the refusal is expected to name the
    // client id there too.
    for (const Case &c :
         {Case{Installation::run, u"ACCOUNTING_CLIENT_ID"_s}, Case{Installation::bare, u"ACCOUNTING_CLIENT_ID"_s}}) {
        SCOPED_TRACE(c.missing.toStdString());
        install(c.installation);
        // Collects the addresses the repository would open in a browser. The callback holds a
        // reference to it, so it is declared before the repository and the bloc.
        QList<QUrl> opened;
        // Must follow install(), since the partner's client id and web address come from the
        // settings put in use there.
        const PartnerConfiguration accounting = accountingPartner();
        auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(m_settings.client));
        auto bloc = std::make_shared<PartnerBloc>(
            std::make_shared<AppwritePartnerRepository>(scope, QList<PartnerConfiguration>{accounting},
                                                        [&opened](const QUrl &address) { opened << address; }),
            QList<PartnerConfiguration>{accounting});
        // The recorder is attached before the event is added, so the failure state cannot slip by
        // unseen.
        BlocRecorder<PartnerBloc> states(bloc);
        bloc->add(partner::AddRemovePartner{accounting});
        ASSERT_TRUE(states.waitForState([](const PartnerState &s) { return s.status == PartnerStatus::failure; }));
        // Waiting for idle after the failure makes sure the last state is final and that no
        // sign-in page is still about to be opened when the list is checked.
        ASSERT_TRUE(waitForIdle(bloc));
        const std::optional<QString> message = states.last().message;
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->contains(c.missing)) << message->toStdString();
        EXPECT_TRUE(message->contains(u"Die Anmeldung bei Lexware Office kann nicht starten"_s));
        EXPECT_FALSE(states.last().signInPending) << "\"Verbinden\" stays available";
        EXPECT_TRUE(opened.isEmpty()) << "no sign-in page with an empty client id";
        EXPECT_TRUE(log().contains(c.missing));
        bloc->close();
    }
}

TEST_F(InstallationAddressesTest, ConnectingWithAClientIdButNoWebAddressNamesTheWebAddress)
{
    install(Installation::bare);
    // Only the client id is added to the bare settings, so the web address is the one thing still
    // missing. The change takes effect with the next call, and the partner is built after it.
    m_settings.accountingClientId = u"c0ffee00-1234-4d2a-9e57-0b8a11c2d3e4"_s;
    useInstallationAddresses(m_settings);
    const PartnerConfiguration accounting = accountingPartner();
    EXPECT_EQ(accounting.clientId, m_settings.accountingClientId);
    EXPECT_TRUE(accounting.signInBlocked.contains(u"WEB_APP_URL"_s)) << accounting.signInBlocked.toStdString();

    // With both values present the same function returns a partner whose blocking text is empty,
    // which shows that the text above came from the missing address.
    install(Installation::runWithAccountingClient);
    const PartnerConfiguration ready = accountingPartner();
    EXPECT_EQ(ready.clientId, u"c0ffee00-1234-4d2a-9e57-0b8a11c2d3e4"_s);
    EXPECT_EQ(ready.appWebAddress, u"http://127.0.0.1:8090"_s) << "the sign-in returns to the web program";
    EXPECT_TRUE(ready.signInBlocked.isEmpty());
}

TEST_F(InstallationAddressesTest, TheKioskLinkLeadsToTheWebProgram)
{
    install(Installation::run);
    SettingsPageInputs inputs = generalSettingsPageInputs({}, {});
    // This id is the last segment of the expected link.
    inputs.store.id = u"store-lindenhof"_s;
    const QList<GeneralSettingsEntry> entries = generalSettingsEntries();
    const auto kiosk = std::find_if(entries.cbegin(), entries.cend(),
                                    [](const GeneralSettingsEntry &e) { return e.text == u"Kioskmodus"_s; });
    ASSERT_NE(kiosk, entries.cend());
    // The opened page is owned here and is deleted at the end of the test.
    std::unique_ptr<QWidget> page(kiosk->open(inputs));
    page->resize(900, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    auto *copy = page->findChild<ContainerIconButton *>(u"copyKioskLink"_s);
    ASSERT_NE(copy, nullptr);
    // Cleared first, so a link left on the clipboard from before cannot pass for the one this
    // click copies.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"http://127.0.0.1:8090/frontend/kiosk/store/store-lindenhof"_s);
}

} // namespace
} // namespace corvalind::testing
