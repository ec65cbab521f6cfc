// Importing 10,000 customers from a CSV file through the record-package function of the local server, as a
// ratio to inserting the same rows into the server's SQLite file directly in one transaction (target: at most
// 3 times), and the wizard's preview of that file on the main thread: reading it, finding its encoding and
// separator, and assigning the columns (target: at most 100 ms).
//
// The two sides of the ratio do the same work on the same kind of tables:
// - "import": the application's whole import of the file as it was read: converting the rows into a package,
//   uploading it, the function writing it, and polling until the run is done.
// - "direct": raw SQLite (no server code) doing in one transaction what the server's store does for that
//   package: one look-up of the package's ids, then the very rows the server wrote (every column of the
//   document table: its values, folded copies and stamps) inserted with one prepared statement into a copy of
//   the server's document table with its indexes and search index (made from the server's own schema text),
//   the search index's row trigger set aside meanwhile and the search rows written by one statement after
//   them. The rows are read from an import the server did beforehand, so no conversion is part of this side.
// The client's conversion ("conversion") and the server's share ("package": upload and write) are reported
// on their own beside the ratio.

#include "core/utils/csv_reader.h"
#include "core/utils/document_id.h"
#include "corvalind/backend_ids.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/file_handling_repository/csv_package.h"
#include "server/storage/sqlite.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <variant>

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

// The package the application makes of the file: its customers as documents.
Json customerPackage(const QByteArray &file)
{
    const CsvTable table = readCsv(file);
    const QList<CsvImportAttribute> columns = withColumnsWithin(Customer::csvFields(), table.header.size());
    Json package = Json::object();
    package["customers"] = csvRowsToDocuments({columns, table.header, table.rows, {}, {}});
    return package;
}

// A new shop for each run: an import is measured into an empty customer table.
testing::TestShop newShop(const QString &name)
{
    static int shops = 0;
    ++shops;
    return fixture().server.createShop(name, QStringLiteral("laden%1@example.com").arg(shops),
                                       QStringLiteral("laden-pass"));
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One cell of a stored row, as SQLite gave it.
using Cell = std::variant<std::monostate, sqlite3_int64, double, std::string>;

// A raw connection to the server's store file with the settings the server's writer runs.
struct RawConnection
{
    sqlite3 *db = nullptr;

    explicit RawConnection(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        for (const char *setting : server::SqliteDatabase::settings(server::SqliteDatabase::Mode::Writer))
            exec(setting);
    }
    ~RawConnection() { sqlite3_close(db); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    void exec(const std::string &sql) const
    {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql.c_str(), sqlite3_errmsg(db));
    }
    sqlite3_stmt *prepare(const std::string &sql) const
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql.c_str(), sqlite3_errmsg(db));
        return statement;
    }
};

// What the server wrote for one package of customers: its document table's schema text (table, indexes,
// search index, triggers) and every row it inserted, in the column order of an insert.
struct WrittenPackage
{
    std::string table;
    std::vector<std::string> schema;
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};

std::string tableOf(const RawConnection &raw, const QString &databaseId)
{
    sqlite3_stmt *statement = raw.prepare(
        "SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
    const QByteArray database = databaseId.toUtf8();
    sqlite3_bind_text(statement, 1, database.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, backend_ids::collection::kCustomersAndSuppliers, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW)
        qFatal("the import wrote no customers");
    std::string table(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return table;
}

std::vector<std::string> texts(const RawConnection &raw, const std::string &sql, int column)
{
    std::vector<std::string> found;
    sqlite3_stmt *statement = raw.prepare(sql);
    while (sqlite3_step(statement) == SQLITE_ROW)
        found.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
    sqlite3_finalize(statement);
    return found;
}

Cell cellOf(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return std::monostate{};
    default:
        return std::string(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                           std::size_t(sqlite3_column_bytes(statement, column)));
    }
}

WrittenPackage writtenPackage(const QString &storePath, const QString &databaseId)
{
    const RawConnection raw(storePath);
    WrittenPackage written;
    written.table = tableOf(raw, databaseId);
    const std::string name = '\'' + written.table + '\'';
    // The table, its search table (not the search table's own shadow tables), the indexes and the triggers.
    written.schema = texts(raw,
                           "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND (name = " + name + " OR name = '" +
                               written.table +
                               "_search' OR (type IN ('index', 'trigger') AND "
                               "tbl_name = " +
                               name + ")) ORDER BY type = 'trigger', type = 'index', rowid",
                           0);
    for (const std::string &column : texts(raw, "PRAGMA table_info(" + name + ")", 1))
        if (column != "seq") // numbered by SQLite, as in the server's insert
            written.columns.push_back('"' + column + '"');
    std::string select = "SELECT ";
    for (std::size_t c = 0; c < written.columns.size(); ++c)
        select += (c == 0 ? "" : ", ") + written.columns[c];
    sqlite3_stmt *rows = raw.prepare(select + " FROM \"" + written.table + "\" ORDER BY seq");
    while (sqlite3_step(rows) == SQLITE_ROW) {
        std::vector<Cell> row;
        row.reserve(written.columns.size());
        for (int c = 0; c < int(written.columns.size()); ++c)
            row.push_back(cellOf(rows, c));
        written.rows.push_back(std::move(row));
    }
    sqlite3_finalize(rows);
    return written;
}

// The statement that gives every row after a row number its search row at once, made from the row trigger's.
std::string searchFill(const std::string &insertTrigger, const std::string &table)
{
    const std::size_t begin = insertTrigger.find("BEGIN ") + 6;
    std::string fill = insertTrigger.substr(begin, insertTrigger.rfind("; END") - begin);
    const std::string values = "VALUES (new.seq, ";
    fill.replace(fill.find(values), values.size(), "SELECT seq, ");
    fill.pop_back(); // the closing parenthesis of VALUES
    for (std::size_t at = fill.find("new."); at != std::string::npos; at = fill.find("new.", at))
        fill.erase(at, 4);
    return fill + " FROM \"" + table + "\" WHERE seq > ?";
}

std::string idList(const std::vector<std::vector<Cell>> &rows)
{
    std::string list = "[";
    for (const std::vector<Cell> &row : rows)
        list += (list.size() > 1 ? ",\"" : "\"") + std::get<std::string>(row.front()) + '"';
    return list + ']';
}

void run(const RawConnection &raw, sqlite3_stmt *statement)
{
    while (sqlite3_step(statement) == SQLITE_ROW) { }
    if (sqlite3_reset(statement) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(raw.db));
}

// The schema text with the server's table name replaced by the copy's (every name is written in quotes).
std::string renamed(std::string sql, const std::string &from, const std::string &to)
{
    const std::string quotedFrom = '"' + from;
    for (std::size_t at = sql.find(quotedFrom); at != std::string::npos; at = sql.find(quotedFrom, at))
        sql.replace(at, quotedFrom.size(), '"' + to);
    return sql;
}

void bindCell(sqlite3_stmt *statement, int index, const Cell &cell)
{
    if (const auto *number = std::get_if<sqlite3_int64>(&cell))
        sqlite3_bind_int64(statement, index, *number);
    else if (const auto *real = std::get_if<double>(&cell))
        sqlite3_bind_double(statement, index, *real);
    else if (const auto *text = std::get_if<std::string>(&cell))
        sqlite3_bind_text(statement, index, text->data(), int(text->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, index);
}

void directInsert(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString storePath = QDir(f.server.dataFolder()).filePath(QStringLiteral("corvalind.sqlite"));
    const WrittenPackage written = [&] {
        const testing::TestShop shop = newShop(QStringLiteral("Vorlage"));
        AppwriteFileHandlingRepository files(f.server.ownerScope(shop), {20ms, 100000});
        await(files.uploadCvd(customerPackage(f.file), false));
        return writtenPackage(storePath, shop.databaseId);
    }();
    if (written.rows.size() != std::size_t(kCustomers))
        qFatal("the server wrote %zu customers", written.rows.size());
    const RawConnection raw(storePath);
    const std::string copy = "bench_direct";
    std::string insert = "INSERT INTO \"" + copy + "\" (";
    std::string marks;
    for (std::size_t c = 0; c < written.columns.size(); ++c) {
        insert += (c == 0 ? "" : ", ") + written.columns[c];
        marks += c == 0 ? "?" : ", ?";
    }
    insert += ") VALUES (" + marks + ")";
    std::string insertTrigger;
    for (const std::string &sql : written.schema) {
        if (sql.find("_search_insert\"") != std::string::npos)
            insertTrigger = renamed(sql, written.table, copy);
    }
    const std::string ids = idList(written.rows);
    double milliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        raw.exec("DROP TABLE IF EXISTS \"" + copy + "_search\"; DROP TABLE IF EXISTS \"" + copy + "\"");
        for (const std::string &sql : written.schema)
            raw.exec(renamed(sql, written.table, copy));
        sqlite3_stmt *existing = raw.prepare("SELECT id FROM \"" + copy +
                                             "\" WHERE id IN (SELECT value FROM json_each(?))");
        sqlite3_stmt *statement = raw.prepare(insert);
        sqlite3_stmt *fill = raw.prepare(searchFill(insertTrigger, copy));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        raw.exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(existing, 1, ids.data(), int(ids.size()), SQLITE_STATIC);
        run(raw, existing);
        raw.exec("DROP TRIGGER \"" + copy + "_search_insert\"");
        for (const std::vector<Cell> &row : written.rows) {
            for (int c = 0; c < int(row.size()); ++c)
                bindCell(statement, c + 1, row[std::size_t(c)]);
            run(raw, statement);
        }
        raw.exec(insertTrigger);
        sqlite3_bind_int64(fill, 1, 0);
        run(raw, fill);
        raw.exec("COMMIT");
        milliseconds += millisecondsSince(start);
        for (sqlite3_stmt *used : {existing, statement, fill})
            sqlite3_finalize(used);
    }
    results()["direct"] = milliseconds / double(state.iterations());
}

void importThroughServer(benchmark::State &state)
{
    Fixture &f = fixture();
    double milliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const testing::TestShop shop = newShop(QStringLiteral("Import"));
        AppwriteFileHandlingRepository files(f.server.ownerScope(shop), {20ms, 100000});
        const CsvTable table = readCsv(f.file);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const QList<CsvImportAttribute> columns = withColumnsWithin(Customer::csvFields(), table.header.size());
        await(files.uploadCsvFile(QStringLiteral("customers"),
                                  QString::fromLatin1(backend_ids::collection::kCustomersAndSuppliers), columns,
                                  table.header, table.rows, false, newDocumentId()));
        milliseconds += millisecondsSince(start);
    }
    results()["import"] = milliseconds / double(state.iterations());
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
    const Json package = customerPackage(f.file);
    double milliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const testing::TestShop shop = newShop(QStringLiteral("Paket"));
        AppwriteFileHandlingRepository files(f.server.ownerScope(shop), {20ms, 100000});
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        await(files.uploadCvd(package, false));
        milliseconds += millisecondsSince(start);
    }
    results()["package"] = milliseconds / double(state.iterations());
}

// The client's share of the import: turning the rows into the package's documents and its JSON text.
void conversion(benchmark::State &state)
{
    Fixture &f = fixture();
    const CsvTable table = readCsv(f.file);
    const QList<CsvImportAttribute> columns = withColumnsWithin(Customer::csvFields(), table.header.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const Json documents = csvRowsToDocuments({columns, table.header, table.rows, {}, {}});
        benchmark::DoNotOptimize(dumpJson(documents));
    }
    results()["conversion"] = bench::millisecondsPerIteration(start, state);
}

// Targets: import / direct <= 3, preview <= 100 ms. The conversion and the server's share for reference.
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    state.counters["direct_ms"] = results()["direct"];
    state.counters["import_ms"] = results()["import"];
    state.counters["import_vs_direct"] = results()["import"] / results()["direct"];
    state.counters["conversion_ms"] = results()["conversion"];
    state.counters["package_ms"] = results()["package"];
    state.counters["preview_ms"] = results()["preview"];
}

} // namespace

BENCHMARK(directInsert)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(importThroughServer)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(preview)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(conversion)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(packageThroughServer)->Iterations(3)->Unit(benchmark::kMillisecond);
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
