// Runs every registered benchmark, then prints the engine's cost per
// voice-sample against the floor and naive kernels of the same voice count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench_items.h"

namespace {

// Console output as usual, plus ns per item of every run that counts items.
// With --benchmark_repetitions the fastest repetition ("min") stands for the
// run: on a shared machine the noise only ever adds time.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const auto items = run.counters.find(kItemsPerIteration);
            if (items == run.counters.end() || items->second.value <= 0.0) continue;
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && !fastest) continue;
            const std::string name = run.run_name.str();
            if (fastest || fastestSeen.count(name) == 0) {
                nsPerItem[name] = run.GetAdjustedRealTime() / items->second.value;
            }
            if (fastest) fastestSeen.insert(name);
        }
    }

    std::map<std::string, double> nsPerItem;

private:
    std::set<std::string> fastestSeen;
};

void printEngineSummary(const std::map<std::string, double>& ns) {
    std::printf("\nns per voice-sample; ratios of the engine to the reference kernels\n");
    std::printf("%7s %6s %10s %10s %10s %13s %13s\n", "voices", "pitch", "engine", "floor", "naive",
                "engine/floor", "engine/naive");
    for (int voices : {1, 16, 128}) {
        const std::string v = std::to_string(voices);
        const auto floor = ns.find("BM_Floor/voices:" + v);
        const auto naive = ns.find("BM_Naive/voices:" + v);
        for (int pitch : {0, 1}) {
            const auto engine =
                ns.find("BM_Engine/voices:" + v + "/pitch:" + std::to_string(pitch));
            if (engine == ns.end() || floor == ns.end() || naive == ns.end()) continue;
            std::printf("%7d %6s %10.3f %10.3f %10.3f %13.2f %13.2f\n", voices,
                        pitch ? "on" : "off", engine->second, floor->second, naive->second,
                        engine->second / floor->second, engine->second / naive->second);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printEngineSummary(reporter.nsPerItem);
    return 0;
}
