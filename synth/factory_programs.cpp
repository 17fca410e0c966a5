#include "factory_programs.h"

// Octave, AEnv A D S R Len, PEnv A D S R Len, PEnv Dep.
const FactoryProgram kFactoryPrograms[kTonebirdPrograms] = {
    {"Blips & Bloops",
     {1.0f, 0.4f, 0.6f, 0.0f, 0.6f, 0.01f, 0.023f, 0.023f, 0.0f, 0.023f, 0.099f, 1.0f}},
    {"Watery",
     {1.0f, 0.1f, 0.35f, 0.0f, 0.35f, 0.04f, 0.023f, 0.023f, 0.0f, 0.023f, 0.099f, 0.435f}},
    {"Sub Thing",
     {0.275f, 0.221f, 0.023f, 0.0f, 0.023f, 0.382f, 0.16f, 0.023f, 0.0f, 0.023f, 0.176f, 0.092f}},
    {"Simple Whistle",
     {0.725f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f}},
    {"Woup",
     {0.733f, 0.023f, 0.336f, 0.0f, 0.336f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.58f}},
    {"Baow",
     {0.5f, 0.023f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f}},
    {"Kick Drum",
     {0.0f, 0.001f, 0.304f, 0.0f, 0.304f, 0.0625f, 0.0f, 0.244f, 0.0f, 0.244f, 0.0625f, 0.481f}},
    {"Cute",
     {0.5f, 0.004f, 0.304f, 0.397f, 0.304f, 0.0625f, 0.0f, 0.244f, 0.878f, 0.244f, 0.0625f,
      0.267f}},
};
