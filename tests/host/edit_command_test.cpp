// tonebird-host edit, run as a user runs it: its errors, its screenshots of
// Tonebird's and Nekobi's editors, and a session on a private Xvfb in which
// the test clicks and drags and then closes the window or stops the host.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "editor_layout.h"
#include "peer_plugins.h"
#include "rgb_picture.h"
#include "x11_windows.h"
#include "xvfb_fixture.h"

// After GoogleTest: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using tbtest::ChildProcess;
using tbtest::kNekobiPath;
using tbtest::RgbPicture;

// One deadline, 30 seconds, bounds the waits for a child to exit and for an expected line of
// output, so a child that hangs fails its test instead of blocking the run.
constexpr int kExitLimitMs = 30000;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The process id keeps the files of test runs going on at the same time apart. Within one process
// the same name gives the same path, so each caller removes its file when done.
std::string scratchFile(const std::string& name) {
    return std::string(::testing::TempDir()) + "tonebird-edit-" + std::to_string(getpid()) + "-" +
           name;
}

// Runs tonebird-host with args to its end.
void runHost(ChildProcess& host, const std::vector<std::string>& args,
             const std::vector<std::string>& set = {}, const std::vector<std::string>& unset = {}) {
    std::vector<std::string> argv{TONEBIRD_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // A failed ASSERT returns from this helper only, not from the test that called it, so callers
    // go on to their own checks of the exit code and output.
    ASSERT_TRUE(host.start(argv, set, unset));
    ASSERT_TRUE(host.waitForExit(kExitLimitMs)) << "tonebird-host did not end";
}

TEST(EditCommandErrors, NoDisplay) {
    ChildProcess host;
    // DISPLAY is taken out of the child's environment, so the result is the same on a desktop as
    // on a machine without one.
    runHost(host, {"edit", TONEBIRD_PLUGIN_PATH}, {}, {"DISPLAY"});
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(contains(host.err, "cannot open the X display")) << host.err;
    EXPECT_TRUE(host.out.empty()) << host.out;
}

TEST(EditCommandErrors, PluginWithoutEditor) {
    ChildProcess host;
    // DISPLAY is unset here too, so the expected message also shows that a plug-in without an
    // editor is reported ahead of a missing display.
    runHost(host, {"edit", GENERIC_PLUGIN_PATH}, {}, {"DISPLAY"});
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(contains(host.err, "has no editor")) << host.err;
}

TEST(EditCommandErrors, ProgramOutOfRange) {
    ChildProcess host;
    // 8 is the first index past the end, as the programs run from 0 to 7. With no DISPLAY, the
    // index has to be rejected before a display is needed.
    runHost(host, {"edit", "--program", "8", TONEBIRD_PLUGIN_PATH}, {}, {"DISPLAY"});
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(contains(host.err, "tonebird-host: program index 8 out of range (the plug-in has 8 programs: 0 to 7)")) << host.err;
}

TEST(EditCommandErrors, Usage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message is looked for as a part of the error output, so text around it may change. The
    // first case also pins the blank line between the error and the usage text.
    const Case cases[] = {
        {{"edit"}, "tonebird-host: missing argument (PLUGIN)\n\nusage: tonebird-host edit"},
        {{"edit", "--program", "x", TONEBIRD_PLUGIN_PATH}, "tonebird-host: unknown program 'x'"},
        {{"edit", "--frobnicate", TONEBIRD_PLUGIN_PATH}, "tonebird-host: unknown option '--frobnicate'"},
        {{"edit", "/nonexistent/plugin.so"}, "/nonexistent/plugin.so"},
        {{"edit", "--screenshot", "shot.jpg", TONEBIRD_PLUGIN_PATH},
         "tonebird-host: bad value 'shot.jpg' for --screenshot: a file name ending in .png"},
        {{"edit", TONEBIRD_PLUGIN_PATH, "extra"}, "tonebird-host: too many arguments: 'extra'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcess host;
        runHost(host, c.args, {}, {"DISPLAY"});
        // Only a status other than 0 is asked for, since the table mixes mistakes in the arguments
        // with a plug-in path that does not exist.
        EXPECT_NE(host.exitCode(), 0);
        EXPECT_TRUE(contains(host.err, c.message)) << host.err;
    }
}

class EditCommandOnDisplay : public tbtest::XvfbFixture<> {
protected:
    std::string displayVariable() const { return "DISPLAY=" + displayName(); }

    // The picture comes back through a parameter because GoogleTest's ASSERT macros need a
    // function returning void. After a failure here the caller still runs on, and its own check of
    // the picture's size is what stops it.
    void screenshot(const std::vector<std::string>& options, const std::string& plugin,
                    RgbPicture& picture, const std::vector<std::string>& moreVariables = {}) {
        const std::string file = scratchFile("shot.png");
        std::vector<std::string> args{"edit", "--screenshot", file};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(plugin);
        ChildProcess host;
        std::vector<std::string> variables{displayVariable()};
        variables.insert(variables.end(), moreVariables.begin(), moreVariables.end());
        runHost(host, args, variables);
        ASSERT_EQ(host.exitCode(), 0) << host.err;
        EXPECT_TRUE(contains(host.err, "Saved")) << host.err;
        ASSERT_TRUE(tbtest::readPngFile(file, picture));
        // The file goes only once it has been read; when an assertion above fails, it stays in the
        // temporary folder.
        std::remove(file.c_str());
    }
};

constexpr std::uint32_t kWhite = 0xFFFFFF;
int switchCentreY(int position) { return editor_layout::octaveSwitchCentre(position).y; }
constexpr int kSwitchCentreX = editor_layout::octaveSwitchCentre(0).x;

TEST_F(EditCommandOnDisplay, ScreenshotOfTonebirdShowsTheChosenProgram) {
    RgbPicture artwork;
    ASSERT_TRUE(tbtest::readPngFile(TONEBIRD_RESOURCE_DIR "/background.png", artwork));
    struct Case {
        const char* program;
        int litSwitch;
    };
    // The three programs light the top, bottom and middle switch: program 0 position 0, program 6
    // position 4, program 5 position 2. An editor that ignored --program would fail at least two
    // of them.
    for (const Case& c : {Case{"0", 0}, Case{"6", 4}, Case{"5", 2}}) {
        SCOPED_TRACE(c.program);
        RgbPicture picture;
        screenshot({"--program", c.program}, TONEBIRD_PLUGIN_PATH, picture);
        ASSERT_EQ(picture.width, editor_layout::kWindowWidth);
        ASSERT_EQ(picture.height, editor_layout::kWindowHeight);
        for (int position = 0; position < 5; ++position) {
            // Comparing two truth values checks both directions at once: the expected switch must
            // be white and the other four must not be.
            EXPECT_EQ(picture.at(kSwitchCentreX, switchCentreY(position)) == kWhite,
                      position == c.litSwitch)
                << "switch " << position;
        }
        // Where no control lies, the window shows the artwork itself.
        for (int x = 150; x < 280; x += 7) {
            EXPECT_EQ(picture.at(x, 15), artwork.at(x, 15)) << x;
        }
    }
}

TEST_F(EditCommandOnDisplay, ScreenshotOfNekobi) {
    TBTEST_NEED_PEER_PLUGIN(kNekobiPath);
    // Nekobi's editor (its OpenGL stack) leaves allocations behind at exit; in
    // a sanitizer build the leak report would fail the host for them.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already in the environment are kept and detect_leaks=0 goes last, where it overrides
    // an earlier setting of the same option. With abort_on_error=1 set, the child gets
    // ASAN_OPTIONS=abort_on_error=1:detect_leaks=0.
    const std::string noLeakCheck = std::string("ASAN_OPTIONS=") +
                                    (asan != nullptr ? std::string(asan) + ":" : "") +
                                    "detect_leaks=0";
    RgbPicture picture;
    screenshot({}, kNekobiPath, picture, {noLeakCheck});
    EXPECT_EQ(picture.width, 636);
    EXPECT_EQ(picture.height, 108);
    // Something was drawn: the picture is not one flat colour.
    int differing = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            differing += picture.at(x, y) != picture.at(0, 0) ? 1 : 0;
        }
    }
    // The top left pixel stands for the background. At 636 by 108 there are 68688 pixels, so more
    // than 6868 of them must differ from it; a few stray pixels are not enough.
    EXPECT_GT(differing, picture.width * picture.height / 10);
}

TEST(EditorScreenshotScript, StartsItsOwnServerWithoutADisplay) {
    const std::string file = scratchFile("script.png");
    ChildProcess script;
    // The script gets the build folder, the output file and the program number. Without DISPLAY it
    // cannot fall back on a server that is already running.
    ASSERT_TRUE(script.start({"bash", TONEBIRD_SOURCE_DIR "/scripts/editor-screenshot.sh",
                              TONEBIRD_BUILD_DIR, file, "6"},
                             {}, {"DISPLAY"}));
    ASSERT_TRUE(script.waitForExit(kExitLimitMs));
    ASSERT_EQ(script.exitCode(), 0) << script.err;
    RgbPicture picture;
    ASSERT_TRUE(tbtest::readPngFile(file, picture));
    std::remove(file.c_str());
    ASSERT_EQ(picture.width, editor_layout::kWindowWidth);
    ASSERT_EQ(picture.height, editor_layout::kWindowHeight);
    EXPECT_EQ(picture.at(kSwitchCentreX, switchCentreY(4)), kWhite);  // "Kick Drum": octave -2
    // Position 0 is the switch lit for program 0, so finding it dark shows that the 6 reached the
    // host.
    EXPECT_NE(picture.at(kSwitchCentreX, switchCentreY(0)), kWhite);
}

// Files read whole, to compare renders byte for byte.
std::string fileBytes(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (in == nullptr) {
        return bytes;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) {
        bytes.append(buffer, got);
    }
    std::fclose(in);
    return bytes;
}

// What the editor holds is saved when its window goes, here destroyed by
// another client (the test), and renders as the same settings given directly.
TEST_F(EditCommandOnDisplay, SavesWhatItHoldsWhenItsWindowIsDestroyed) {
    Display* display = XOpenDisplay(displayName().c_str());
    ASSERT_NE(display, nullptr);
    const std::string preset = scratchFile("saved.fxp");
    const std::string bank = scratchFile("saved.fxb");
    // A file left at either path would break the check below that nothing is saved while the
    // window is still open.
    std::remove(preset.c_str());
    std::remove(bank.c_str());
    ChildProcess host;
    ASSERT_TRUE(host.start({TONEBIRD_HOST_PATH, "edit", TONEBIRD_PLUGIN_PATH, "--program", "3",
                            "--set", "AEnv - R=0.875", "--save-preset", preset, "--save-bank", bank},
                           {displayVariable()}));
    ASSERT_TRUE(host.waitForOutput(
        [](const std::string&, const std::string& err) { return contains(err, "Editing"); },
        kExitLimitMs))
        << host.err;
    Window window = tbtest::findWindow(display, "Tonebird");
    ASSERT_NE(window, 0u);
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(display, window, &hint), 0);
    EXPECT_STREQ(hint.res_name, "tonebird-host");
    EXPECT_STREQ(hint.res_class, "Tonebird-host");
    // XGetClassHint allocates both strings and leaves them to the caller to free.
    XFree(hint.res_name);
    XFree(hint.res_class);
    // A preset file that is missing and one that exists but is empty both pass; what counts is
    // that no content has been written yet.
    EXPECT_FALSE(fileBytes(preset).size() > 0) << "saved before the window went";
    XDestroyWindow(display, window);
    // Xlib buffers requests. Without the sync the destroy request could stay in this process while
    // the wait below runs out.
    XSync(display, False);
    ASSERT_TRUE(host.waitForExit(kExitLimitMs));
    EXPECT_EQ(host.exitCode(), 0) << host.err;
    EXPECT_TRUE(contains(host.err, "Saved the program to " + preset + "\n")) << host.err;
    EXPECT_TRUE(contains(host.err, "Saved every program to " + bank + "\n")) << host.err;
    XCloseDisplay(display);

    const std::string song = TONEBIRD_SOURCE_DIR "/examples/chords.mid";
    // The lambda returns a value, so it can use EXPECT but not ASSERT. It reads the render and
    // deletes it, handing back only the bytes.
    auto render = [&](const std::string& output, std::vector<std::string> options) {
        std::vector<std::string> args{"render", TONEBIRD_PLUGIN_PATH, song, output, "-q"};
        args.insert(args.end(), options.begin(), options.end());
        ChildProcess renderer;
        runHost(renderer, args);
        EXPECT_EQ(renderer.exitCode(), 0) << renderer.err;
        std::string bytes = fileBytes(output);
        std::remove(output.c_str());
        return bytes;
    };
    // The session named the parameter "AEnv - R", while here it is given by its index, 4. The
    // renders can match only if both ways reach the same setting.
    const std::string expected =
        render(scratchFile("direct.wav"), {"--program", "3", "--set", "4=0.875"});
    // Renders that all failed would come back as equal empty strings, so the comparisons below
    // mean something only once this one has content.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(render(scratchFile("preset.wav"), {"--preset", preset}), expected);
    EXPECT_EQ(render(scratchFile("bank.wav"), {"--bank", bank}), expected);
    // Program 3 without the change must sound different. Otherwise the two matches above would
    // also hold if the saved files had lost the 0.875.
    EXPECT_NE(render(scratchFile("plain.wav"), {"--program", "3"}), expected);
    std::remove(preset.c_str());
    std::remove(bank.c_str());
}

TEST(EditCommandErrors, ASaveThatCannotBeWrittenIsRefusedBeforeTheEditorOpens) {
    ChildProcess host;
    runHost(host, {"edit", TONEBIRD_PLUGIN_PATH, "--save-preset", "/nonexistent/folder/x.fxp"}, {},
            {"DISPLAY"});
    EXPECT_EQ(host.exitCode(), 1);
    // The whole error output is compared, so a further complaint about the missing display would
    // fail the test: the path is checked first and ends the run.
    EXPECT_EQ(host.err, "tonebird-host: cannot write '/nonexistent/folder/x.fxp' (--save-preset): "
                        "No such file or directory\n");
}

// A session: the host runs until the test closes its window or stops it.
class EditSession : public EditCommandOnDisplay {
protected:
    // The base class goes first, as displayName is needed to connect and to start the host. A
    // fatal failure at any step skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditCommandOnDisplay::SetUp());
        display = XOpenDisplay(displayName().c_str());
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(
            host.start({TONEBIRD_HOST_PATH, "edit", TONEBIRD_PLUGIN_PATH}, {displayVariable()}));
        ASSERT_TRUE(host.waitForOutput(
            [](const std::string&, const std::string& err) { return contains(err, "Editing"); },
            kExitLimitMs))
            << host.err;
        window = tbtest::findWindow(display, "Tonebird");
        ASSERT_NE(window, 0u) << "no window titled Tonebird";
        ASSERT_TRUE(waitForEditorDrawn());
    }

    // This also runs after a SetUp that stopped early, hence the null check on display. SIGKILL
    // cannot be caught, so a host that is stuck or still in its session ends too.
    void TearDown() override {
        host.sendSignal(SIGKILL);
        host.waitForExit(kExitLimitMs);
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    // Waits until the +2 switch of program 0 shows lit: the editor has drawn.
    bool waitForEditorDrawn() {
        // Up to 1000 tries with 10 ms between them give the editor at least 10 seconds. A capture
        // that fails counts as not drawn yet, and the pixel is read only after a capture that
        // worked.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            RgbPicture picture;
            if (tbtest::captureWindow(display, window, editor_layout::kWindowWidth,
                                      editor_layout::kWindowHeight, picture) &&
                picture.at(kSwitchCentreX, switchCentreY(0)) == kWhite) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Where a point of the host window is on the screen.
    void toScreen(int x, int y, int& screenX, int& screenY) {
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &screenX, &screenY,
                              &child);
    }
    void moveTo(int x, int y) {
        int sx = 0, sy = 0;
        toScreen(x, y, sx, sy);
        // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds,
        // and CurrentTime is 0, so the event takes effect at once.
        XTestFakeMotionEvent(display, -1, sx, sy, CurrentTime);
        XSync(display, False);
    }
    // The event happens wherever the pointer is, so moveTo has to come first.
    void button(bool down) {
        XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
        XSync(display, False);
    }

    bool waitForLine(const std::string& line) {
        // The added newline makes the line end where the text does, so "automate 5 0.11" would not
        // pass for "automate 5 0.1100".
        return host.waitForOutput(
            [&](const std::string& out, const std::string&) { return contains(out, line + "\n"); },
            kExitLimitMs);
    }

    ChildProcess host;
    Display* display = nullptr;
    // The window belongs to the host, so the test only refers to it and does not destroy it in
    // TearDown.
    Window window = 0;
};

TEST_F(EditSession, PrintsAutomationAndEndsWhenTheWindowIsClosed) {
    // Position 0 is lit at the start, so clicking position 3 is a real change. The expected value
    // fits five positions spread evenly from 1 down to 0: 1 - 3/4 = 0.25.
    moveTo(kSwitchCentreX, switchCentreY(3));
    button(true);
    button(false);
    EXPECT_TRUE(waitForLine("automate 0 0.2500")) << host.out;

    // A knob drag: begin, the changes, end, each on a line of its own.
    moveTo(110, 83);
    button(true);
    // Waiting for this line before moving makes sure the host has taken the press as the start of
    // a drag. It is an ASSERT because the later steps mean nothing without it.
    ASSERT_TRUE(waitForLine("begin-edit 5")) << host.out;
    moveTo(130, 83);  // linear: +20 / 200 on 0.01
    EXPECT_TRUE(waitForLine("automate 5 0.1100")) << host.out;
    button(false);
    EXPECT_TRUE(waitForLine("end-edit 5")) << host.out;

    // The window manager's close request.
    XEvent close{};
    // The test plays the window manager's part. Under the WM_PROTOCOLS convention the message
    // carries 32-bit items, with the WM_DELETE_WINDOW atom first and a timestamp second.
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the host.
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
    ASSERT_TRUE(host.waitForExit(kExitLimitMs));
    EXPECT_EQ(host.exitCode(), 0) << host.err;
}

// Each signal that asks to stop ends the session with the status a shell
// expects of it (128 + the signal's number).
struct StopSignal {
    int signal;
    int status;
};

// Joining the session fixture with a parameter gives each signal a newly started host with its
// editor drawn, as a host can be stopped only once.
class EditSessionStops : public EditSession, public testing::WithParamInterface<StopSignal> {};

TEST_P(EditSessionStops, OnASignalWithItsStatus) {
    host.sendSignal(GetParam().signal);
    ASSERT_TRUE(host.waitForExit(kExitLimitMs));
    EXPECT_EQ(host.exitCode(), GetParam().status) << host.err;
}

// SIGINT is 2, SIGTERM 15 and SIGHUP 1, which gives 128 + 2 = 130, 128 + 15 = 143 and 128 + 1 =
// 129.
INSTANTIATE_TEST_SUITE_P(Signals, EditSessionStops,
                         testing::Values(StopSignal{SIGINT, 130}, StopSignal{SIGTERM, 143},
                                         StopSignal{SIGHUP, 129}),
                         [](const testing::TestParamInfo<StopSignal>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs each to be unique; the signal's number meets both,
                             // so the SIGTERM case ends in /15.
                             return std::to_string(info.param.signal);
                         });

}  // namespace
