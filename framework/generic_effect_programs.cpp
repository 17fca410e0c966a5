// GenericEffect's program bank and current values: selecting, naming and
// copying programs, setting and reading parameters.
#include "generic_effect.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "aeff_editor.h"
#include "text_copy.h"

namespace {

void initialiseEntries(ParamEntry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        entries[i].value = 0.0f;
        entries[i].controller = defaultController(i);
    }
}

}  // namespace

int defaultController(int parameterIndex) {
    // Parameter 0 gets controller 1 and parameter 126 gets 127; all later ones share 127.
    return parameterIndex + 1 < kHighestController ? parameterIndex + 1 : kHighestController;
}

EffectProgram::~EffectProgram() { delete[] values; }

bool EffectProgram::initialise(int numParams) {
    // Frees the entries of an earlier call, so a program can be initialised again. If the new
    // allocation fails, values is left null.
    delete[] values;
    values = new (std::nothrow) ParamEntry[numParams > 0 ? numParams : 1];
    if (values == nullptr) {
        return false;
    }
    initialiseEntries(values, numParams);
    copyText(name, "Init", kProgramNameSize - 1);
    return true;
}

bool GenericEffect::allocatePrograms(int programCount, int parameterCount) {
    int entryCount = parameterCount > 0 ? parameterCount : 1;
    currentValues = new (std::nothrow) ParamEntry[entryCount];
    // At least one element is requested even for a count of zero or less, while the loops below
    // use the real count.
    programs = new (std::nothrow) EffectProgram[programCount > 0 ? programCount : 1];
    if (currentValues == nullptr || programs == nullptr) {
        return false;
    }
    initialiseEntries(currentValues, parameterCount);
    for (int p = 0; p < programCount; ++p) {
        if (!programs[p].initialise(parameterCount)) {
            return false;
        }
        // Replaces the name "Init" set by initialise; numbering starts at "Preset 0".
        std::snprintf(programs[p].name, kProgramNameSize, "Preset %d", p);
    }
    return true;
}

void GenericEffect::setProgram(VstInt32 program) {
    if (!isProgramIndex(program)) {
        return;
    }
    // This must come before the loop. setParameter writes each value into the current program too,
    // so with the old index still in place the previous program would be overwritten with the new
    // one's values.
    curProgram = program;
    for (int i = 0; i < numParams; ++i) {
        // Going through the virtual setParameter lets an override and an open editor follow the
        // program change.
        setParameter(i, programs[program].values[i].value.load());
    }
}

void GenericEffect::setProgramName(char* name) {
    // curProgram is atomic and is read once, so the index that is checked is also the one used.
    const VstInt32 program = curProgram;
    if (isProgramIndex(program)) {
        copyText(programs[program].name, name, kProgramNameSize - 1);
    }
}

void GenericEffect::getProgramName(char* name) {
    const VstInt32 program = curProgram;
    copyText(name, isProgramIndex(program) ? programs[program].name : "", kVstMaxProgNameLen);
}

bool GenericEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (!isProgramIndex(index)) {
        return false;
    }
    copyText(text, programs[index].name, kVstMaxProgNameLen);
    return true;
}

bool GenericEffect::copyProgram(VstInt32 destination) {
    const VstInt32 program = curProgram;
    if (!isProgramIndex(destination) || !isProgramIndex(program)) {
        return false;
    }
    const EffectProgram& source = programs[program];
    EffectProgram& target = programs[destination];
    // Stored entries are copied, controllers and name included; currentValues and the selected
    // program stay as they are.
    for (int i = 0; i < numParams; ++i) {
        target.values[i].value = source.values[i].value.load();
        target.values[i].controller = source.values[i].controller;
    }
    std::memcpy(target.name, source.name, kProgramNameSize);
    return true;
}

void GenericEffect::setParameter(VstInt32 index, float value) {
    if (!isParameterIndex(index)) {
        return;
    }
    currentValues[index].value = value;
    // Each edit goes into the selected program as well as currentValues, so it is still there
    // after switching to another program and back.
    programs[curProgram.load(std::memory_order_relaxed)].values[index].value = value;
    if (editor != nullptr) {
        editor->postUpdate();
        editor->setParameter(index, value);
    }
}

float GenericEffect::getParameter(VstInt32 index) {
    // An index out of range reads as 0.0.
    return isParameterIndex(index) ? currentValues[index].value.load() : 0.0f;
}

int GenericEffect::getNumParams() { return numParams; }
