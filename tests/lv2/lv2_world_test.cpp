// The tests' LV2 world: the build's bundle and the LV2 vocabularies, nothing
// else the machine has, whatever /usr/lib/lv2 or ~/.lv2 hold or LV2_PATH
// names; and a second, unrelated bundle beside ours leaves the instrument
// found, instantiated and sounding as alone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lv2_world_folder.h"
#include "paired_render.h"

namespace {

using namespace tblv2test;

constexpr float kRate = 44100.0f;
constexpr std::int32_t kMaxBlock = 256;

std::vector<std::string> pluginUris(const Lv2World& world) {
    std::vector<std::string> uris;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world.world());
    LILV_FOREACH (plugins, i, plugins) {
        uris.push_back(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(plugins, i))));
    }
    return uris;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : variable(name) {
        const char* old = getenv(name);
        hadValue = old != nullptr;
        oldValue = hadValue ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (hadValue) {
            setenv(variable, oldValue.c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }

private:
    const char* variable;
    bool hadValue = false;
    std::string oldValue;
};

TEST(Lv2WorldFolderTest, HoldsTheBundleAndTheVocabulariesOnly) {
    const Lv2WorldFolder& folder = Lv2WorldFolder::standard();
    ASSERT_EQ(folder.error(), "");
    // LV2_PATH naming a folder with another plug-in does not reach the world.
    Lv2WorldFolder elsewhere;
    ASSERT_TRUE(elsewhere.addNeighbour());
    ScopedVariable lv2Path("LV2_PATH", elsewhere.path());

    Lv2World world(folder);
    ASSERT_NE(world.plugin(), nullptr) << world.folderError();
    EXPECT_EQ(pluginUris(world), std::vector<std::string>{tblv2::kPluginUri});
    // The vocabularies are there: lv2core names the instrument class.
    LilvNode* instrumentClass = world.uri("http://lv2plug.in/ns/lv2core#InstrumentPlugin");
    const LilvPluginClass* found = lilv_plugin_classes_get_by_uri(
        lilv_world_get_plugin_classes(world.world()), instrumentClass);
    lilv_node_free(instrumentClass);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(lilv_node_as_string(lilv_plugin_class_get_label(found)), "Instrument Plugin");
}

TEST(Lv2WorldFolderTest, ANeighbourBundleLeavesTheInstrumentSoundingAsAlone) {
    Lv2WorldFolder folder;
    ASSERT_EQ(folder.error(), "");
    ASSERT_TRUE(folder.addNeighbour());
    Lv2World world(folder);
    ASSERT_NE(world.plugin(), nullptr) << world.folderError();
    std::vector<std::string> uris = pluginUris(world);
    std::sort(uris.begin(), uris.end());
    EXPECT_EQ(uris, (std::vector<std::string>{tblv2::kPluginUri, kNeighbourUri}));

    VstReference vst(kRate, kMaxBlock);
    ASSERT_TRUE(vst.valid());
    Lv2TestInstance lv2(world, kRate, kMaxBlock);
    ASSERT_TRUE(lv2.valid());
    const std::vector<float> values = vst.programValues(3);
    vst.instance().setProgram(3);
    std::copy(values.begin(), values.end(), lv2.controls);
    lv2.activate();
    const std::vector<Cycle> cycles = cyclesOf(testSong(), {256, 100, 17});
    EXPECT_TRUE(sameSound(renderLv2(lv2, cycles), renderVst(vst, cycles)));
    lv2.deactivate();
}

}  // namespace
