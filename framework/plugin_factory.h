// Each plug-in library supplies this: it builds the plug-in object for a host.
#pragma once

#include "audio_effect.h"

// Answers the new object, or null when it cannot be allocated. Runs on the
// host's thread inside the entry point; must not throw.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
