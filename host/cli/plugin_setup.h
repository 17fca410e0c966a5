// What every command that makes sound (render, play) does to get a plug-in
// ready: load it for playing and set the parameter values of --set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin_instance.h"
#include "plugin_library.h"
#include "render_options.h"

namespace tbhost {

// A plug-in instance and the library that holds its code; the library is
// declared first so that it outlives the instance.
struct SoundingPlugin {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> plugin;
};

// [main-thread] Loads the plug-in at path as a host that keeps no log of its
// calls or MIDI output, and checks that it has audio outputs. False, with
// *error set, when any of that fails.
bool loadSoundingPlugin(const std::string& path, SoundingPlugin* loaded, std::string* error);

// [main-thread] Finds the index of each setting given by name (as the plug-in
// names it, else without regard to case), then sets each in order. False, with
// *error set and none set, when an index or a name is not the plug-in's.
bool applyParameterSettings(PluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                            std::string* error);

}  // namespace tbhost
