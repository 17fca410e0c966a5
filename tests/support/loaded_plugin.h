// A plug-in loaded through the host library for an in-process test, as the
// host's commands load it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbtest {

// A host that keeps no log of calls or MIDI output, as play and render run
// (and as a stress run needs: it makes millions of callbacks).
inline tbhost::HostSettings quietHost() {
    tbhost::HostSettings settings;
    settings.recordCalls = false;
    settings.recordMidiOut = false;
    return settings;
}

// Loads the plug-in at path and makes an instance from its entry point; a
// fatal failure of the test when either fails. Call under
// ASSERT_NO_FATAL_FAILURE.
inline void loadPlugin(const char* path, const tbhost::HostSettings& settings,
                       std::unique_ptr<tbhost::PluginLibrary>* library,
                       std::unique_ptr<tbhost::PluginInstance>* plugin) {
    std::string error;
    *library = tbhost::PluginLibrary::load(path, &error);
    ASSERT_TRUE(*library) << error;
    *plugin = tbhost::PluginInstance::create(**library, settings);
    ASSERT_TRUE(*plugin);
}

}  // namespace tbtest
