// A host callback for unit tests that build framework objects directly.
#pragma once

#include <vector>

#include "vst_abi.h"

namespace tbtest {

// Plays the host for framework objects built directly in a test. Constructing one makes it
// current, and the static callback reaches it through that shared pointer, logs the opcode and
// answers from the fields. One must therefore be alive whenever the callback runs, and a field
// must be changed before the call whose answer it should affect.
struct FakeHost {
    VstIntPtr version = 2400;
    VstIntPtr tempoAt = 1200000;
    bool timeInfoAvailable = true;
    VstTimeInfo timeInfo{};
    std::vector<VstInt32> opcodes;

    // The callback answers for whichever FakeHost is current.
    static VstIntPtr TONEBIRD_VST_CALL callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr,
                                                void*, float) {
        FakeHost* host = current();
        host->opcodes.push_back(opcode);
        switch (opcode) {
            case audioMasterVersion:
                return host->version;
            case audioMasterTempoAt:
                return host->tempoAt;
            case audioMasterGetTime:
                return host->timeInfoAvailable ? reinterpret_cast<VstIntPtr>(&host->timeInfo) : 0;
            default:
                return 0;
        }
    }

    // The function-local static gives all files that include this header the same pointer, and the
    // returned reference lets the constructor and destructor assign it.
    static FakeHost*& current() {
        static FakeHost* instance = nullptr;
        return instance;
    }

    FakeHost() { current() = this; }
    ~FakeHost() { current() = nullptr; }
};

}  // namespace tbtest
