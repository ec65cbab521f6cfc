// Importing 10,000 customers from a CSV file through the record-package function of the local server, as a
// ratio to inserting the same rows into the server's SQLite file directly in one transaction (target: at most
// 3 times), and the wizard's preview of that file on the main thread: reading it, finding its encoding and
// separator, and assigning the columns (target: at most 100 ms).

#include "core/utils/csv_reader.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/file_handling_repository/csv_package.h"
#include "server/storage/sqlite.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace corvalind;
using namespace std::chrono_literals;
using bench::results;
using testing::await;

namespace {

constexpr int kCustomers = 10000;
constexpr int kColumns = 12;

// A customer export as an older tool writes it: Latin-1, semicolons, quoted streets.
QByteArray customerFile()
{
    QString text = QStringLiteral(
        "Kundennummer;Anrede;Titel;Vorname;Nachname;Firma;Straße;PLZ;Stadt;Email;Mobil;Telefon\r\n");
    for (int i = 0; i < kCustomers; ++i)
        text += QStringLiteral(
                    "%1;Frau;;Jürgen;Groß %2;;\"Hauptstraße %2; Hof\";0%3;Dresden;k%2@example.com;0171 %2;\r\n")
                    .arg(i + 100000)
                    .arg(i)
                    .arg(1000 + i % 9000);
    return text.toLatin1();
}

struct Fixture
{
    testing::TestServer server;
    QByteArray file = customerFile();
    CsvTable table;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void directInsert(benchmark::State &state)
{
    Fixture &f = fixture();
    server::SqliteDatabase db(QDir(f.server.dataFolder()).filePath(QStringLiteral("corvalind.sqlite")));
    QString columns;
    QString marks;
    for (int c = 0; c < kColumns; ++c) {
        columns += QStringLiteral("%1c%2 TEXT").arg(c == 0 ? QString() : QStringLiteral(", ")).arg(c);
        marks += c == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_customers (%1)").arg(columns).toStdString());
    const CsvTable table = readCsv(f.file);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        db.transaction([&] {
            const QString insert = QStringLiteral("INSERT INTO bench_customers VALUES (%1)").arg(marks);
            for (const QStringList &row : table.rows) {
                std::vector<server::SqlValue> values(row.cbegin(), row.cend());
                db.prepare(insert).bindAll(values).run();
            }
        });
    }
    results()["direct"] = bench::millisecondsPerIteration(start, state);
}

void importThroughServer(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        const testing::TestShop shop = f.server.createShop(
            QStringLiteral("Import"), QStringLiteral("import@example.com"), QStringLiteral("import-pass"));
        AppwriteFileHandlingRepository files(f.server.ownerScope(shop), {20ms, 100000});
        const CsvTable table = readCsv(f.file);
        state.ResumeTiming();
        const QList<CsvImportAttribute> columns = withColumnsWithin(Customer::csvFields(), table.header.size());
        await(files.uploadCsvFile(QStringLiteral("customers"), columns, table.header, table.rows, false));
    }
    results()["import"] = bench::millisecondsPerIteration(start, state);
}

void preview(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CsvTable table = readCsv(f.file);
        QList<CsvImportAttribute> attributes = withColumnsWithin(Customer::csvFields(), table.header.size());
        benchmark::DoNotOptimize(attributes);
        benchmark::DoNotOptimize(table);
    }
    results()["preview"] = bench::millisecondsPerIteration(start, state);
}

// The server's share: uploading the converted package and having it written, without the counts after it.
void packageThroughServer(benchmark::State &state)
{
    Fixture &f = fixture();
    const CsvTable table = readCsv(f.file);
    const QList<CsvImportAttribute> columns = withColumnsWithin(Customer::csvFields(), table.header.size());
    Json package = Json::object();
    package["customers"] = csvRowsToDocuments({columns, table.header, table.rows, {}, {}});
    for (auto _ : state) {
        state.PauseTiming();
        const testing::TestShop shop = f.server.createShop(QStringLiteral("Paket"), QStringLiteral("paket@example.com"),
                                                           QStringLiteral("paket-pass"));
        AppwriteFileHandlingRepository files(f.server.ownerScope(shop), {20ms, 100000});
        state.ResumeTiming();
        await(files.uploadCvd(package, false));
    }
}

// The client's share of the import: turning the rows into the package's documents and its JSON text.
void conversion(benchmark::State &state)
{
    Fixture &f = fixture();
    const CsvTable table = readCsv(f.file);
    const QList<CsvImportAttribute> columns = withColumnsWithin(Customer::csvFields(), table.header.size());
    for (auto _ : state) {
        const Json documents = csvRowsToDocuments({columns, table.header, table.rows, {}, {}});
        benchmark::DoNotOptimize(dumpJson(documents));
    }
}

// Targets: import / direct <= 3, preview <= 100 ms.
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    state.counters["direct_ms"] = results()["direct"];
    state.counters["import_ms"] = results()["import"];
    state.counters["import_vs_direct"] = results()["import"] / results()["direct"];
    state.counters["preview_ms"] = results()["preview"];
}

} // namespace

BENCHMARK(directInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(importThroughServer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(preview)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(conversion)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(packageThroughServer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
