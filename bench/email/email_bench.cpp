// Sending a job confirmation with its job sheet (a 60 KB PDF) through the loopback SMTP server, next to a minimal
// SMTP client in this process sending the very same message over the same kind of connection (TLS from the first
// byte, AUTH PLAIN, one connection per message, as our sender opens one). Prints the ratio.

#include "mail/customer_mails.h"
#include "mail/smtp_test_server.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace corvalind;
using namespace corvalind::mail;
using namespace Qt::StringLiterals;

namespace {

const QString kSender = u"update@corvalind.test"_s;
const QString kPassword = u"sender-geheim"_s;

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

// The least an SMTP client does to hand one message over: connect with TLS, greet, log in, name sender and
// recipient, send the data with its dots doubled, end the session. Each step waits for the server's reply code.
class MinimalSmtpClient
{
public:
    MinimalSmtpClient(QString host, quint16 port, const QString &caFile)
        : m_host(std::move(host))
        , m_port(port)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromPath(caFile));
        m_socket.setSslConfiguration(configuration);
    }

    void send(const QString &account, const QString &secret, const QString &from, const QString &to,
              const QByteArray &message)
    {
        m_socket.connectToHostEncrypted(m_host, m_port);
        if (!m_socket.waitForEncrypted(10000))
            throw std::runtime_error("TLS: " + m_socket.errorString().toStdString());
        expect(220);
        command("EHLO localhost", 250);
        const QByteArray credentials = '\0' + account.toUtf8() + '\0' + secret.toUtf8();
        command("AUTH PLAIN " + credentials.toBase64(), 235);
        command("MAIL FROM:<" + from.toUtf8() + '>', 250);
        command("RCPT TO:<" + to.toUtf8() + '>', 250);
        command("DATA", 354);
        m_socket.write(dotStuffed(message));
        command(".", 250);
        command("QUIT", 221);
        m_socket.disconnectFromHost();
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(10000);
    }

private:
    // Lines that start with a dot get a second one, and every line ends in CRLF, as the protocol wants.
    static QByteArray dotStuffed(const QByteArray &message)
    {
        QByteArray out;
        out.reserve(message.size() + message.size() / 50);
        QList<QByteArray> lines = message.split('\n');
        if (message.endsWith('\n'))
            lines.removeLast(); // the end of the last line, not a line of its own
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith('.'))
                out.append('.');
            out.append(line).append("\r\n");
        }
        return out;
    }

    void command(const QByteArray &line, int code)
    {
        m_socket.write(line + "\r\n");
        expect(code);
    }

    // Reads the reply up to its last line ("250 ok" after any "250-…" lines) and checks its code.
    void expect(int code)
    {
        for (;;) {
            while (!m_socket.canReadLine()) {
                if (!m_socket.waitForReadyRead(10000))
                    throw std::runtime_error("no reply from the SMTP server");
            }
            const QByteArray reply = m_socket.readLine();
            if (reply.size() > 3 && reply.at(3) == '-')
                continue;
            if (reply.left(3).toInt() != code)
                throw std::runtime_error("unexpected SMTP reply: " + reply.trimmed().toStdString());
            return;
        }
    }

    QString m_host;
    quint16 m_port;
    QSslSocket m_socket;
};

struct Fixture
{
    testing::SmtpTestServer server{{{kSender, kPassword}}};
    MailSettings settings;
    Job job;
    Customer customer;
    Store store;
    MailAttachment sheet;
    QByteArray message;

    Fixture()
    {
        settings.builtInHost = testing::SmtpTestServer::host();
        settings.builtInPort = server.implicitTlsPort();
        settings.senderAddress = kSender;
        settings.senderPassword = kPassword;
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
        QFile received(server.receivedFiles().last());
        if (!received.open(QIODevice::ReadOnly))
            throw std::runtime_error("the received message cannot be read");
        message = received.readAll();
        // The reference must deliver the same message, or the ratio compares unlike work.
        sendMinimal();
        QFile delivered(server.receivedFiles().last());
        if (!delivered.open(QIODevice::ReadOnly) || delivered.readAll() != message)
            throw std::runtime_error("the minimal client did not deliver the message unchanged");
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

    void sendMinimal()
    {
        MinimalSmtpClient client(testing::SmtpTestServer::host(), server.implicitTlsPort(), server.caFile());
        client.send(kSender, kPassword, kSender, customer.email.value(), message);
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void minimalClient(benchmark::State &state)
{
    for (auto _ : state)
        fixture().sendMinimal();
}

void jobConfirmation(benchmark::State &state)
{
    for (auto _ : state)
        fixture().sendOurs();

    using Clock = std::chrono::steady_clock;
    const int rounds = 20;
    const auto timed = [](auto &&run) {
        const auto start = Clock::now();
        run();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // In turn, so both meet the same load of the machine.
    double minimal = 0;
    double ours = 0;
    for (int i = 0; i < rounds; ++i) {
        minimal += timed([] { fixture().sendMinimal(); });
        ours += timed([] { fixture().sendOurs(); });
    }
    state.counters["minimal_client_ms"] = minimal / rounds;
    state.counters["ours_ms"] = ours / rounds;
    state.counters["ratio"] = ours / minimal;
    state.counters["message_kb"] = double(fixture().message.size()) / 1024.0;
}

} // namespace

BENCHMARK(minimalClient)->Unit(benchmark::kMillisecond);
BENCHMARK(jobConfirmation)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        fixture();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "email_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
