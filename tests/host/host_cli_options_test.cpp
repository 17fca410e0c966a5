// The conventions every tonebird-host command keeps: help and version, one
// error prefix, unknown options named, and plug-ins found by name.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "host_run.h"

namespace tbhost {
namespace {

namespace fs = std::filesystem;

// Each test runs the host with a list of arguments and compares its exit status, output and error
// text with what is expected. The first two go through tables of command lines that need no real
// plug-in. The rest share a fixture that copies the built library into folders under the test's
// own root and pairs environment() with unset(), so that the search variables come from the test
// alone. Copies have to be placed before the run that is to find them.
bool startsWith(const std::string& text, const std::string& start) {
    // compare() clips its range to the text, so a text shorter than start is a mismatch, not an
    // exception.
    return text.compare(0, start.size(), start) == 0;
}

TEST(HostHelp, EveryCommandAnswersHelpOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        const char* usage;
    };
    // Help has to win wherever it stands: the render row with x.so still lacks its other
    // arguments, yet must end with status 0 and not a usage fault.
    const Case cases[] = {
        {{"--help"}, "usage: tonebird-host COMMAND"},
        {{"-h"}, "usage: tonebird-host COMMAND"},
        {{"info", "--help"}, "usage: tonebird-host info PLUGIN"},
        {{"info", "-h"}, "usage: tonebird-host info PLUGIN"},
        {{"render", "--help"}, "usage: tonebird-host render PLUGIN"},
        {{"render", "x.so", "-h"}, "usage: tonebird-host render PLUGIN"},
        {{"edit", "--help"}, "usage: tonebird-host edit PLUGIN"},
        {{"edit", "-h", "x.so"}, "usage: tonebird-host edit PLUGIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0]);
        HostRun run = runHost(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(startsWith(run.out, c.usage)) << run.out;
        EXPECT_EQ(run.err, "");
    }
    HostRun version = runHost({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tonebird-host ") + TONEBIRD_VERSION + "\n");
}

// Whatever the command, a fault is one line that starts "tonebird-host: ",
// usage faults (status 2) followed by that command's usage.
TEST(HostErrors, EveryCommandSpeaksWithOnePrefix) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string firstLine;
    };
    // Each text is only the start of the message, so a reason may follow the library's name. The
    // render row with status 1 names a missing plug-in too but expects the MIDI file's message:
    // the song has to be read before the plug-in is loaded.
    const Case cases[] = {
        {{"info", "/nonexistent/plugin.so"}, 1, "tonebird-host: cannot load plug-in library '/nonexistent/plugin.so'"},
        {{"edit", "/nonexistent/plugin.so"}, 1, "tonebird-host: cannot load plug-in library '/nonexistent/plugin.so'"},
        {{"render", "/nonexistent/plugin.so", "a.mid", "a.wav"},
         1,
         "tonebird-host: cannot read MIDI file 'a.mid'"},
        {{"info"}, 2, "tonebird-host: missing argument (PLUGIN)"},
        {{"info", "a.so", "b.so"}, 2, "tonebird-host: too many arguments: 'b.so' after PLUGIN"},
        {{"info", "--frobnicate", "a.so"}, 2, "tonebird-host: unknown option '--frobnicate'"},
        {{"edit", "-z", "a.so"}, 2, "tonebird-host: unknown option '-z'"},
        {{"render", "a.so", "a.mid", "a.wav", "--frobnicate"},
         2,
         "tonebird-host: unknown option '--frobnicate'"},
        {{"--frobnicate"}, 2, "tonebird-host: unknown option '--frobnicate'"},
        {{"frobnicate"}, 2, "tonebird-host: unknown command 'frobnicate'"},
        // Bad values are faults of the command line too.
        {{"edit", "--screenshot", "shot.jpg", "a.so"},
         2,
         "tonebird-host: bad value 'shot.jpg' for --screenshot: a file name ending in .png"},
        {{"edit", "--program", "", "a.so"},
         2,
         "tonebird-host: bad value '' for --program: a program index or name"},
        {{"render", "a.so", "a.mid", "a.wav", "--gain", "abc"},
         2,
         "tonebird-host: bad value 'abc' for --gain: decibels from -100 to 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        // DISPLAY is named for removal, as in unset() below, so the edit rows do not depend on the
        // machine having a screen.
        HostRun run = runHost(c.args, {}, {"DISPLAY"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(startsWith(run.err, c.firstLine)) << run.err;
        if (c.status == 2) {
            // The message, a blank line and the command's one-line usage.
            EXPECT_NE(run.err.find("\n\nusage: tonebird-host"), std::string::npos) << run.err;
            // One line end closes the message, one makes the blank line, one closes the usage; a
            // usage of two lines would make four.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
        } else {
            // The first line end must be the last character, so there is exactly one line. An
            // empty text would pass here, as size() - 1 wraps round to npos, but the prefix check
            // above rules it out.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
        EXPECT_EQ(run.out, "");
    }
}

// A plug-in named without a folder is looked for where Linux hosts look.
class PluginByName : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        fs::create_directories(root / "home");
    }
    // A copy of Tonebird's library as folder/name.
    void place(const std::string& folder, const std::string& name = "tonebird.so") {
        fs::create_directories(root / folder);
        // copy_file throws when the target exists, so a test can place a given folder and name
        // only once.
        fs::copy_file(TONEBIRD_PLUGIN_PATH, root / folder / name);
    }
    // The environment of a run: HOME in the test's folder, the search paths
    // as given (relative to the folder), nothing else the test machine has.
    std::vector<std::string> environment(const std::string& lxvst, const std::string& vst) {
        std::vector<std::string> set = {"HOME=" + path("home")};
        if (!lxvst.empty()) {
            // The list begins with a folder that no test creates, so the search has to go on past
            // a missing entry to reach the real one.
            set.push_back("LXVST_PATH=" + path("none") + ":" + path(lxvst));
        }
        if (!vst.empty()) {
            set.push_back("VST_PATH=" + path(vst));
        }
        return set;
    }
    // The counterpart of environment(), to be called with the same arguments: a variable left
    // empty there is named here for removal, so it is not inherited from the machine running the
    // test.
    std::vector<std::string> unset(const std::string& lxvst, const std::string& vst) {
        std::vector<std::string> names = {"DISPLAY"};
        if (lxvst.empty()) {
            names.push_back("LXVST_PATH");
        }
        if (vst.empty()) {
            names.push_back("VST_PATH");
        }
        return names;
    }
};

TEST_F(PluginByName, IsFoundInTheSearchPathsInOrder) {
    place("lxvst");
    place("vst");
    place("home/.vst");
    place("home/.lxvst");
    struct Case {
        std::string lxvst;
        std::string vst;
        std::string name;
        std::string found;
    };
    // Copies lie in all four folders, so the path printed shows which was searched first. The
    // first three rows drop one variable at a time and the next folder wins: LXVST_PATH, then
    // VST_PATH, then .vst under HOME.
    const Case cases[] = {
        {"lxvst", "vst", "tonebird", "lxvst/tonebird.so"},
        {"", "vst", "tonebird", "vst/tonebird.so"},
        {"", "", "tonebird", "home/.vst/tonebird.so"},
        {"", "", "tonebird.so", "home/.vst/tonebird.so"},
        {"lxvst", "", "tonebird.so", "lxvst/tonebird.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        HostRun run = runHost({"info", c.name}, environment(c.lxvst, c.vst), unset(c.lxvst, c.vst));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(startsWith(run.out, "Plug-in: " + path(c.found) + "\n")) << run.out;
    }
    // With this copy gone .lxvst is next in order; those in lxvst and vst remain, but no variable
    // points to them in this run.
    fs::remove(root / "home/.vst/tonebird.so");
    HostRun lxvst = runHost({"info", "tonebird"}, environment("", ""), unset("", ""));
    ASSERT_EQ(lxvst.status, 0) << lxvst.err;
    EXPECT_TRUE(startsWith(lxvst.out, "Plug-in: " + path("home/.lxvst/tonebird.so") + "\n"));
}

TEST_F(PluginByName, WhenMissingTheErrorSaysWhereItLooked) {
    HostRun run = runHost({"info", "no-such-plugin"}, environment("lxvst", "vst"),
                          unset("lxvst", "vst"));
    EXPECT_EQ(run.status, 1);
    // The whole text is compared, so the order of the folders counts. No copy is placed in this
    // test: folders that do not exist are listed all the same.
    EXPECT_EQ(run.err, "tonebird-host: no plug-in 'no-such-plugin': no file of that name, and no "
                       "no-such-plugin.so nor plug-in of that name in " +
                           path("none") + ", " + path("lxvst") + ", " + path("vst") + ", " +
                           path("home/.vst") + ", " + path("home/.lxvst") +
                           ", /usr/local/lib/vst, /usr/local/lib/lxvst, /usr/local/lib64/vst, "
                           "/usr/local/lib64/lxvst, /usr/lib/vst, /usr/lib/lxvst, /usr/lib64/vst, "
                           "/usr/lib64/lxvst ('tonebird-host list' shows the plug-ins there)\n");
}

TEST_F(PluginByName, EveryCommandFindsItTheSameWay) {
    place("home/.vst");
    // A single note-on is song enough, as only the exit status and the written file are checked,
    // not the sound.
    std::string midi = file("song.mid", smf::singleTrackFile(smf::event(0, {0x90, 60, 100})));
    HostRun render = runHost({"render", "tonebird", midi, path("song.wav"), "-q"},
                             environment("", ""), unset("", ""));
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_TRUE(fs::exists(path("song.wav")));
    // Found and loaded; the editor then needs a display.
    HostRun edit = runHost({"edit", "tonebird", "--program", "Kick Drum"}, environment("", ""),
                           unset("", ""));
    EXPECT_EQ(edit.status, 1);
    EXPECT_TRUE(startsWith(edit.err, "tonebird-host: cannot open the X display")) << edit.err;
}

TEST_F(PluginByName, APathOrAFileHereIsUsedAsGiven) {
    place("here");
    // A name holding a slash is a path: it is not looked for elsewhere, even
    // when a plug-in of its file name lies on the search paths.
    place("home/.vst");
    HostRun relative = runHost({"info", path("here") + "/./tonebird.so"}, environment("", ""),
                               unset("", ""));
    EXPECT_EQ(relative.status, 0) << relative.err;
    // The copy in home/.vst has this file name, so a search would succeed. Failing with the
    // message for a library that cannot be loaded, not the one for an unknown name, shows that
    // none was made.
    HostRun missing = runHost({"info", path("elsewhere/tonebird.so")}, environment("", ""),
                              unset("", ""));
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(startsWith(missing.err, "tonebird-host: cannot load plug-in library '" +
                                            path("elsewhere/tonebird.so") + "'"))
        << missing.err;
}

}  // namespace
}  // namespace tbhost
