#include "tone_engine.h"

#include <cmath>

#include "note_frequencies.h"

ToneEngine::ToneEngine(float rate) {
    sampleRate =
        (rate >= kMinConstructionSampleRate && std::isfinite(rate)) ? rate : kDefaultSampleRate;
    tableFrequency(0);  // builds the note table here rather than on the audio thread
    voices.reserve(kNumVoices);
    for (int i = 0; i < kNumVoices; ++i) voices.emplace_back(sampleRate, shapeTable.data());
    noteSlots.fill(kNoNote);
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
