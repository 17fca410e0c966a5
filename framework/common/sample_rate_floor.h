// The lowest sample rate taken from a host. The framework does not believe a
// host's rate at or below it (resume keeps 44100 Hz), and a voice starting
// below it takes the default, so a rate that passed the framework passes the
// voice too. The engine's construction floor (16000 Hz) is a rule of its own.
#pragma once

constexpr float kLowestHostSampleRate = 11025.0f;
