// Hosts build plug-ins to scan them, often where there is no display: the
// plug-in with its editor must come up and answer without one, and an editor
// opened there must not fault.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plugin_instance.h"
#include "plugin_library.h"

namespace {

class WithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        std::string error;
        library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
        ASSERT_TRUE(library) << error;
        plugin = tbhost::PluginInstance::create(*library);
        ASSERT_TRUE(plugin) << "the entry point gave no effect without a display";
    }

    void TearDown() override {
        plugin.reset();
        library.reset();
    }

    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
};

TEST_F(WithoutDisplay, ScanSeesTheEditorAndItsSize) {
    EXPECT_TRUE(plugin->effect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 285);
    EXPECT_EQ(rect->bottom - rect->top, 247);
    EXPECT_EQ(plugin->effectName(), "Tonebird");
}

TEST_F(WithoutDisplay, OpeningTheEditorThereDoesNoHarm) {
    // No window can be made; the editor still builds its controls and the
    // parameters keep working around it.
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 1);
    for (int i = 0; i < 3; ++i) {
        plugin->dispatch(effEditIdle);
    }
    plugin->setProgram(6);
    plugin->dispatch(effEditIdle);
    EXPECT_EQ(plugin->getParameter(0), 0.0f);
    plugin->dispatch(effEditClose);
    plugin->dispatch(effEditClose);  // hosts close twice
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 1);
    plugin->dispatch(effEditIdle);
    EXPECT_TRUE(plugin->log().automations.empty());
}

}  // namespace
