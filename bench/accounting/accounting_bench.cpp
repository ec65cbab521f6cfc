// The first synchronisation's comparison: 5,000 contacts of the accounting service paired with 5,000 customers
// of the shop and compared field by field, as a ratio to a bare hash join of the same ids.
#include "features/initial_sync/blocs/sync_rows.h"
#include "support/bench_figures.h"

#include <QCoreApplication>
#include <QHash>

namespace corvalind {
namespace {

using bench::median;
using bench::record;

constexpr int kCustomers = 5000;

Customer customer(int i)
{
    Customer c = Customer::empty();
    c.number = QString::number(10000 + i);
    c.anrede = QStringLiteral("Herr");
    c.firstName = QStringLiteral("Vorname%1").arg(i);
    c.lastName = QStringLiteral("Nachname%1").arg(i);
    c.street = QStringLiteral("Hauptstraße %1").arg(i);
    c.plz = QStringLiteral("10115");
    c.city = QStringLiteral("Berlin");
    c.email = QStringLiteral("kunde%1@example.com").arg(i);
    c.telephone = QStringLiteral("030 %1").arg(i);
    c.lexContactId = QStringLiteral("c0ffee00-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'));
    c.version = 1;
    return c;
}

struct Sides
{
    QList<Customer> service;
    QList<Customer> local;
};

// Every tenth shop customer differs, every twentieth is known only by its number; the shop's order is reversed.
const Sides &sides()
{
    static const Sides data = [] {
        Sides s;
        for (int i = 0; i < kCustomers; ++i)
            s.service.append(customer(i));
        for (int i = kCustomers - 1; i >= 0; --i) {
            Customer local = customer(i);
            if (i % 10 == 0)
                local.street = QStringLiteral("Alte Straße 1");
            if (i % 20 == 0)
                local.lexContactId = std::nullopt;
            s.local.append(local);
        }
        return s;
    }();
    return data;
}

void hashJoin(benchmark::State &state)
{
    const Sides &data = sides();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QHash<QString, qsizetype> byId;
        byId.reserve(data.local.size());
        for (qsizetype i = 0; i < data.local.size(); ++i)
            byId.insert(data.local.at(i).lexContactId.value_or(QString()), i);
        qsizetype found = 0;
        for (const Customer &c : data.service)
            found += byId.contains(c.lexContactId.value_or(QString())) ? 1 : 0;
        benchmark::DoNotOptimize(found);
        record("join", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
}

void pairAndCompare(benchmark::State &state)
{
    const Sides &data = sides();
    for (auto _ : state) {
        // As the state holder has them: the service's list fresh from its answer, owned by nobody else.
        state.PauseTiming();
        QList<Customer> service = data.service;
        service.detach();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const QList<initial_sync::CustomerRow> rows = initial_sync::pairCustomers(std::move(service), data.local);
        benchmark::DoNotOptimize(rows.size());
        record("pair", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
}

// Target: pair / join <= 2.
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    state.counters["join_ms"] = median("join");
    state.counters["pair_ms"] = median("pair");
    state.counters["pair_vs_join"] = median("pair") / median("join");
}

} // namespace
} // namespace corvalind

BENCHMARK(corvalind::hashJoin)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(corvalind::pairAndCompare)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(corvalind::ratios)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
