// The plug-in's processReplacing per host block: the per-sample loop, the
// engine and the MIDI dispatch a host block pays for.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_items.h"
#include "tonebird.h"

namespace {

// Reports VST 2.4 to the plug-in and answers 0 to every other request, so the host side adds next
// to nothing to the measured time.
VstIntPtr TONEBIRD_VST_CALL silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                       float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Args: frames per block, sounding voices.
void BM_ProcessReplacing(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    Tonebird synth(&silentHost);
    AEffect* effect = synth.getAeffect();
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    // "Simple Whistle": a long sustain, so every voice keeps sounding.
    effect->dispatcher(effect, effSetProgram, 0, 3, nullptr, 0.0f);
    // Sized once and not grown afterwards, because the pointers gathered below refer to its
    // elements.
    std::vector<VstMidiEvent> notes(voices);
    std::vector<VstEvent*> pointers;
    for (int v = 0; v < voices; ++v) {
        notes[v] = VstMidiEvent{};
        notes[v].type = kVstMidiType;
        notes[v].byteSize = sizeof(VstMidiEvent);
        // Note on, channel 1, with the voice index as key: 128 voices use keys 0 to 127, each
        // exactly once.
        notes[v].midiData[0] = static_cast<char>(0x90);
        notes[v].midiData[1] = static_cast<char>(v);
        notes[v].midiData[2] = 100;
        pointers.push_back(reinterpret_cast<VstEvent*>(&notes[v]));
    }
    // VstEvents ends in an array of pointers, so the list needs raw storage: the struct plus one
    // pointer per voice is enough however many entries the struct itself declares.
    std::vector<unsigned char> block(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(block.data());
    list->numEvents = voices;
    for (int v = 0; v < voices; ++v) {
        list->events[v] = pointers[v];
    }
    // The notes, the pointers and the list stay alive until the function returns, well past the
    // block that starts the notes.
    effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);

    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    effect->processReplacing(effect, nullptr, outputs, frames);  // notes start
    // No events are sent from here on, so each timed block renders notes that are already held.
    for (auto _ : state) {
        effect->processReplacing(effect, nullptr, outputs, frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // Items are frames, not voice-samples: the time per item grows with the number of voices.
    reportItems(state, frames);
}

BENCHMARK(BM_ProcessReplacing)
    ->ArgNames({"frames", "voices"})
    ->ComputeStatistics("min", fastestRepetition)
    ->Args({64, 16})
    ->Args({512, 16})
    ->Args({64, 128})
    ->Args({512, 128});

}  // namespace
