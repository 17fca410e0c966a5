// How a benchmark tells the summary what one iteration processed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Counter holding the items (voice-samples, frames) of one iteration.
constexpr const char* kItemsPerIteration = "items_per_iter";

// Records items per iteration and items per second for a finished benchmark.
inline void reportItems(benchmark::State& state, int64_t itemsPerIteration) {
    state.SetItemsProcessed(state.iterations() * itemsPerIteration);
    state.counters[kItemsPerIteration] = static_cast<double>(itemsPerIteration);
}

// The fastest of the repetitions, as an extra statistic.
inline double fastestRepetition(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}
