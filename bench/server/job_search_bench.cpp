// One page of 25 jobs out of 100,000 with a two-word search over the job search keys and an order, through
// the HTTP API of the local backend, next to the same query run directly on SQLite. Prints the ratio.

#include "corvalind/backend_ids.h"
#include "server/server_app.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace corvalind;

namespace {

constexpr int jobCount = 100000;
constexpr const char *jobsCollection = backend_ids::collection::kJobs;
// Both the HTTP query and the hand-written SQL are built from these keys and words, so a change
// here keeps the two sides comparable.
const std::vector<std::string> searchKeys{"number", "modell", "storage", "customer", "status", "imei"};
// Written in lower case because rawPage() compares them with instr(), which is case-sensitive,
// against the folded columns. Job 32 matches both: its model is iPhone SE (32 / 3 = 10, 10 % 7 =
// 3) and its customer Müller (32 % 8 = 0). That holds for 6 of every 168 jobs, about 3,570 in all.
const std::vector<std::string> words{"iphone", "müller"};

// One server, shop and session shared by both benchmarks. Members are destroyed in reverse order,
// so the network manager goes before the server it talks to.
struct Fixture
{
    testing::TestServer server;
    testing::TestShop shop;
    QString session;
    QNetworkAccessManager network;
    QString url;

    // The order matters: seeding needs the shop's database id, and page() needs the session and
    // the finished url, which is built once so that its making stays out of the timings.
    Fixture()
    {
        shop = server.createShop(QStringLiteral("Bench"), QStringLiteral("bench@example.com"),
                                 QStringLiteral("bench-pass"));
        seed();
        session = signIn();
        // The query string is appended after arg() has run, because arg() would take the %5 in its
        // %5B for a place marker.
        url = server.endpoint() +
            QStringLiteral("/databases/%1/collections/%2/documents")
                .arg(shop.databaseId, QLatin1String(jobsCollection)) +
            queryString();
    }

    void seed()
    {
        static const char *models[] = {"iPhone 12",     "Galaxy S21", "Pixel 7", "iPhone SE",
                                       "Redmi Note 11", "Moto G",     "iPad Air"};
        static const char *names[] = {"Müller", "Schmidt", "Schneider", "Fischer",
                                      "Weber",  "Meyer",   "Wagner",    "Becker"};
        static const char *statuses[] = {"Angenommen", "In Reparatur", "Abholbereit"};
        auto &backend = server.backend();
        const auto database = *backend.documents().database(shop.databaseId.toStdString());
        const auto &collection = *backend.documents().collection(database, jobsCollection);
        // One transaction around all rows, since SQLite would otherwise commit each of the 100,000
        // inserts by itself, which is far slower.
        backend.database().transaction([&] {
            for (int i = 0; i < jobCount; ++i) {
                // Stored below as JSON text, so the search for a last name is a substring match
                // inside that text.
                const Json customer{
                    {"firstName", "Kim"}, {"lastName", names[i % 8]}, {"$id", "c" + std::to_string(i % 5000)}};
                const Json data{{"number", std::to_string(120000 + i)},
                                {"modell", models[(i / 3) % 7]},
                                {"storage", "Fach " + std::to_string(i % 40)},
                                {"customer", dumpJson(customer).toStdString()},
                                {"status", statuses[i % 3]},
                                {"imei", std::to_string(350000000000000LL + i * 7919LL)},
                                {"archived", i % 4 == 0}};
                backend.documents().create(database, collection, server::DocumentStore::uniqueId(), data,
                                           Json::array());
            }
        });
    }

    QString signIn()
    {
        // The email and password have to be those the constructor created the shop with. The
        // session is taken from the X-Fallback-Cookies header, a JSON object with the session
        // under a key that ends in the project id.
        QNetworkRequest request(QUrl(server.endpoint() + QStringLiteral("/account/sessions/email")));
        request.setRawHeader("X-Appwrite-Project", backend_ids::kProject);
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply = network.post(request, R"({"email":"bench@example.com","password":"bench-pass"})");
        // waitFor() runs an event loop until the reply has finished. The reply is a parameter, not
        // a capture, so the coroutine keeps its own copy of the pointer.
        QCoro::waitFor([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply));
        // The reply can still be read below, as deleteLater() leaves the deletion to the event
        // loop.
        reply->deleteLater();
        return QString::fromStdString(
            parseJson(reply->rawHeader("X-Fallback-Cookies"))["a_session_" + std::string(backend_ids::kProject)]
                .get<std::string>());
    }

    static QString queryString()
    {
        // An and of ors: each word has to occur in at least one key, but the words may be found in
        // different keys, here modell and customer. Two words over six keys make twelve contains
        // queries.
        Json terms = Json::array();
        for (const auto &word : words) {
            Json alternatives = Json::array();
            for (const auto &key : searchKeys)
                alternatives.push_back(Json{{"method", "contains"}, {"attribute", key}, {"values", {word}}});
            terms.push_back(Json{{"method", "or"}, {"values", alternatives}});
        }
        const std::vector<Json> queries{
            Json{{"method", "limit"}, {"values", {25}}}, Json{{"method", "offset"}, {"values", {0}}},
            Json{{"method", "orderDesc"}, {"attribute", "number"}}, Json{{"method", "and"}, {"values", terms}}};
        QStringList items;
        // arg() fills the lowest-numbered marker first, so the two calls replace %1 and %2 and
        // leave the %5 of %5B and %5D alone. A third arg() would overwrite those.
        for (std::size_t i = 0; i < queries.size(); ++i)
            items.append(QStringLiteral("queries%5B%1%5D=%2")
                             .arg(i)
                             .arg(QString::fromLatin1(dumpJson(queries[i]).toPercentEncoding())));
        return u'?' + items.join(u'&');
    }

    // Returns the body unparsed, so the timings cover the request and its transfer but no JSON
    // parsing on the client's side.
    QByteArray page()
    {
        QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
        request.setRawHeader("X-Appwrite-Project", backend_ids::kProject);
        request.setRawHeader("X-Appwrite-Session", session.toUtf8());
        QNetworkReply *reply = network.get(request);
        QCoro::waitFor([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply));
        reply->deleteLater();
        return reply->readAll();
    }

    // The same search written by hand against the table: folded columns, count plus one ordered page.
    qint64 rawPage()
    {
        auto &db = server.backend().database();
        // The table's name is looked up on every call and is therefore part of the measured time.
        auto table = db.prepare("SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
        table.bindAll({shop.databaseId, QLatin1String(jobsCollection)});
        table.step();
        QStringList terms;
        std::vector<server::SqlValue> parameters;
        for (const auto &word : words) {
            QStringList alternatives;
            for (const auto &key : searchKeys) {
                alternatives.append(QStringLiteral("instr(\"f_%1\", ?) > 0").arg(QString::fromStdString(key)));
                // Bound once per key, in the order in which the question marks appear: twelve
                // parameters for two words.
                parameters.emplace_back(QString::fromStdString(word));
            }
            terms.append(u'(' + alternatives.join(QStringLiteral(" OR ")) + u')');
        }
        const QString where = terms.join(QStringLiteral(" AND "));
        // The HTTP answer carries the total of all matches besides its page, so the reference has
        // to count them too.
        auto count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE %2").arg(table.text(0), where));
        count.bindAll(parameters);
        count.step();
        // The numbers run from 120000 to 219999, all of six digits, so ordering them as text gives
        // the same order as by value.
        auto rows = db.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE %2 ORDER BY \"f_number\" DESC, seq LIMIT 25")
                                   .arg(table.text(0), where));
        rows.bindAll(parameters);
        // The sum means nothing in itself; it makes the result depend on every row stepped
        // through.
        qint64 n = 0;
        while (rows.step())
            n += rows.integer(0);
        return count.integer(0) + n;
    }
};

Fixture &fixture()
{
    // Built on the first call, which main() makes once the application object exists and before
    // any benchmark runs, so no timing includes the seeding.
    static Fixture instance;
    return instance;
}

void rawSqlite(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().rawPage());
}

void httpPage(benchmark::State &state)
{
    Fixture &f = fixture();
    // Fetched before the timed loop; its total shows in the output how many jobs the search found.
    const Json first = parseJson(f.page());
    state.counters["total"] = double(first["total"].get<qint64>());
    for (auto _ : state)
        benchmark::DoNotOptimize(f.page());

    using Clock = std::chrono::steady_clock;
    const int rounds = 20;
    // Mean time of one call over 20 rounds. Both sides are measured here, after the benchmark's
    // own timing has ended, so the ratio needs no figures from rawSqlite and is there even when
    // only httpPage is run. With 50 ms raw and 60 ms over HTTP it is 1.2.
    const auto timed = [&](auto &&run) {
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(run());
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
    };
    const double raw = timed([&] { return f.rawPage(); });
    const double http = timed([&] { return f.page(); });
    state.counters["raw_ms"] = raw;
    state.counters["http_ms"] = http;
    state.counters["ratio"] = http / raw;
}

} // namespace

BENCHMARK(rawSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(httpPage)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
