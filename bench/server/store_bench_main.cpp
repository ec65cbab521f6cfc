// Entry point of the benchmarks that run the server's program on either store: a QCoreApplication, and the shared
// PostgreSQL cluster stopped at the end.
#include "support/postgres_cluster.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    corvalind::testing::PostgresCluster::stopShared();
    return 0;
}
