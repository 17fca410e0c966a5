// Loads a plug-in library the way a host does and keeps one instance of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbtest {

inline std::unique_ptr<tbhost::PluginLibrary> loadLibrary(const std::string& path) {
    std::string error;
    auto library = tbhost::PluginLibrary::load(path, &error);
    EXPECT_TRUE(library) << error;
    return library;
}

class PluginFixture : public ::testing::Test {
protected:
    void loadPlugin(const std::string& path,
                    tbhost::HostSettings settings = tbhost::HostSettings()) {
        library = loadLibrary(path);
        ASSERT_TRUE(library);
        plugin = tbhost::PluginInstance::create(*library, settings);
        ASSERT_TRUE(plugin);
    }

    void TearDown() override {
        plugin.reset();
        library.reset();
    }

    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
};

#ifdef GENERIC_PLUGIN_PATH
// A plug-in made of the framework's defaults: 8 programs, 12 parameters.
class GenericPluginTest : public PluginFixture {
protected:
    void SetUp() override { loadPlugin(GENERIC_PLUGIN_PATH); }
};
#endif

}  // namespace tbtest
