// Debian's LV2 tools on the built bundle: lv2ls lists the instrument, lv2info
// shows its ports with the VST 2 library's parameter names, its eight
// presets with the program names and its X11 UI, lv2_validate finds nothing
// wrong with its Turtle. The tools see a private world (the bundle, the
// vocabularies, and in some tests a neighbour bundle of the test's own), never
// what else the machine has installed. A missing tool fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "lv2_bundle_layout.h"
#include "lv2_world_folder.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace {

using tblv2test::Lv2WorldFolder;

constexpr int kToolLimitMs = 60000;

// Runs a tool of lilv-utils on world; its output, or a failure.
::testing::AssertionResult runTool(const Lv2WorldFolder& world,
                                   const std::vector<std::string>& argv, std::string* out) {
    if (!world.error().empty()) {
        return ::testing::AssertionFailure() << world.error();
    }
    tbtest::ChildProcess tool;
    if (!tool.start(argv, {world.environment()})) {
        return ::testing::AssertionFailure() << "cannot start " << argv[0];
    }
    if (!tool.waitForExit(kToolLimitMs)) {
        return ::testing::AssertionFailure() << argv[0] << " did not end";
    }
    if (tool.exitCode() == 127) {
        return ::testing::AssertionFailure()
               << argv[0] << " is not installed (Debian package lilv-utils)";
    }
    if (tool.exitCode() != 0) {
        return ::testing::AssertionFailure() << argv[0] << " failed: " << tool.err;
    }
    if (!tool.err.empty()) {
        return ::testing::AssertionFailure() << argv[0] << " complained: " << tool.err;
    }
    *out = tool.out;
    return ::testing::AssertionSuccess();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool listed(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Loads the VST 2 library so that the expected names come from the plug-in itself and not from
// copies in the tests.
class Lv2ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use plugin
        // without checking it.
        ASSERT_TRUE(library) << error;
        plugin = tbhost::PluginInstance::create(*library);
        ASSERT_TRUE(plugin);
    }

    // Members are destroyed in reverse order: the instance goes before the library it was created
    // from, so this order must stay.
    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
};

// lv2ls lists every plug-in it finds, one URI a line: the instrument is one
// of them, as a user would look for it among whatever else is installed.
TEST_F(Lv2ToolsTest, Lv2lsListsTheInstrument) {
    std::string out;
    ASSERT_TRUE(runTool(Lv2WorldFolder::standard(), {"lv2ls"}, &out));
    EXPECT_TRUE(listed(linesOf(out), tblv2::kPluginUri)) << out;
}

// A second, unrelated bundle beside ours: lv2ls lists both, and lv2info still
// answers for ours alone.
TEST_F(Lv2ToolsTest, ANeighbourBundleLeavesTheInstrumentFoundAndDescribed) {
    Lv2WorldFolder world;
    ASSERT_TRUE(world.addNeighbour()) << world.path();
    std::string out;
    ASSERT_TRUE(runTool(world, {"lv2ls"}, &out));
    const std::vector<std::string> lines = linesOf(out);
    EXPECT_TRUE(listed(lines, tblv2::kPluginUri)) << out;
    EXPECT_TRUE(listed(lines, tblv2test::kNeighbourUri)) << out;
    EXPECT_EQ(lines.size(), 2u) << out;

    ASSERT_TRUE(runTool(world, {"lv2info", tblv2::kPluginUri}, &out));
    EXPECT_NE(out.find("Name:              " + plugin->effectName() + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find(tblv2test::kNeighbourUri), std::string::npos) << out;
}

TEST_F(Lv2ToolsTest, Lv2infoShowsPortsPresetsAndUi) {
    std::string out;
    ASSERT_TRUE(runTool(Lv2WorldFolder::standard(), {"lv2info", tblv2::kPluginUri}, &out));
    EXPECT_NE(out.find("Name:              " + plugin->effectName() + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Class:             Instrument Plugin"), std::string::npos);
    EXPECT_NE(out.find("Author:            " + plugin->vendorString()), std::string::npos);
    EXPECT_NE(out.find("http://lv2plug.in/ns/ext/state#interface"), std::string::npos);

    // Sixteen ports: a control per parameter with its name, then MIDI and audio.
    for (std::uint32_t port = 0; port < tblv2::kPortCount; ++port) {
        EXPECT_NE(out.find("Port " + std::to_string(port) + ":"), std::string::npos) << port;
    }
    EXPECT_EQ(out.find("Port " + std::to_string(tblv2::kPortCount) + ":"), std::string::npos);
    for (VstInt32 i = 0; i < plugin->effect()->numParams; ++i) {
        EXPECT_NE(out.find("Name:        " + plugin->parameterName(i) + "\n"), std::string::npos)
            << i;
    }
    EXPECT_NE(out.find("Symbol:      midi_in"), std::string::npos);
    EXPECT_NE(out.find("http://lv2plug.in/ns/ext/atom#AtomPort"), std::string::npos);
    EXPECT_NE(out.find("Symbol:      out_left"), std::string::npos);
    EXPECT_NE(out.find("Symbol:      out_right"), std::string::npos);

    const std::size_t presets = out.find("Presets:");
    ASSERT_NE(presets, std::string::npos);
    for (VstInt32 k = 0; k < plugin->effect()->numPrograms; ++k) {
        EXPECT_NE(out.find("\t         " + plugin->programNameIndexed(k) + "\n", presets),
                  std::string::npos)
            << k;
    }

    EXPECT_NE(out.find(std::string("UIs:\n\t\t") + tblv2::kUiUri + "\n"), std::string::npos);
    EXPECT_NE(out.find("Class:  http://lv2plug.in/ns/extensions/ui#X11UI"), std::string::npos);
    EXPECT_NE(out.find(std::string(tblv2::kBundleFolder) + "/" + tblv2::kUiBinary),
              std::string::npos);
}

// The bundle's Turtle against the LV2 vocabularies' own schemas (lv2_validate
// of lv2-dev, with sord_validate of Debian's sordi).
TEST_F(Lv2ToolsTest, Lv2ValidateFindsNoErrors) {
    const std::string bundle = std::string(TONEBIRD_LV2_FOLDER) + "/" + tblv2::kBundleFolder + "/";
    // Does not go through runTool, since here text on stderr alone is no failure and both streams
    // are shown when a check fails.
    tbtest::ChildProcess validator;
    ASSERT_TRUE(validator.start({"lv2_validate", bundle + tblv2::kManifestFile,
                                 bundle + tblv2::kPluginFile, bundle + tblv2::kPresetsFile}));
    ASSERT_TRUE(validator.waitForExit(kToolLimitMs)) << "lv2_validate did not end";
    ASSERT_NE(validator.exitCode(), 127) << "lv2_validate is not installed (lv2-dev, sordi)";
    EXPECT_EQ(validator.exitCode(), 0) << validator.out << validator.err;
    // Asks for the validator's own summary besides the exit code; "Found 10 errors" does not
    // contain this text.
    EXPECT_NE(validator.out.find("Found 0 errors"), std::string::npos)
        << validator.out << validator.err;
    // lv2_validate hands the work to sord_validate, and this names a missing helper as the cause.
    EXPECT_EQ(validator.err.find("sord_validate: not found"), std::string::npos) << validator.err;
}

}  // namespace
