// The instrument's eight factory programs.
#pragma once

#include "tonebird.h"

struct FactoryProgram {
    const char* name;
    float values[kTonebirdParams];
};

extern const FactoryProgram kFactoryPrograms[kTonebirdPrograms];
