// A keystroke in the product list's search field to the repainted page, end to end in one process: the list
// screen over its state holder and the real repositories, against the local server holding 10,000 products with
// 50,000 pieces, written as the application writes many records at once: one record package through the
// record-package function. The list waits its real pause after the keystroke, as the user does. The reference is
// the server's own answer to the very page query the repository sends for that text, asked by the same client in
// the same round. Target: keystroke <= 150 ms + 1.5 x the answer of its round (keystroke_vs_budget <= 1); the
// median and 90th percentile of the rounds are printed with the load average.

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "core/utils/document_id.h"
#include "corvalind/backend_ids.h"
#include "features/inventory/screens/parts_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/part_repository/entities/individual_part_entity.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/list_page_wait.h"
#include "support/test_server.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvalind;
using testing::await;
using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {

// The pause the target allows after the last keystroke, whatever the list's own pause is.
constexpr double kBudgetPauseMs = 150;
constexpr int kRounds = 60;

// CORVALIND_BENCH_PRODUCTS overrides the count for a quick look; every product has five pieces.
const int kProductCount = qEnvironmentVariableIsSet("CORVALIND_BENCH_PRODUCTS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_PRODUCTS")
    : 10000;
constexpr int kPiecesPerProduct = 5;

// What a clerk types: a part, a model, an article number; each keystroke asks with the whole text.
const QStringList kSearches{u"akk"_s, u"akku"_s, u"displ"_s, u"display x"_s, u"lad"_s, u"1234"_s};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Part benchProduct(int i)
{
    static const QStringList kinds{u"Akku"_s, u"Display"_s, u"Ladebuchse"_s, u"Kamera"_s, u"Lautsprecher"_s};
    static const QStringList models{u"X 200"_s, u"X 300"_s, u"Tab 9"_s, u"Mini 5"_s, u"Pro 12"_s, u"Lite 4"_s};
    Part part;
    part.partNumber = u"P-%1"_s.arg(i, 5, 10, QLatin1Char('0'));
    part.name = kinds[i % kinds.size()] + u" Muster "_s + models[(i / 5) % models.size()];
    part.color = i % 3 == 0 ? u"Schwarz"_s : QString();
    part.storage = u"Regal %1"_s.arg(i % 40);
    part.priceNettoB2B = 10 + i % 50;
    part.priceBruttoB2C = 20 + i % 80;
    part.warnAt = 2;
    part.availableCount = i % 7 == 0 ? 0 : kPiecesPerProduct;
    part.partStatus = availabilityFor(part.availableCount, part.warnAt);
    return part;
}

struct Fixture
{
    testing::TestServer server;
    testing::TestShop shop;
    std::shared_ptr<StoreScope> scope;
    ScopedAppPaths paths;
    std::shared_ptr<PartBloc> bloc;
    std::unique_ptr<PartsScreen> screen;

    Fixture()
    {
        shop = server.createShop(u"Bench"_s, u"bench@example.com"_s, u"bench-pass"_s);
        scope = server.ownerScope(shop);
        writeProducts();
        cache().clearForTests();
        loadCache();
        applyTheme(lightScheme({}));
        bloc = std::make_shared<PartBloc>(std::make_shared<AppwriteDeviceRepository>(scope),
                                          std::make_shared<AppwritePartRepository>(scope));
        screen = std::make_unique<PartsScreen>(
            bloc, std::weak_ptr<HomeBloc>(),
            DataTableEnvironment{.searchDelayMs = kSearchDelayMs, .isAdmin = [] { return true; }}, PartsScreenHooks{});
        screen->resize(1600, 1000);
        screen->show();
        bloc->add(part_list::LoadTaxes{});
        while (!bloc->isIdle() || bloc->state().status != PartStatus::loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

    // One package of every product and piece, written by the server in one run: what a shop's stock taken over
    // from its old system leaves, without 60,000 requests.
    void writeProducts()
    {
        Json products = Json::array();
        Json pieces = Json::array();
        for (int i = 0; i < kProductCount; ++i) {
            const QString id = newDocumentId();
            Json product = PartRecords::toJson(benchProduct(i), shop.storeId);
            product["$id"] = id.toStdString();
            products.push_back(std::move(product));
            for (int n = 0; n < kPiecesPerProduct; ++n) {
                IndividualPart piece;
                piece.partInfoId = id;
                piece.supplier = u"Teilehandel"_s;
                piece.deliveryNoteNumber = u"LS-%1"_s.arg(i / 20);
                piece.used = i % 7 == 0;
                const QString pieceId = newDocumentId();
                piece.shortCode = shortCodeOf(pieceId);
                Json written = IndividualPartEntity::toJson(piece);
                written["$id"] = pieceId.toStdString();
                pieces.push_back(std::move(written));
            }
        }
        AppwriteFileHandlingRepository files(
            scope, AppwriteFileHandlingRepository::Polling{.interval = 200ms, .rounds = 3000, .firstPause = 50ms});
        await(files.uploadCvd(Json{{"partInfos", std::move(products)}, {"individualParts", std::move(pieces)}}, false));
        // A package is written whole or not at all: its last product stands for all of them.
        const QString last = benchProduct(kProductCount - 1).partNumber;
        const appwrite::DocumentList stored = await(
            appwrite::Databases(scope->client())
                .listDocuments(shop.databaseId, QString::fromLatin1(backend_ids::collection::kProducts),
                               {appwrite::Query::equal(u"partNumber"_s, last)}));
        if (stored.total != 1)
            throw std::runtime_error("the package's products were not written");
    }
};

std::unique_ptr<Fixture> &fixtureSlot()
{
    static std::unique_ptr<Fixture> instance;
    return instance;
}

Fixture &fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

// Runs the event loop until the list has shown the first page of `text`.
void waitForPage(PartBloc &bloc, const QString &text)
{
    bench::waitUntilShown(
        bloc, [&text](const PartState &state) { return state.status == PartStatus::loaded && state.query == text; });
}

// The server's answer to the list's page query of the text, through the same client.
double answerMs(Fixture &f, const QString &text)
{
    appwrite::Databases databases(f.scope->client());
    const QStringList queries = partSearchQueries(text, PartQueryOptions{.showHidden = false});
    const auto start = std::chrono::steady_clock::now();
    const appwrite::DocumentList page = await(
        databases.listDocuments(f.shop.databaseId, QString::fromLatin1(backend_ids::collection::kProducts), queries));
    const double ms = millisecondsSince(start);
    benchmark::DoNotOptimize(page.total);
    return ms;
}

// One keystroke: the text but its last letter is shown; typing that letter loads and paints the first page.
double keystrokeMs(Fixture &f, const QString &text)
{
    QLineEdit *field = f.screen->table()->searchField()->lineEdit();
    field->setText(text.chopped(1));
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClicks(field, text.right(1));
    waitForPage(*f.bloc, text);
    f.screen->table()->tableView()->viewport()->repaint();
    QCoreApplication::processEvents();
    return millisecondsSince(start);
}

// Each keystroke paired with the server's answer to the same text in the same round, in turn before and after.
void keystrokeToPaintedPage(benchmark::State &state)
{
    Fixture &f = fixture();
    bench::BudgetRounds rounds;
    for (auto _ : state) {
        const QString text = kSearches[rounds.paths.size() % kSearches.size()];
        const bool answerFirst = rounds.paths.size() % 2 == 0;
        const double answerBefore = answerFirst ? answerMs(f, text) : 0;
        const double keystroke = keystrokeMs(f, text);
        const double answer = answerFirst ? answerBefore : answerMs(f, text);
        rounds.add(keystroke, answer, kBudgetPauseMs + 1.5 * answer);
    }
    rounds.report(state, "keystroke");
    state.counters["budget_ms"] = kBudgetPauseMs + 1.5 * bench::median(rounds.answers);
    state.counters["pause_ms"] = kSearchDelayMs;
}

} // namespace

BENCHMARK(keystrokeToPaintedPage)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", u"offscreen"_s).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        fixture();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "inventory_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtureSlot().reset();
    return 0;
}
