// GenericEffect's parameter texts: names, labels and display values, and the
// display functions offered to concrete plug-ins.
#include "generic_effect.h"

#include <cstdio>

#include "text_copy.h"

void displayFloat(float value, char* text) {
    std::snprintf(text, kVstMaxParamStrLen + 1, "%.3f", static_cast<double>(value));
}

void float2string(float value, char* text) {
    // Whole digits first, then as many decimals as the text has room for.
    char whole[64];
    int wholeLength = std::snprintf(whole, sizeof(whole), "%.0f", static_cast<double>(value));
    int decimals = kVstMaxParamStrLen - wholeLength - 1;
    if (decimals < 0) {
        decimals = 0;
    }
    std::snprintf(text, kVstMaxParamStrLen + 1, "%.*f", decimals, static_cast<double>(value));
}

void GenericEffect::getParameterName(VstInt32 index, char* text) {
    if (isParameterIndex(index)) {
        char name[32];
        std::snprintf(name, sizeof(name), "Param %d", static_cast<int>(index));
        copyText(text, name, kVstMaxParamStrLen);
    }
}

void GenericEffect::getParameterLabel(VstInt32, char* label) {
    copyText(label, " ", kVstMaxParamStrLen);
}

void GenericEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (isParameterIndex(index)) {
        float2string(currentValues[index].value.load(), text);
    }
}

void GenericEffect::displayOnOff(float value, char* text) {
    copyText(text, value >= 0.5f ? "   On   " : "   Off  ", kVstMaxParamStrLen);
}
