// A plug-in that plays back what the host told it, one fact per output:
//   0: at each note-on's deltaFrames, the note number / 128 (0 elsewhere)
//   1: ppqPos of audioMasterGetTime, asked once per block
//   2: audioMasterTempoAt at the block's samplePos, in beats per minute
//   3: barStartPos
//   4: the time info flags
//   5: how many events arrived for the block
// Every event it receives goes back to the host at once.
#include <new>

#include "audio_effect.h"
#include "plugin_factory.h"

namespace {

constexpr int kOutputs = 6;
constexpr int kMaxEvents = 512;
constexpr float kNoteScale = 1.0f / 128.0f;

class ProbeEffect : public AudioEffectX {
public:
    explicit ProbeEffect(audioMasterCallback host) : AudioEffectX(host, 1, 0) {
        setNumInputs(0);
        setNumOutputs(kOutputs);
        canProcessReplacing();
        isSynth();
        setUniqueID(0x50726F62);  // 'Prob'
    }

    VstInt32 processEvents(VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents && count < kMaxEvents; ++i) {
            VstEvent* event = eventEntries(events)[i];
            if (event->type == kVstMidiType) {
                received[count++] = *reinterpret_cast<VstMidiEvent*>(event);
            }
        }
        sendVstEventsToHost(events);
        return 1;
    }

    void processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) override {
        VstTimeInfo* info = getTimeInfo(kVstPpqPosValid | kVstTempoValid | kVstBarsValid);
        float ppq = info != nullptr ? static_cast<float>(info->ppqPos) : -1.0f;
        float bar = info != nullptr ? static_cast<float>(info->barStartPos) : -1.0f;
        float flags = info != nullptr ? static_cast<float>(info->flags) : -1.0f;
        VstInt32 position = info != nullptr ? static_cast<VstInt32>(info->samplePos) : 0;
        float bpm = static_cast<float>(tempoAt(position)) * 0.0001f;
        for (VstInt32 i = 0; i < frames; ++i) {
            outputs[0][i] = 0.0f;
            outputs[1][i] = ppq;
            outputs[2][i] = bpm;
            outputs[3][i] = bar;
            outputs[4][i] = flags;
            outputs[5][i] = static_cast<float>(count);
        }
        for (int e = 0; e < count; ++e) {
            const VstMidiEvent& event = received[e];
            bool noteOn = (event.midiData[0] & 0xF0) == 0x90 && event.midiData[2] != 0;
            if (noteOn && event.deltaFrames >= 0 && event.deltaFrames < frames) {
                outputs[0][event.deltaFrames] = static_cast<float>(event.midiData[1]) * kNoteScale;
            }
        }
        count = 0;
    }

private:
    VstMidiEvent received[kMaxEvents] = {};
    int count = 0;
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) ProbeEffect(audioMaster);
}
