// Runs every registered benchmark, then prints the engine's cost per
// voice-sample against the reference kernels of the same voice count.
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
    // Keeps one figure for each run name: a plain repetition overwrites the one before it, and the
    // "min" statistic, once recorded, can't be overwritten by a plain repetition.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const auto items = run.counters.find(kItemsPerIteration);
            // Benchmarks that set only items processed, such as BM_EngineStepping, lack this
            // counter and stay out of the summary; the test also keeps the division below from a
            // zero divisor.
            if (items == run.counters.end() || items->second.value <= 0.0) continue;
            // "min" must match the statistic name registered in engine_bench.cpp, or the last
            // repetition would stand for the run.
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && !fastest) continue;
            const std::string name = run.run_name.str();
            if (fastest || fastestSeen.count(name) == 0) {
                // With 16 voices an iteration holds 1024 * 16 = 16384 items, so 32768 ns gives 2
                // ns per voice-sample.
                nsPerItem[name] = run.GetAdjustedRealTime() / items->second.value;
            }
            if (fastest) fastestSeen.insert(name);
        }
    }

    std::map<std::string, double> nsPerItem;

private:
    std::set<std::string> fastestSeen;
};

// Returns 0.0 for a name with no result, which the summary reads as not measured.
double find(const std::map<std::string, double>& ns, const std::string& name) {
    const auto found = ns.find(name);
    return found == ns.end() ? 0.0 : found->second;
}

void printEngineSummary(const std::map<std::string, double>& ns) {
    std::printf("\nns per voice-sample. engine: the block renderer on held notes; exact: the\n"
                "exact vector kernel alone (oscillator, gain, in-order sum) on the same\n"
                "kernel; serial: the scalar oscillator, one voice after another (for one\n"
                "voice, the serial chain); per-sample: the engine's per-sample definition\n");
    std::printf("%6s %5s %5s %8s %8s %8s %10s %12s %13s %16s\n", "kernel", "voices", "pitch",
                "engine", "exact", "serial", "per-sample", "engine/exact", "engine/serial",
                "per-sample/engine");
    // Indexed by the "kernel" benchmark argument, so the order must match the arrays in
    // engine_bench.cpp.
    const char* const names[] = {"sse2", "avx2", "avx512"};
    for (int kernel : {0, 1, 2}) {
        for (int voices : {1, 16, 128}) {
            const std::string v = std::to_string(voices);
            const std::string isa = "/kernel:" + std::to_string(kernel);
            const double exact = find(ns, "BM_ExactKernel/voices:" + v + isa);
            const double serial = find(ns, "BM_Floor/voices:" + v);
            // Registered with pitch 0 only, so both pitch rows use this same figure.
            const double perSample = find(ns, "BM_EnginePerSample/voices:" + v + "/pitch:0");
            for (int pitch : {0, 1}) {
                const double engine =
                    find(ns, "BM_Engine/voices:" + v + "/pitch:" + std::to_string(pitch) + isa);
                // Filtered or skipped benchmarks drop their row here, before exact and serial
                // become divisors; perSample is only a numerator, so a missing one prints as 0.
                if (engine == 0.0 || exact == 0.0 || serial == 0.0) continue;
                std::printf("%6s %5d %5s %8.3f %8.3f %8.3f %10.3f %12.2f %13.2f %16.2f\n",
                            names[kernel], voices, pitch ? "on" : "off", engine, exact,
                            serial, perSample, engine / exact, engine / serial,
                            perSample / engine);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so the next check sees only what is left over.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The map is filled while the benchmarks run, so the summary has to come after them.
    printEngineSummary(reporter.nsPerItem);
    return 0;
}
