/*
 * Times JSONLines::parseDate on two ISO 8601 forms: a UTC time with milliseconds and a Z suffix,
 * and one with a fractional second and a +02:00 offset.
 */
#include "core/Models/UsageSnapshot.h"
#include "core/Utilities/JSONLines.h"

#include <benchmark/benchmark.h>

using namespace lumetra;

static void BM_ParseDateFast(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONLines::parseDate("2025-03-04T05:06:07.250Z"));
}
BENCHMARK(BM_ParseDateFast);

static void BM_ParseDateOffset(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONLines::parseDate("2025-03-04T07:06:07.5+02:00"));
}
BENCHMARK(BM_ParseDateOffset);
