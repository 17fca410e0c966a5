// Cost of the engine per voice and sample, beside reference kernels over the
// same number of voices: the exact vector kernel (the engine's oscillator
// arithmetic across voices in the engine's own SSE2 or AVX2 kernel, the gain
// and the in-order sum, and nothing else: no envelopes, no list, no steps),
// the bare recursive oscillator one voice after another (for one voice: the
// serial chain that bounds any exact render of it), and a sine computed with
// std::sin every sample (the naive approach). The engine renders through its
// block renderer, and through its per-sample definition for comparison.
//
// Every benchmark renders blocks of kBlock mono samples and counts voice-samples
// as items, so items_per_second reads directly as voice-samples per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_items.h"
#include "oscillator_lanes.h"
#include "shape_table.h"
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

// Arg "kernel": 0 for the SSE2 kernel, 1 for the AVX2 one, 2 for the AVX-512 one.
bool chooseKernel(benchmark::State& state, int arg) {
    const bool has[] = {true, ToneEngine::processorHasAvx2(), ToneEngine::processorHasAvx512()};
    if (!has[state.range(arg)]) {
        state.SkipWithError("the processor lacks this kernel's instructions");
        return false;
    }
    return true;
}

const OscillatorKernel& kernelFor(benchmark::State& state, int arg) {
    const OscillatorKernel* kernels[] = {&kSse2Kernel, &kAvx2Kernel, &avx512Kernel()};
    return *kernels[state.range(arg)];
}

void BM_Engine(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    if (!chooseKernel(state, 2)) return;
    ToneEngine engine(static_cast<float>(kRate));
    const EngineRenderPath paths[] = {EngineRenderPath::kSse2Runs, EngineRenderPath::kAvx2Runs,
                                      EngineRenderPath::kAvx512Runs};
    engine.setRenderPath(paths[state.range(2)]);
    prepareEngine(engine, voices, state.range(1) != 0);
    if (engine.getActiveCount() != voices) state.SkipWithError("voices not sounding");
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        engine.renderBlock(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportItems(state, int64_t{kBlock} * voices);
}

// The per-sample definition the block renderer reproduces.
void BM_EnginePerSample(benchmark::State& state) {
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

// Voices whose envelopes never stand still: program "Simple Whistle"'s slow
// stages with the pitch envelope off, every note released and struck again
// each 32 blocks, so that attacks, decays and releases step all the time.
// Arg "path": 0 per sample, 1 SSE2 runs, 2 AVX2 runs, 3 AVX-512 runs. Items: the voice-samples
// of the voices sounding in each block.
void BM_EngineStepping(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const EngineRenderPath paths[] = {EngineRenderPath::kPerSample, EngineRenderPath::kSse2Runs,
                                      EngineRenderPath::kAvx2Runs, EngineRenderPath::kAvx512Runs};
    const EngineRenderPath path = paths[state.range(1)];
    ToneEngine engine(static_cast<float>(kRate));
    if (!engine.setRenderPath(path)) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const float values[kNumToneParameters] = {0.725f, 0.5f, 0.5f, 0.5f, 0.5f, 0.05f,
                                              0.5f,   0.5f, 0.5f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < kNumToneParameters; ++i) engine.setParameter(i, values[i]);
    std::vector<float> out(kBlock);
    int64_t voiceSamples = 0;
    int block = 0;
    int chord = 0;
    for (auto _ : state) {
        if (block++ % 32 == 0) {
            for (int v = 0; v < voices; ++v) engine.noteOff(noteFor(v, voices) + chord % 2);
            ++chord;
            for (int v = 0; v < voices; ++v) engine.noteOn(noteFor(v, voices) + chord % 2, 0.8f);
        }
        engine.renderBlock(out.data(), kBlock);
        voiceSamples += int64_t{kBlock} * engine.getActiveCount();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(voiceSamples);
}

// The AVX2 kernel's envelope steps alone: groups of four lanes in slow
// attacks, decays and releases mixed, or all four in an attack (arg
// "together"), stepped over chunks of the engine's size. Items: lane-steps.
void BM_EnvelopeSteps(benchmark::State& state) {
    const int groupCount = static_cast<int>(state.range(0));
    const bool together = state.range(1) != 0;
    if (!ToneEngine::processorHasAvx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    ShapeTable shape;
    std::vector<double> table(shape.data(), shape.data() + kShapeTableSize);
    std::vector<EnvelopeLanes> groups(groupCount);
    std::vector<std::vector<double>> schedules(groupCount,
                                               std::vector<double>(kRunChunk * kMaxLanes + 4));
    std::vector<EnvelopeLanes*> lanes;
    std::vector<double*> gains;
    for (int g = 0; g < groupCount; ++g) {
        EnvelopeLanes& e = groups[g];
        for (int l = 0; l < kMaxLanes; ++l) {
            e.attackMove[l] = 5.0 * 0.01;
            e.decayMove[l] = -5.0 * 0.01;
            e.releaseMove[l] = -5.0 * 0.01;
            e.sustain[l] = e.sustainLevel[l] = 0.5f;
            e.releaseStart[l] = 0.7f;
            e.velocity[l] = 0.8f;
            e.position[l] = 100.0f + 300.0f * l + 10.0f * g;
            e.value[l] = 0.1f;
            e.stage[l] = together ? kStageAttack : (l + g) % 4 == 2 ? kStageRelease : (l + g) % 2;
            e.released[l] = e.stage[l] == kStageRelease ? -1 : 0;
            e.ended[l] = 0;
            e.endedAt[l] = -1;
        }
        lanes.push_back(&e);
        // The kernel's aligned stores need 32-byte rows.
        auto* row = schedules[g].data();
        while (reinterpret_cast<std::uintptr_t>(row) % 32 != 0) ++row;
        gains.push_back(row);
    }
    // Each iteration starts from the same envelopes (a copy, a few percent of
    // the time), so that the stages stay what the arguments say.
    const std::vector<EnvelopeLanes> start = groups;
    std::vector<int> nextSteps(groupCount);
    for (auto _ : state) {
        std::copy(start.begin(), start.end(), groups.begin());
        for (int g = 0; g < groupCount; ++g) nextSteps[g] = g % kSamplesPerStep;
        kAvx2Kernel.stepEnvelopes(lanes.data(), gains.data(), nextSteps.data(), groupCount,
                                  table.data(), kRunChunk);
        benchmark::ClobberMemory();
    }
    int64_t steps = 0;
    for (int g = 0; g < groupCount; ++g) steps += (kRunChunk - g % kSamplesPerStep + 5) / 6;
    state.SetItemsProcessed(state.iterations() * steps * kMaxLanes);
}

// The oscillators, gains and in-order sum alone, in the kernel the engine
// picked, over chunks of the engine's size.
void BM_ExactKernel(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    if (!chooseKernel(state, 1)) return;
    const OscillatorKernel& kernel = kernelFor(state, 1);
    const int groupCount = (voices + kernel.lanes - 1) / kernel.lanes;
    std::vector<OscillatorLanes> groups(groupCount);
    std::vector<float> rows(static_cast<size_t>(groupCount * kernel.lanes) * kRunChunk);
    for (int v = 0; v < groupCount * kernel.lanes; ++v) {
        OscillatorLanes& g = groups[v / kernel.lanes];
        const int l = v % kernel.lanes;
        const double hz = 440.0 * std::pow(2.0, (noteFor(v % voices, voices) - 69) / 12.0);
        g.u[l] = 1.0;
        g.w[l] = 0.0;
        g.coefficient[l] = static_cast<float>(2.0 * std::sin(M_PI * hz / kRate));
        g.gain[l] = static_cast<double>(0.8f) * 0.8f;
        g.column[l] = rows.data() + static_cast<size_t>(v) * kRunChunk;
        g.gains = g.gain;  // one gain for every sample
        g.gainStride = 0;
    }
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        for (int start = 0; start < kBlock; start += kRunChunk) {
            for (int first = 0; first < groupCount; first += kernel.batch) {
                OscillatorLanes* batch[kMaxBatch];
                const int count = std::min(kernel.batch, groupCount - first);
                for (int b = 0; b < count; ++b) batch[b] = &groups[first + b];
                kernel.oscillate(batch, count, 0, kRunChunk);
            }
            kernel.sumRows(rows.data(), kRunChunk, voices, kRunChunk, out.data() + start);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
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
    ->ArgNames({"voices", "pitch", "kernel"})
    ->ArgsProduct({{1, 16, 128}, {0, 1}, {0, 1, 2}})
    ->ComputeStatistics("min", fastestRepetition);
BENCHMARK(BM_EnginePerSample)
    ->ArgNames({"voices", "pitch"})
    ->ArgsProduct({{1, 16, 128}, {0}})
    ->ComputeStatistics("min", fastestRepetition);
BENCHMARK(BM_EngineStepping)
    ->ArgNames({"voices", "path"})
    ->ArgsProduct({{1, 2, 4, 8, 12, 16, 128}, {0, 1, 2, 3}})
    ->ComputeStatistics("min", fastestRepetition);
BENCHMARK(BM_EnvelopeSteps)
    ->ArgNames({"groups", "together"})
    ->ArgsProduct({{1, 4, 8}, {0, 1}})
    ->ComputeStatistics("min", fastestRepetition);
BENCHMARK(BM_ExactKernel)
    ->ArgNames({"voices", "kernel"})
    ->ArgsProduct({{1, 16, 128}, {0, 1, 2}})
    ->ComputeStatistics("min", fastestRepetition);
BENCHMARK(BM_Floor)->ArgName("voices")->Arg(1)->Arg(16)->Arg(128)->ComputeStatistics(
    "min", fastestRepetition);
BENCHMARK(BM_Naive)->ArgName("voices")->Arg(1)->Arg(16)->Arg(128)->ComputeStatistics(
    "min", fastestRepetition);
