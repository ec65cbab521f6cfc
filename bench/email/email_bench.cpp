// Sending a job confirmation with its job sheet (a 60 KB PDF) through the loopback SMTP server, next to the
// curl command sending the very same message file over the same kind of connection. Prints the ratio.

#include "mail/customer_mails.h"
#include "mail/smtp_test_server.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace corvalind;
using namespace corvalind::mail;
using namespace Qt::StringLiterals;

namespace {

const QString sender = u"update@corvalind.test"_s;
const QString password = u"sender-geheim"_s;

// A PDF of realistic size whose body does not compress, as a rendered job sheet with a logo.
QByteArray jobSheetPdf()
{
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 61000 >>\nstream\n");
    QRandomGenerator random(42);
    while (pdf.size() < 60 * 1024)
        pdf.append(char(random.bounded(256)));
    pdf.append("\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
    return pdf;
}

struct Fixture
{
    testing::SmtpTestServer server{{{sender, password}}};
    MailSettings settings;
    Job job;
    Customer customer;
    Store store;
    MailAttachment sheet;
    QTemporaryDir folder;
    QString messageFile;
    QString curl = QStandardPaths::findExecutable(u"curl"_s);

    Fixture()
    {
        settings.builtInHost = testing::SmtpTestServer::host();
        settings.builtInPort = server.implicitTlsPort();
        settings.senderAddress = sender;
        settings.senderPassword = password;
        settings.customerFrontendUrl = u"https://kunden.example.com/"_s;
        settings.caFile = server.caFile();
        job.number = u"2024-117"_s;
        job.manufacturer = u"Apple"_s;
        job.modell = u"iPhone 12"_s;
        job.imei = u"356938035643809"_s;
        customer.number = u"10023"_s;
        customer.anrede = u"Frau"_s;
        customer.firstName = u"Erika"_s;
        customer.lastName = u"Mustermann"_s;
        customer.email = u"erika@example.org"_s;
        customer.plz = u"10115"_s;
        store.storeName = u"Werkstatt Müller"_s;
        store.email = u"info@werkstatt.example"_s;
        store.storeNumber = 4711;
        store.emailSignature = u"Viele Grüße<br>Ihr Werkstatt-Team"_s;
        store.jobEmail = u"Sehr verehrte/r {anrede} {nachname},\n\nanbei Ihr Auftrag {auftragsnummer}."_s;
        sheet.data = jobSheetPdf();
        sheet.fileName = u"Auftrag_2024-117.pdf"_s;
        sheet.contentType = u"application/pdf"_s;

        // The reference sends the message exactly as our sender composed it.
        sendOurs();
        const QStringList received = server.receivedFiles();
        messageFile = folder.filePath(u"message.eml"_s);
        QFile::copy(received.last(), messageFile);
    }

    void sendOurs()
    {
        const MailAttachment attachment = sheet;
        const DocumentSource source = [attachment]() -> QCoro::Task<std::optional<MailAttachment>> {
            co_return attachment;
        };
        if (!testing::await(sendJobEmail(settings, store.jobEmail, job, customer, store, std::nullopt, source)))
            throw std::runtime_error("the job confirmation did not leave");
    }

    void sendWithCurl()
    {
        QProcess process;
        process.start(curl,
                      {u"--silent"_s, u"--show-error"_s, u"--url"_s,
                       u"smtps://%1:%2"_s.arg(testing::SmtpTestServer::host()).arg(server.implicitTlsPort()),
                       u"--cacert"_s, server.caFile(), u"--user"_s, sender + u':' + password, u"--mail-from"_s, sender,
                       u"--mail-rcpt"_s, customer.email.value(), u"--upload-file"_s, messageFile});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            throw std::runtime_error("curl failed: " + process.readAllStandardError().toStdString());
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void curlCommand(benchmark::State &state)
{
    for (auto _ : state)
        fixture().sendWithCurl();
}

void jobConfirmation(benchmark::State &state)
{
    for (auto _ : state)
        fixture().sendOurs();

    using Clock = std::chrono::steady_clock;
    const int rounds = 20;
    const auto timed = [&](auto &&run) {
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            run();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
    };
    const double curl = timed([] { fixture().sendWithCurl(); });
    const double ours = timed([] { fixture().sendOurs(); });
    state.counters["curl_ms"] = curl;
    state.counters["ours_ms"] = ours;
    state.counters["ratio"] = ours / curl;
    state.counters["message_kb"] = double(QFile(fixture().messageFile).size()) / 1024.0;
}

} // namespace

BENCHMARK(curlCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(jobConfirmation)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
