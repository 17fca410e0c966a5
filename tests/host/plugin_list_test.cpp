// tonebird-host list, and plug-ins named loosely on any command, in folders
// of the test's own (LXVST_PATH, HOME): each plug-in probed in a child
// process, one that crashes or hangs reported and passed over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_run.h"

namespace tbhost {
namespace {

namespace fs = std::filesystem;

class PluginFolder : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        fs::create_directories(root / "home");
        fs::create_directories(root / "plugins");
    }
    void place(const char* from, const std::string& to) {
        fs::create_directories((root / "plugins" / to).parent_path());
        fs::copy_file(from, root / "plugins" / to);
    }
    std::string plugin(const std::string& name) const { return path("plugins/" + name); }
    // A Tonebird of the user's own, where run-main.sh installs one (~/.vst):
    // a machine's folders may hold one, and the cases hold all the same.
    void placeUsersTonebird() {
        fs::create_directories(root / "home" / ".vst");
        fs::copy_file(TONEBIRD_PLUGIN_PATH, root / "home" / ".vst" / "tonebird.so");
    }
    // Only the test's folder and an empty home: the machine's own plug-in
    // folders are searched as well, and the cases do not depend on them.
    HostRun run(const std::vector<std::string>& args) {
        return runHost(args, {"HOME=" + path("home"), "LXVST_PATH=" + path("plugins")},
                       {"VST_PATH", "DISPLAY"});
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(PluginFolder, ListShowsEveryPluginInFoldersAndSubfoldersAndSkipsThoseThatFail) {
    placeUsersTonebird();
    place(TONEBIRD_PLUGIN_PATH, "tonebird.so");
    place(GENERIC_PLUGIN_PATH, "effects/more/Generic-vst.so");
    place(CRASHING_PLUGIN_PATH, "crashing.so");
    place(HANGING_PLUGIN_PATH, "hanging.so");
    place(NOT_A_PLUGIN_PATH, "not-a-plugin.so");
    std::ofstream(plugin("notes.txt")) << "not a library";
    // The same file twice: through a link, and its folder named twice.
    fs::create_symlink(plugin("tonebird.so"), root / "plugins" / "linked.so");
    HostRun list = runHost({"list", "--timeout", "1"},
                           {"HOME=" + path("home"),
                            "LXVST_PATH=" + path("plugins") + ":" + path("plugins")},
                           {"VST_PATH"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(contains(list.out, "Tonebird")) << list.out;
    std::size_t tonebird = list.out.find(" " + plugin("tonebird.so") + "\n");
    ASSERT_NE(tonebird, std::string::npos) << list.out;
    std::string line = list.out.substr(list.out.rfind('\n', tonebird) + 1,
                                       tonebird - list.out.rfind('\n', tonebird));
    EXPECT_TRUE(line.rfind("Tonebird ", 0) == 0) << line;
    EXPECT_TRUE(contains(line, " Korvane ")) << line;
    EXPECT_TRUE(contains(line, " instrument ")) << line;
    EXPECT_TRUE(contains(line, "    0    2  'TBrd'  ")) << line;
    EXPECT_TRUE(contains(list.out, "  'Genr'  " + plugin("effects/more/Generic-vst.so") + "\n"))
        << list.out;
    EXPECT_FALSE(contains(list.out, "linked.so")) << list.out;
    EXPECT_FALSE(contains(list.out, "notes.txt")) << list.out;
    for (const char* name : {"crashing.so", "hanging.so", "not-a-plugin.so"}) {
        EXPECT_FALSE(contains(list.out, name)) << list.out;
    }
    EXPECT_TRUE(contains(list.err, "tonebird-host: warning: '" + plugin("crashing.so") +
                                       "': crashed while probed (signal 6"))
        << list.err;
    EXPECT_TRUE(contains(list.err, "tonebird-host: warning: '" + plugin("hanging.so") +
                                       "': did not answer within 1.0 s while probed (hangs); "
                                       "skipped\n"))
        << list.err;
    EXPECT_TRUE(contains(list.err, "'" + plugin("not-a-plugin.so") + "': ")) << list.err;
    // Tonebird's line appears once, though found three ways. (A Tonebird the
    // machine has in its own folders is another file, with a line of its own.)
    std::size_t lines = 0;
    for (std::size_t at = list.out.find("'TBrd'"); at != std::string::npos;
         at = list.out.find("'TBrd'", at + 1)) {
        const std::size_t end = list.out.find('\n', at);
        lines += contains(list.out.substr(at, end - at), path("plugins/")) ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u) << list.out;
}

TEST_F(PluginFolder, ListAsJsonGivesEachPluginAndEachFailure) {
    place(TONEBIRD_PLUGIN_PATH, "tonebird.so");
    place(CRASHING_PLUGIN_PATH, "sub/crashing.so");
    HostRun list = run({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.rfind("{\n  \"plugins\": [\n", 0), 0u) << list.out;
    EXPECT_TRUE(contains(list.out,
                         "{\"name\": \"Tonebird\", \"vendor\": \"Korvane\", \"product\": "
                         "\"Korvane Tonebird\", \"kind\": \"instrument\", \"inputs\": 0, \"outputs\": 2, "
                         "\"unique_id\": \"TBrd\", \"unique_id_number\": 1413640804, "
                         "\"version\": 1, \"programs\": 8, \"parameters\": 12, \"path\": \"" +
                             plugin("tonebird.so") + "\"}"))
        << list.out;
    EXPECT_TRUE(contains(list.out, "\"failed\": [\n    {\"path\": \"" + plugin("sub/crashing.so") +
                                       "\", \"reason\": \"crashed while probed (signal 6"))
        << list.out;
    EXPECT_EQ(list.out.substr(list.out.size() - 4), "]\n}\n");
}

TEST_F(PluginFolder, ListRefusesBadOptionsWithItsUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"list", "--timeout", "0"}, {"list", "--timeout", "soon"}, {"list", "extra"},
        {"list", "--frobnicate"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        HostRun list = run(args);
        EXPECT_EQ(list.status, 2);
        EXPECT_TRUE(contains(list.err, "\n\nusage: tonebird-host list")) << list.err;
        EXPECT_EQ(list.out, "");
    }
}

// The names are the test's own: a machine may have a Tonebird of its own
// (tonebird.so in /usr/local/lib/vst), which a name such as 'tonebird' fits too.
TEST_F(PluginFolder, NamesMatchFilesAndEffectNamesWithoutRegardToCase) {
    placeUsersTonebird();
    place(TONEBIRD_PLUGIN_PATH, "tbtestbird.so");
    place(TONEBIRD_PLUGIN_PATH, "deep/er/Birdy_vst.so");
    place(GENERIC_PLUGIN_PATH, "effects/Generic-VST.so");
    struct Case {
        const char* name;
        const char* found;  // under plugins/
    };
    const Case cases[] = {
        {"tbtestbird", "tbtestbird.so"},
        {"TBTESTBIRD", "tbtestbird.so"},
        {"TbTestBird.SO", "tbtestbird.so"},
        {"birdy", "deep/er/Birdy_vst.so"},
        {"Birdy_VST", "deep/er/Birdy_vst.so"},
        {"birdy_vst.so", "deep/er/Birdy_vst.so"},
        {"generic", "effects/Generic-VST.so"},
        {"Generic-vst", "effects/Generic-VST.so"},
        {"generic effect PLUGIN", "effects/Generic-VST.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun info = run({"info", c.name});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.out.rfind("Plug-in: " + plugin(c.found) + "\n", 0), 0u) << info.out;
    }
}

TEST_F(PluginFolder, TwoFilesThatFitAreAnErrorNamingBoth) {
    placeUsersTonebird();
    place(TONEBIRD_PLUGIN_PATH, "a/Twin.so");
    place(TONEBIRD_PLUGIN_PATH, "b/twin-vst.so");
    HostRun byFile = run({"info", "twin"});
    EXPECT_EQ(byFile.status, 1);
    EXPECT_EQ(byFile.err, "tonebird-host: plug-in name 'twin' fits 2 files by file name: '" +
                              plugin("a/Twin.so") + "' and '" + plugin("b/twin-vst.so") +
                              "'; give the path of the one to use\n");
    // Both say they are the generic test plug-in (an effect name no plug-in
    // of the machine's has, where Tonebird's may be installed).
    place(GENERIC_PLUGIN_PATH, "c/First.so");
    place(GENERIC_PLUGIN_PATH, "d/Second.so");
    HostRun byEffect = run({"render", "generic effect plugin", "song.mid", path("out.wav")});
    EXPECT_EQ(byEffect.status, 1);
    EXPECT_TRUE(contains(byEffect.err,
                         "plug-in name 'generic effect plugin' fits 2 files by effect name: '" +
                             plugin("c/First.so") + "' and '" + plugin("d/Second.so") + "'"))
        << byEffect.err;
    EXPECT_FALSE(fs::exists(path("out.wav")));
}

}  // namespace
}  // namespace tbhost
