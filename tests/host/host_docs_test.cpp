// tonebird-host's manual page and bash completion as the host component
// installs them: the page renders without a warning and names every option
// each command's help lists; the completion completes commands, options,
// plug-in names from the search folders and program names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "child_process.h"
#include "host_run.h"

namespace tbhost {
namespace {

namespace fs = std::filesystem;

// Before each test CMake installs the host component into a prefix under the test's folder, and
// the tests work on those installed files. One checks that they are there, one renders the manual
// page and looks in it for the options each command's help prints, and one calls the completion
// function in a bash of its own. A failed install is a fatal failure in SetUp, so the test body is
// then not run.
class InstalledHost : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        tbtest::ProgramResult install = tbtest::runProgram(
            {CMAKE_COMMAND, "--install", TONEBIRD_BUILD_DIR, "--component", "host", "--prefix",
             path("prefix")});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    }
    std::string installed(const std::string& name) const { return path("prefix/" + name); }
};

TEST_F(InstalledHost, PutsTheHostItsPageAndItsCompletionUnderThePrefix) {
    for (const char* name : {"bin/tonebird-host", "share/man/man1/tonebird-host.1",
                             "share/bash-completion/completions/tonebird-host"}) {
        EXPECT_TRUE(fs::is_regular_file(installed(name))) << name;
    }
}

TEST_F(InstalledHost, ManualPageRendersWithoutWarningsAndNamesEveryOption) {
    // Warnings go to standard error, which must stay empty. Fixed width, locale and pager keep the
    // user's own settings out of the result.
    tbtest::ProgramResult page =
        tbtest::runProgram({"man", "--warnings", "-E", "UTF-8", "-l",
                            installed("share/man/man1/tonebird-host.1")},
                           {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANPAGER=cat", "PAGER=cat"});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("TONEBIRD-HOST(1)"), std::string::npos) << page.out;
    // man breaks words at their hyphens: read it with them joined again.
    std::string text;
    // The UTF-8 bytes of U+2010, the hyphen at a break, and the line end. The loop also drops the
    // next line's indent, so "--save", this mark, some spaces and "bank" become "--save-bank".
    const std::string brokenHyphen = "\xE2\x80\x90\n";
    for (std::size_t i = 0; i < page.out.size();) {
        if (page.out.compare(i, brokenHyphen.size(), brokenHyphen) == 0) {
            text += '-';
            i += brokenHyphen.size();
            while (i < page.out.size() && page.out[i] == ' ') {
                ++i;
            }
        } else {
            text += page.out[i++];
        }
    }
    for (const char* command : {"list", "info", "render", "edit", "play"}) {
        SCOPED_TRACE(command);
        HostRun help = runHost({command, "--help"});
        ASSERT_EQ(help.status, 0) << help.err;
        // Every "--name" that starts a word of the help.
        std::set<std::string> options;
        const std::string& out = help.out;
        for (std::size_t at = out.find("--"); at != std::string::npos; at = out.find("--", at + 2)) {
            // A "--" inside a word is passed over: it counts only at the start of the text or
            // after a space, comma or opening bracket.
            if (at > 0 && out[at - 1] != ' ' && out[at - 1] != ',' && out[at - 1] != '(') {
                continue;
            }
            std::size_t end = at + 2;
            // Any other character ends the name, so "--gain=DB" would give "--gain". The cast is
            // needed because islower() is undefined for negative char values.
            while (end < out.size() && (std::islower(static_cast<unsigned char>(out[end])) ||
                                        out[end] == '-')) {
                ++end;
            }
            if (end > at + 2) {
                options.insert(out.substr(at, end - at));
            }
        }
        // Without this the loop below would pass unnoticed if no option had been found.
        EXPECT_GT(options.size(), 1u);
        for (const std::string& name : options) {
            EXPECT_NE(text.find(name), std::string::npos) << name << " is not in the page";
        }
    }
}

TEST_F(InstalledHost, CompletionCompletesCommandsOptionsPluginsAndPrograms) {
    fs::create_directories(root / "home");
    fs::create_directories(root / "plugins/deeper");
    // The copy lies one folder below the search path under a name of its own, so completing "Bird"
    // shows that subfolders are searched and the ending is left off.
    fs::copy_file(TONEBIRD_PLUGIN_PATH, root / "plugins/deeper/Birdy-vst.so");
    const std::string host = installed("bin/tonebird-host");
    struct Case {
        std::vector<std::string> words;  // the last is the one completed
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"tonebird-host", "re"}, {"render"}},
        {{"tonebird-host", "l"}, {"list"}},
        {{"tonebird-host", "render", "x.so", "--pre"}, {"--preset"}},
        {{"tonebird-host", "edit", "x.so", "--save-"}, {"--save-bank", "--save-preset"}},
        {{"tonebird-host", "render", "x.so", "a.mid", "b.wav", "-b", ""}, {"16", "24", "32f"}},
        {{"tonebird-host", "info", "Bird"}, {"Birdy-vst"}},
        {{host, "render", "Birdy-vst", "a.mid", "b.wav", "--program", "Kick"}, {"Kick\\ Drum"}},
        {{host, "edit", TONEBIRD_PLUGIN_PATH, "-p", "S"}, {"Sub\\ Thing", "Simple\\ Whistle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        std::string words;
        for (const std::string& word : c.words) {
            // The quotes keep an empty last word as an array element; without them the "-b" row
            // would complete "-b" itself instead of its value.
            words += " '" + word + "'";
        }
        // The && chain turns a file that fails to load, or a missing registration, into a failing
        // status. COMP_CWORD is the index of the last word: 1 for two words. With no candidates
        // printf still writes one empty line, which is dropped below.
        const std::string script =
            ". /usr/share/bash-completion/bash_completion && . '" +
            installed("share/bash-completion/completions/tonebird-host") +
            "' && complete -p tonebird-host >/dev/null && COMP_WORDS=(" + words +
            ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _tonebird_host && "
            "printf '%s\\n' \"${COMPREPLY[@]}\"";
        // The plug-ins named are the test's alone: no VST_PATH of the user's.
        tbtest::ProgramResult run = tbtest::runProgram(
            {"bash", "--norc", "--noprofile", "-c", script},
            {"HOME=" + path("home"), "LXVST_PATH=" + path("plugins")}, path(""),
            tbtest::kProgramLimitMs, {"VST_PATH"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> got;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                got.push_back(line);
            }
        }
        std::vector<std::string> expected = c.expected;
        // The order of the candidates is left open, but one offered twice would still fail.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace tbhost
