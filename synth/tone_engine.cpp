#include "tone_engine.h"

#include <algorithm>
#include <cmath>

#include "note_frequencies.h"

bool ToneEngine::processorHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool ToneEngine::processorHasAvx512() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return processorHasAvx2() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
const OscillatorKernel& avx512Kernel() {
    // Its own oscillators; the AVX2 kernel's steps and sums.
    static const OscillatorKernel kernel = {"avx512",
                                            kAvx2Kernel.lanes,
                                            8,
                                            kAvx512Oscillate,
                                            kAvx2Kernel.sumRows,
                                            kAvx2Kernel.stepEnvelopes,
                                            kAvx2Kernel.oscillateStepping,
                                            kAvx2Kernel.steppingBatch};
    return kernel;
}
#endif

namespace {

// The kernel of the baseline path.
const OscillatorKernel& baselineKernel() {
#if defined(__x86_64__) || defined(__i386__)
    return kSse2Kernel;
#else
    return kPortableKernel;
#endif
}

}  // namespace

ToneEngine::ToneEngine(float rate) : runs(baselineKernel(), baselineKernel()) {
    sampleRate =
        (rate >= kMinConstructionSampleRate && std::isfinite(rate)) ? rate : kDefaultSampleRate;
    tableFrequency(0);  // builds the note table here rather than on the audio thread
    voices.reserve(kNumVoices);
    for (int i = 0; i < kNumVoices; ++i) voices.emplace_back(sampleRate, shapeTable.data());
    noteSlots.fill(kNoNote);
    if (!setRenderPath(EngineRenderPath::kAvx512Runs)) setRenderPath(EngineRenderPath::kAvx2Runs);
}

bool ToneEngine::setRenderPath(EngineRenderPath path) {
    switch (path) {
        case EngineRenderPath::kPerSample:
            break;
        case EngineRenderPath::kPortableRuns:
            runs.setKernels(kPortableKernel, kPortableKernel);
            break;
        case EngineRenderPath::kSse2Runs:
#if defined(__x86_64__) || defined(__i386__)
            runs.setKernels(kSse2Kernel, kSse2Kernel);
            break;
#else
            return false;
#endif
        case EngineRenderPath::kAvx2Runs:
#if defined(__x86_64__) || defined(__i386__)
            if (!processorHasAvx2()) return false;
            runs.setKernels(kAvx2Kernel, kAvx2PairKernel);
            break;
#else
            return false;
#endif
        case EngineRenderPath::kAvx512Runs:
#if defined(__x86_64__) || defined(__i386__)
            if (!processorHasAvx512()) return false;
            runs.setKernels(avx512Kernel(), kAvx2PairKernel);
            break;
#else
            return false;
#endif
    }
    renderPath = path;
    return true;
}

void ToneEngine::noteOn(int note, float velocity) {
    if (velocity == 0.0f) return;
    if (note < 0 || note >= kNumNotes) return;
    for (int slot : noteSlots) {
        if (slot == note) return;
    }
    for (int i = 0; i < kNumVoices; ++i) {
        if (!voices[i].isActive()) {
            voices[i].start(note, velocity);
            noteSlots[i] = note;
            activeFlagsChanged = true;
            return;
        }
    }
}

void ToneEngine::noteOff(int note) {
    if (note < 0 || note >= kNumNotes) return;
    for (int i = 0; i < kNumVoices; ++i) {
        if (noteSlots[i] == note) {
            voices[i].release();
            noteSlots[i] = kNoNote;
            return;
        }
    }
}

void ToneEngine::pitchBend(float bend) {
    for (ToneVoice& voice : voices) voice.bend(bend);
}

void ToneEngine::setParameter(int index, float value) {
    for (ToneVoice& voice : voices) voice.setParameter(index, value);
}

void ToneEngine::setSampleRate(float rate) {
    // Zero, negative or endless rates would drive envelope positions out of the table.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    sampleRate = rate;
    for (ToneVoice& voice : voices) voice.applySampleRate(rate);
}

float ToneEngine::render() {
    if (--refreshCountdown < 0) {
        refreshCountdown = kRendersPerRefresh - 1;
        rebuildActiveList();
        activeFlagsChanged = true;  // a voice may end before the next refresh
    }
    // Locals, so that the loop need not reload them after each voice's stores.
    ToneVoice* const pool = voices.data();
    const int32_t* const list = activeList.data();
    const int32_t count = activeCount;
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) sum += pool[list[k]].render();
    return sum;
}

void ToneEngine::rebuildActiveList() {
    int32_t count = 0;
    for (int i = 0; i < kNumVoices; ++i) {
        if (voices[i].isActive()) activeList[count++] = i;
    }
    activeCount = count;
}

void ToneEngine::renderBlock(float* out, int frames) {
    // (The kernels leave out the oscillator's swing bound: the run renderer
    // renders a voice that may need it sample by sample, beside the others.)
    if (renderPath == EngineRenderPath::kPerSample) {
        for (int i = 0; i < frames; ++i) out[i] = render();
        return;
    }
    renderRuns(out, frames);
}

void ToneEngine::renderRuns(float* out, int frames) {
    int done = 0;
    while (done < frames) {
        // A refresh on this very sample rebuilds first, as render would.
        if (refreshCountdown == 0 && listStale()) {
            rebuildActiveList();
            activeFlagsChanged = false;
        }
        // A stale list holds until the next refresh; a fresh one until the
        // end, since only ends can change it, and a run drops ended voices
        // itself.
        int length = frames - done;
        if (listStale() && refreshCountdown > 0) length = std::min(length, int{refreshCountdown});
        activeCount = runs.render(voices.data(), activeList.data(), activeCount, refreshCountdown,
                                  length, out + done);
        done += length;
        // The countdown after `length` renders.
        if (length <= refreshCountdown) {
            refreshCountdown -= length;
        } else {
            refreshCountdown =
                kRendersPerRefresh - 1 - (length - 1 - refreshCountdown) % kRendersPerRefresh;
        }
        for (int k = 0; k < activeCount && !activeFlagsChanged; ++k) {
            if (!voices[activeList[k]].isActive()) activeFlagsChanged = true;
        }
    }
}
