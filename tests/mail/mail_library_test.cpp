// The SMTP transport's library, opened at the first send: not before, with a clear failure when the computer
// lacks it, and never linked into the programs.
//
// The tests of this program run in the order written: the first one needs a process that has not sent yet.

#include "core/logger.h"
#include "mail/curl_library.h"
#include "mail/customer_mails.h"
#include "mail/mail_error.h"
#include "mail/mail_fixture.h"
#include "mail/support_mails.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace corvalind::testing {
namespace {

using namespace mail;
using namespace Qt::StringLiterals;

const QString kMissingLibrary = u"corvalind-keine-mailbibliothek"_s;

bool curlIsMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    return maps.readAll().contains("libcurl");
}

QString logText()
{
    logger().flush();
    QFile log(Logger::filePath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

class MailLibraryTest : public MailTest
{
protected:
    void TearDown() override
    {
        setCurlLibraryName(u"curl"_s);
        MailTest::TearDown();
    }
};

// Each way a shop's mail goes out, as the screens call it.
struct Sender
{
    const char *name;
    std::function<void(const MailSettings &)> send;
};

TEST_F(MailLibraryTest, TheFirstSendOpensTheLibraryAndAMissingOneFailsWithItsOwnSentence)
{
    ASSERT_FALSE(curlIsMapped()) << "libcurl was loaded before any mail was sent";

    const Store shop = store();
    const Customer erika = customer();
    const Job repair = job();
    const QList<Sender> senders = {
        {"test mail",
         [](const MailSettings &s) {
             await(sendTestEmail(s, u"Werkstatt"_s, u"info@werkstatt.example"_s, shopSmtp(false)));
         }},
        {"support request",
         [](const MailSettings &s) {
             await(sendSupportEmail(s, SupportCategory::other, u"k"_s, u"kim@werkstatt.example"_s, u"d"_s));
         }},
        {"job confirmation",
         [&](const MailSettings &s) {
             await(sendJobEmail(s, u"Ihr Auftrag"_s, repair, erika, shop, std::nullopt, DocumentSource()));
         }},
    };

    setCurlLibraryName(kMissingLibrary);
    for (const Sender &sender : senders) {
        SCOPED_TRACE(sender.name);
        try {
            sender.send(settings());
            ADD_FAILURE() << "a send without its library was reported as sent";
        } catch (const MailError &error) {
            EXPECT_EQ(error.failure(), MailFailure::mailLibrary);
            EXPECT_EQ(error.message(),
                      u"Die E-Mail konnte nicht gesendet werden, weil die Mail-Bibliothek dieses Computers (libcurl) "
                      u"fehlt oder nicht geladen werden kann"_s);
            EXPECT_TRUE(error.detail().contains(kMissingLibrary)) << error.detail().toStdString();
        }
    }
    EXPECT_TRUE(s_server->receivedFiles().isEmpty());
    EXPECT_FALSE(curlIsMapped());
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"Die Mail-Bibliothek konnte nicht geladen werden: "_s) && log.contains(kMissingLibrary))
        << log.toStdString();

    // Once the library is there, the next sends open it, several threads at once: a failed opening is not kept.
    setCurlLibraryName(u"curl"_s);
    std::vector<QCoro::Task<void>> sends;
    for (int i = 0; i < 8; ++i)
        sends.push_back(sendTestEmail(settings(), u"Werkstatt"_s, u"info@werkstatt.example"_s, shopSmtp(i % 2 == 0)));
    for (QCoro::Task<void> &send : sends)
        await(std::move(send));
    EXPECT_EQ(s_server->receivedFiles().size(), 8);
    EXPECT_TRUE(curlIsMapped());
}

TEST(CurlLibrary, OpensTheSystemsLibrary)
{
    const CurlFunctions f = openCurl(u"curl"_s, 4);
    EXPECT_STREQ(f.easyStrerror(CURLE_LOGIN_DENIED), "Login denied");
    CURL *handle = f.easyInit();
    EXPECT_NE(handle, nullptr);
    f.easyCleanup(handle);
}

TEST(CurlLibrary, ALibraryThatIsMissingOrNotCurlIsRefusedNamingWhy)
{
    struct Case
    {
        QString name;
        int version;
        QString inDetail;
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath(u"libcurl.so.4"_s);
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("kein ELF") > 0);
    text.close();
    const QList<Case> cases = {
        {kMissingLibrary, 4, kMissingLibrary},
        {notALibrary, 4, notALibrary}, // a damaged file where the library should be
        {u"z"_s, 1, u"curl_global_init fehlt"_s}, // a library that is there, but holds no curl
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + std::to_string(c.version));
        try {
            openCurl(c.name, c.version);
            ADD_FAILURE() << "opened";
        } catch (const MailError &error) {
            EXPECT_EQ(error.failure(), MailFailure::mailLibrary);
            EXPECT_EQ(error.message(), mailFailureText(MailFailure::mailLibrary));
            EXPECT_TRUE(error.detail().contains(c.inDetail)) << error.detail().toStdString();
        }
    }
}

// The programs start without libcurl and what it pulls in; the mail code opens it itself.
TEST(CurlLibrary, NoProgramNeedsTheLibraryAtStart)
{
    for (const QString &program : {QString::fromUtf8(CORVALIND_APP), QCoreApplication::applicationFilePath()}) {
        SCOPED_TRACE(program.toStdString());
        QProcess readelf;
        readelf.start(u"readelf"_s, {u"-d"_s, program});
        ASSERT_TRUE(readelf.waitForFinished(30000));
        ASSERT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
        const QByteArray dynamic = readelf.readAllStandardOutput();
        EXPECT_TRUE(dynamic.contains("(NEEDED)") && dynamic.contains("libQt6Core")) << dynamic.toStdString();
        EXPECT_FALSE(dynamic.contains("libcurl")) << dynamic.toStdString();
    }
}

} // namespace
} // namespace corvalind::testing
