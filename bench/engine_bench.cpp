// Cost of the engine per voice and sample, beside two reference kernels over
// the same number of voices: the bare recursive oscillator times a gain (the
// arithmetic floor of any oscillator of this kind) and a sine computed with
// std::sin every sample (the naive approach).
//
// Every benchmark renders blocks of kBlock mono samples and counts voice-samples
// as items, so items_per_second reads directly as voice-samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_items.h"
#include "tone_engine.h"

namespace {

constexpr int kBlock = 1024;
constexpr double kRate = 44100.0;

// Held notes spread over the keyboard, lowest first.
int noteFor(int voice, int voices) { return voices == 1 ? 69 : voice * 128 / voices; }

// Short attack and decay so that the voices settle in sustain during warm-up;
// pitch envelope on (depth 0.5) or off (depth 0).
void prepareEngine(ToneEngine& engine, int voices, bool pitchEnvelope) {
    const float values[kNumToneParameters] = {0.5f, 0.01f, 0.01f, 0.8f,
                                              0.5f, 0.2f,  0.01f, 0.01f,
                                              0.3f, 0.5f,  0.2f,  pitchEnvelope ? 0.5f : 0.0f};
    for (int i = 0; i < kNumToneParameters; ++i) engine.setParameter(i, values[i]);
    for (int v = 0; v < voices; ++v) engine.noteOn(noteFor(v, voices), 0.8f);
    for (int k = 0; k < 4 * 44100 / 10; ++k) engine.render();
}

void BM_Engine(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    ToneEngine engine(static_cast<float>(kRate));
    prepareEngine(engine, voices, state.range(1) != 0);
    if (engine.getActiveCount() != voices) state.SkipWithError("voices not sounding");
    for (auto _ : state) {
        for (int k = 0; k < kBlock; ++k) {
            float sample = engine.render();
            benchmark::DoNotOptimize(sample);
        }
    }
    reportItems(state, int64_t{kBlock} * voices);
}

// The oscillator alone, with the engine's arithmetic (double intermediates,
// float state) and a single float accumulator.
struct FloorVoice {
    float u, w, coefficient, gain;
};

void BM_Floor(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    std::vector<FloorVoice> bank(voices);
    for (int v = 0; v < voices; ++v) {
        const double hz = 440.0 * std::pow(2.0, (noteFor(v, voices) - 69) / 12.0);
        bank[v] = {1.0f, 0.0f, static_cast<float>(2.0 * std::sin(M_PI * hz / kRate)), 0.8f * 0.8f};
    }
    for (auto _ : state) {
        for (int k = 0; k < kBlock; ++k) {
            float sum = 0.0f;
            for (FloorVoice& o : bank) {
                const double c = o.coefficient;
                o.u = static_cast<float>(o.u - c * o.w);
                o.w = static_cast<float>(o.w + c * o.u);
                sum += static_cast<float>(static_cast<double>(o.gain) * o.u);
            }
            benchmark::DoNotOptimize(sum);
        }
    }
    reportItems(state, int64_t{kBlock} * voices);
}

// A phase accumulator and std::sin every sample.
struct NaiveVoice {
    double phase, increment;
    float gain;
};

void BM_Naive(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    std::vector<NaiveVoice> bank(voices);
    for (int v = 0; v < voices; ++v) {
        const double hz = 440.0 * std::pow(2.0, (noteFor(v, voices) - 69) / 12.0);
        bank[v] = {0.0, 2.0 * M_PI * hz / kRate, 0.8f * 0.8f};
    }
    for (auto _ : state) {
        for (int k = 0; k < kBlock; ++k) {
            float sum = 0.0f;
            for (NaiveVoice& o : bank) {
                sum += static_cast<float>(o.gain * std::sin(o.phase));
                o.phase += o.increment;
                if (o.phase >= 2.0 * M_PI) o.phase -= 2.0 * M_PI;
            }
            benchmark::DoNotOptimize(sum);
        }
    }
    reportItems(state, int64_t{kBlock} * voices);
}

}  // namespace

BENCHMARK(BM_Engine)
    ->ArgNames({"voices", "pitch"})
    ->ArgsProduct({{1, 16, 128}, {0, 1}})
    ->ComputeStatistics("min", fastestRepetition);
BENCHMARK(BM_Floor)->ArgName("voices")->Arg(1)->Arg(16)->Arg(128)->ComputeStatistics(
    "min", fastestRepetition);
BENCHMARK(BM_Naive)->ArgName("voices")->Arg(1)->Arg(16)->Arg(128)->ComputeStatistics(
    "min", fastestRepetition);
