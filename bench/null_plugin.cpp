// A synthesizer that plays nothing: NULL_OUTPUTS outputs of silence, every
// event ignored. Rendered through tonebird-host, its one- and two-output
// builds show what the host and the output file cost by themselves, and what
// a second channel of the file adds (bench/README.md).
#include <algorithm>
#include <new>

#include "audio_effect.h"
#include "plugin_factory.h"

#ifndef NULL_OUTPUTS
#error "NULL_OUTPUTS (the number of outputs) must be defined"
#endif

namespace {

class NullSynth : public AudioEffectX {
public:
    explicit NullSynth(audioMasterCallback host) : AudioEffectX(host, 1, 0) {
        setNumInputs(0);
        setNumOutputs(NULL_OUTPUTS);
        canProcessReplacing();
        isSynth();
        setUniqueID(0x4E756C30 + NULL_OUTPUTS);  // 'Nul0' + outputs
    }

    VstInt32 processEvents(VstEvents* /*events*/) override { return 1; }

    void processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) override {
        for (int c = 0; c < NULL_OUTPUTS; ++c) {
            std::fill(outputs[c], outputs[c] + frames, 0.0f);
        }
    }
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) NullSynth(audioMaster);
}
