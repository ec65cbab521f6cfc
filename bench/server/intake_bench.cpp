// The kiosk's intake call, the way the kiosk waits for it: KioskJobs::createExternalJob, the application's own
// client sending a new job for a new customer with its signature, against the server executable in a process of
// its own, on a shop of 10,000 jobs and 5,000 customers. The reference is the minimal server (bench/server, a
// process of its own too) answering the same call with the same answer after running the very statements the
// server ran for one intake (captured from a backend in this process, values written in, its own transactions
// among them) and storing the signature as a file the way the server stores its files; its rows are taken out
// again between calls, outside the time. Each server has a copy of the same store of its own, so neither waits
// for the other's writes. Both are called by the same client in the same round, in turns.
//
// IntakeCall prints intake_vs_minimal (median and 90th percentile of the rounds' ratios; target at most 1.5) with
// both sides' times and the load average. IntakeExchange sends the same call as bytes in one write on a plain
// socket to each server (exchange_vs_minimal): it leaves the application's client out of both sides, with the
// wait of a request whose body follows its head in a later segment for the server's delayed acknowledgement.
//
// CORVALIND_BENCH_JOBS overrides the job count for a quick look.

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "core/utils/document_id.h"
#include "corvalind/backend_ids.h"
#include "job_documents.h"
#include "load_client.h"
#include "repositories/common/store_scope.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/job_repository/kiosk_jobs.h"
#include "server/server_app.h"
#include "server/services/provisioning.h"
#include "statement_capture.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/filled_png.h"
#include "support/server_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

const int kJobCount = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 10000;
constexpr int kCustomerCount = 5000;
constexpr int kRounds = 100;
constexpr int kWarmUpRounds = 5;
constexpr const char *kEmail = "bench@example.com";
constexpr const char *kPassword = "bench-pass";

using bench::guarded;
using bench::median;
using bench::percentile;

double millisecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A signature as the kiosk's field exports it: a few strokes on a white field of the field's size.
QByteArray signaturePng()
{
    QImage image(700, 250, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath strokes(QPointF(40, 180));
    strokes.cubicTo(120, 40, 160, 230, 240, 120);
    strokes.cubicTo(300, 40, 330, 200, 400, 150);
    strokes.moveTo(420, 190);
    strokes.cubicTo(480, 60, 560, 220, 650, 90);
    painter.drawPath(strokes);
    painter.end();
    return testing::pngOf(image);
}

// One intake as the kiosk's state holder makes it: a new job and retry secret, a device and two faults chosen,
// the customer's typed data for a new customer, the signature.
KioskIntake newIntake(const QByteArray &signature)
{
    KioskIntake intake;
    intake.jobId = newDocumentId();
    intake.retryKey = newSecret();
    intake.device.group = u"Smartphone"_s;
    intake.device.manufacturer = u"Nordfon"_s;
    intake.device.modell = u"N7 Pro"_s;
    intake.device.id = u"65a0c3f1d2e4b5a69780"_s;
    for (const QString &name : {u"Display defekt"_s, u"Akku schwach"_s}) {
        Error fault;
        fault.name = name;
        fault.id = newDocumentId();
        intake.faults.append(fault);
    }
    intake.signaturePng = signature;
    intake.texts = KioskTexts{.errorNotes = u"Display gesprungen, Touch reagiert unten nicht"_s,
                              .imei = u"356938035643809"_s,
                              .repairCost = u"150"_s,
                              .code = u"1397"_s,
                              .additions = u"Hülle, Ladekabel"_s,
                              .reference = {},
                              .notes = u"Bitte vor der Reparatur anrufen"_s,
                              .anrede = u"Frau"_s,
                              .firstName = u"Jördis"_s,
                              .lastName = u"Brandt"_s,
                              .street = u"Am Mühlgraben 12"_s,
                              .plz = u"04177"_s,
                              .city = u"Leipzig"_s,
                              .telephone = u"0341 123456"_s,
                              .email = u"j.brandt@example.com"_s};
    return intake;
}

Json customerDocument(int i, const QString &storeId)
{
    Customer customer;
    customer.number = QString::number(10000 + i);
    customer.firstName = u"Kim"_s;
    customer.lastName = u"Kunde %1"_s.arg(i);
    customer.street = u"Hauptstraße %1"_s.arg(i % 200);
    customer.plz = u"04109"_s;
    customer.city = u"Leipzig"_s;
    customer.email = u"k%1@example.com"_s.arg(i);
    customer.category = u"Kunde"_s;
    return CustomerEntity::toJson(customer, storeId);
}

// Copies the files of the folder `from` and of its subfolders into the new folder `to`.
void copyFolder(const QString &from, const QString &to)
{
    const QDir source(from);
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = to + u'/' + source.relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            throw std::runtime_error("cannot copy " + file.toStdString());
    }
}

// The shop's store, the two server programs and a client of each, made once for all benchmarks.
class Bench
{
public:
    Bench()
    {
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        const bench::CapturedExchange captured = seedAndCapture();
        m_statements = qsizetype(captured.statements.size());
        Json statements = Json::array();
        for (const std::string &sql : captured.statements)
            statements.push_back(sql);
        const QString statementsFile = m_folder.filePath(u"minimal-intake.json"_s);
        const QString answerFile = m_folder.filePath(u"minimal-answer.json"_s);
        bench::writeFile(statementsFile, dumpJson(statements));
        bench::writeFile(answerFile, captured.body);
        m_server = std::make_unique<testing::ServerProcess>(
            QStringLiteral(CORVALIND_SERVER_EXE), QStringList{u"--data"_s, serverFolder(), u"--port"_s, u"0"_s},
            QProcess::ForwardedErrorChannel);
        m_minimal = std::make_unique<testing::ServerProcess>(
            QStringLiteral(CORVALIND_MINIMAL_SERVER_EXE),
            QStringList{u"--intake"_s, minimalFolder() + u"/corvalind.sqlite"_s, statementsFile, answerFile},
            QProcess::ForwardedErrorChannel);
        m_serverScope = signedInScope(m_server->port());
        // The same client and credential towards the minimal server, which looks at neither.
        auto minimalClient = std::make_shared<appwrite::Client>(clientSettings(m_minimal->port()));
        minimalClient->setSession(m_serverScope->client().session());
        m_minimalScope = std::make_shared<StoreScope>(minimalClient, m_shop.databaseId, m_shop.storeId);
        m_headers = bench::sessionHeaders(m_serverScope->client().session().toUtf8());
    }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    qsizetype statements() const { return m_statements; }
    qsizetype signatureBytes() const { return m_signature.size(); }
    quint16 serverPort() const { return m_server->port(); }
    quint16 minimalPort() const { return m_minimal->port(); }

    // The round's intake, new: the next customer at the kiosk.
    void nextIntake() { m_intake = newIntake(m_signature); }
    // The kiosk's call of the round's intake to the server; throws unless the server took the job in under its id.
    void serverIntake() const
    {
        const auto [customer, job] = testing::await(KioskJobs(m_serverScope).createExternalJob(m_intake));
        if (job.id != m_intake.jobId || job.number.isEmpty() || customer.lastName != m_intake.texts.lastName)
            throw std::runtime_error("the server did not take the job in");
    }
    // The kiosk's call of the round's intake to the minimal server.
    void minimalIntake() const
    {
        benchmark::DoNotOptimize(testing::await(KioskJobs(m_minimalScope).createExternalJob(m_intake)));
    }
    // The bytes of the call of the round's intake, as the application's client sends them.
    QByteArray intakeRequest() const
    {
        const Json body = KioskJobs(m_serverScope).intakeBody(m_intake);
        const Json call{{"body", dumpJsonString(body).toStdString()}, {"async", false}};
        return bench::postRequest(QByteArray("/v1/functions/") + backend_ids::function::kBackOffice + "/executions",
                                  m_headers, dumpJson(call));
    }
    // Takes the minimal server's rows of its last call out again.
    void resetMinimal() const
    {
        if (bench::HttpConnection(m_minimal->port()).exchange(bench::postRequest("/reset", {}, {})) != 204)
            throw std::runtime_error("the minimal server could not take its rows out");
    }

private:
    static appwrite::ClientSettings clientSettings(quint16 port)
    {
        appwrite::ClientSettings settings;
        settings.endpoint = u"http://127.0.0.1:%1/v1"_s.arg(port);
        settings.projectId = QString::fromLatin1(bench::kProject);
        return settings;
    }

    std::shared_ptr<StoreScope> signedInScope(quint16 port) const
    {
        auto client = std::make_shared<appwrite::Client>(clientSettings(port));
        testing::await(appwrite::Account(*client).createEmailPasswordSession(QString::fromLatin1(kEmail),
                                                                             QString::fromLatin1(kPassword)));
        return std::make_shared<StoreScope>(std::move(client), m_shop.databaseId, m_shop.storeId);
    }

    QString serverFolder() const { return m_folder.filePath(u"server"_s); }
    QString captureFolder() const { return m_folder.filePath(u"capture"_s); }
    QString minimalFolder() const { return m_folder.filePath(u"minimal"_s); }

    // The request of the round's intake to a backend in this process listening on `port`, signed in anew.
    QByteArray signedInRequest(quint16 port)
    {
        QByteArray session;
        bench::besideTheBackend([&] { session = bench::sessionOf(port, bench::kProject, kEmail, kPassword); });
        m_headers = bench::sessionHeaders(session);
        return intakeRequest();
    }

    // An intake to a backend in this process listening on `port`; its answer and the statements it ran.
    bench::CapturedExchange takeIn(quint16 port)
    {
        nextIntake();
        bench::CapturedExchange captured = bench::captureExchange(port, signedInRequest(port),
                                                                  [](const std::string &) { return true; });
        if (captured.status != 201 || !captured.body.contains("newJob"))
            throw std::runtime_error("an intake failed with " + std::to_string(captured.status) + ": " +
                                     captured.body.left(300).toStdString());
        return captured;
    }

    // Seeds the shop with a backend in this process and takes one intake in to warm it. Its store is then
    // copied twice: the minimal server's own, and one a second backend takes the intake to capture in, so that
    // neither the server's store nor the minimal server's holds the captured rows. The backends are gone when this
    // returns, so each server program has its store to itself.
    bench::CapturedExchange seedAndCapture()
    {
        {
            server::CorvalindServer backend(serverFolder());
            m_shop = backend.provisioning().createShop(u"Bench"_s, QString::fromLatin1(kEmail),
                                                       QString::fromLatin1(kPassword));
            seed(backend);
            // Any scope names the store for the body; the calls go through the plain client.
            m_serverScope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(clientSettings(0)),
                                                         m_shop.databaseId, m_shop.storeId);
            takeIn(backend.listen());
        }
        copyFolder(serverFolder(), captureFolder());
        copyFolder(serverFolder(), minimalFolder());
        server::CorvalindServer backend(captureFolder());
        return takeIn(backend.listen());
    }

    void seed(server::CorvalindServer &backend) const
    {
        auto &store = backend.documents();
        const auto database = *store.database(m_shop.databaseId.toStdString());
        const server::Collection &jobs = *store.collection(database, bench::kJobsCollection);
        const server::Collection &customers = *store.collection(database,
                                                                backend_ids::collection::kCustomersAndSuppliers);
        backend.database().transaction([&] {
            for (int i = 0; i < kJobCount; ++i)
                store.create(database, jobs, server::DocumentStore::uniqueId(), bench::fullJob(jobs, i), Json::array());
            for (int i = 0; i < kCustomerCount; ++i)
                store.create(database, customers, server::DocumentStore::uniqueId(),
                             customerDocument(i, m_shop.storeId), Json::array());
        });
    }

    QTemporaryDir m_folder;
    server::ShopInfo m_shop;
    QByteArray m_signature = signaturePng();
    KioskIntake m_intake;
    QByteArray m_headers;
    qsizetype m_statements = 0;
    std::unique_ptr<testing::ServerProcess> m_server;
    std::unique_ptr<testing::ServerProcess> m_minimal;
    std::shared_ptr<StoreScope> m_serverScope;
    std::shared_ptr<StoreScope> m_minimalScope;
};

// Made by main() before the benchmarks run.
std::unique_ptr<Bench> &theBench()
{
    static std::unique_ptr<Bench> made;
    return made;
}

// The server's and the minimal server's call once per round, in turns, after a few rounds to warm both; `prepare`
// makes the round's call before the time starts, and the minimal server's rows go again after each of its calls,
// outside the time. Prints the figures with the ratio as `name`.
void interleaved(benchmark::State &state, const std::string &name, const std::function<void()> &prepare,
                 const std::function<void()> &server, const std::function<void()> &minimal)
{
    Bench &b = *theBench();
    for (int i = 0; i < kWarmUpRounds; ++i) {
        prepare();
        server();
        minimal();
        b.resetMinimal();
    }
    std::vector<double> serverMs;
    std::vector<double> minimalMs;
    std::vector<double> ratios;
    for (auto _ : state) {
        prepare();
        const bool minimalFirst = serverMs.size() % 2 == 1;
        const double minimalFirstMs = minimalFirst ? millisecondsOf(minimal) : 0;
        if (minimalFirst)
            b.resetMinimal();
        serverMs.push_back(millisecondsOf(server));
        minimalMs.push_back(minimalFirst ? minimalFirstMs : millisecondsOf(minimal));
        if (!minimalFirst)
            b.resetMinimal();
        ratios.push_back(serverMs.back() / minimalMs.back());
    }
    state.counters["server_ms"] = median(serverMs);
    state.counters["server_p90_ms"] = percentile(serverMs, 0.9);
    state.counters["minimal_ms"] = median(minimalMs);
    state.counters["minimal_p90_ms"] = percentile(minimalMs, 0.9);
    state.counters[name] = median(ratios);
    state.counters[name + "_p90"] = percentile(ratios, 0.9);
    state.counters["statements"] = double(b.statements());
    state.counters["signature_kb"] = double(b.signatureBytes()) / 1024;
    state.counters["load_average"] = bench::loadAverage();
}

// Target: intake_vs_minimal <= 1.5.
void intakeCall(benchmark::State &state)
{
    guarded(state, [&] {
        Bench &b = *theBench();
        interleaved(
            state, "intake_vs_minimal", [&] { b.nextIntake(); }, [&] { b.serverIntake(); }, [&] { b.minimalIntake(); });
    });
}

// Throws unless the exchange answered 201.
void exchange(bench::HttpConnection &connection, const QByteArray &request)
{
    const int status = connection.exchange(request);
    if (status != 201)
        throw std::runtime_error("an intake failed with " + std::to_string(status));
}

void intakeExchange(benchmark::State &state)
{
    guarded(state, [&] {
        Bench &b = *theBench();
        bench::HttpConnection server(b.serverPort());
        bench::HttpConnection minimal(b.minimalPort());
        QByteArray request;
        interleaved(
            state, "exchange_vs_minimal",
            [&] {
                b.nextIntake();
                request = b.intakeRequest();
            },
            [&] { exchange(server, request); }, [&] { exchange(minimal, request); });
    });
}

} // namespace

BENCHMARK(intakeCall)->Name("IntakeCall")->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(intakeExchange)->Name("IntakeExchange")->Iterations(kRounds)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", u"offscreen"_s).toUtf8());
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        theBench() = std::make_unique<Bench>();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "server_intake_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theBench().reset();
    return 0;
}
