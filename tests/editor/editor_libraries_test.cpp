// The editor's libraries (libX11 and what it brings, libpng) are loaded when
// the editor first needs them, not with the plug-in: a host that loads
// tonebird.so to scan it or to play it pays nothing for them. Each test runs
// in a process of its own (ctest runs the cases one by one), which has none of
// them loaded at its start.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugin_instance.h"
#include "plugin_library.h"

namespace {

// The GUI libraries loaded in this process, by file name.
std::vector<std::string> loadedGuiLibraries() {
    std::vector<std::string> found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            for (const char* library : {"libX11.so", "libxcb.so", "libpng16.so", "libXau.so"}) {
                if (name.find(library) != std::string::npos) {
                    static_cast<std::vector<std::string>*>(out)->push_back(name);
                }
            }
            return 0;
        },
        &found);
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

class EditorLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadedGuiLibraries().empty())
            << "the test program itself holds" << joined(loadedGuiLibraries());
        std::string error;
        library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
        ASSERT_TRUE(library) << error;
        plugin = tbhost::PluginInstance::create(*library);
        ASSERT_TRUE(plugin);
    }

    void TearDown() override {
        plugin.reset();
        library.reset();
    }

    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
};

TEST_F(EditorLibraries, ScanningAndPlayingLoadNone) {
    plugin->open();
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(512);
    plugin->resume();
    EXPECT_EQ(plugin->effectName(), "Tonebird");
    ERect* rect = nullptr;
    EXPECT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 1);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 69;
    note.midiData[2] = 100;
    plugin->sendEvents({note});
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    for (int block = 0; block < 4; ++block) plugin->processReplacing(nullptr, outputs, 512);
    float peak = 0.0f;
    for (float sample : left) peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.0f) << "the note sounds";
    plugin->suspend();
    EXPECT_TRUE(loadedGuiLibraries().empty()) << "loaded:" << joined(loadedGuiLibraries());
}

TEST_F(EditorLibraries, OpeningTheEditorLoadsTheWindowSystem) {
    // Without a display the editor cannot show, but it asks for one: that is
    // when libX11 comes in.
    unsetenv("DISPLAY");
    plugin->open();
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 1);
    plugin->dispatch(effEditIdle);
    plugin->dispatch(effEditClose);
    bool x11 = false;
    for (const std::string& name : loadedGuiLibraries()) {
        x11 = x11 || name.find("libX11.so") != std::string::npos;
    }
    EXPECT_TRUE(x11) << "loaded:" << joined(loadedGuiLibraries());
}

}  // namespace
