#pragma once

#include "support/shop_process.h"

#include <benchmark/benchmark.h>

namespace corvalind::bench {

// Registers a benchmark once on the server's SQLite file and once on a throwaway PostgreSQL cluster, one iteration
// each: state.range(0) is the testing::Store. Its program's entry point is store_bench_main.cpp, which stops the
// cluster at the end.
inline void onBothStores(benchmark::internal::Benchmark *registered)
{
    registered->ArgName("postgresql")
        ->Arg(int(testing::Store::sqlite))
        ->Arg(int(testing::Store::postgresql))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

} // namespace corvalind::bench
