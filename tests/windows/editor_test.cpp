// The editor of the Windows plug-in, opened by tonebird-host.exe edit under
// wine on the session's X server: its pixels against the Linux editor's, and
// clicks, drags and wheel notches on the screen reaching the host as
// automation through the Win32 binding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "editor_layout.h"
#include "rgb_picture.h"
#include "windows_build.h"
#include "x11_windows.h"

// After GoogleTest: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tbwin {
namespace {

using tbtest::ChildProcess;
using tbtest::RgbPicture;

// In milliseconds. It bounds the wait for a program to end and the wait for a piece of its output
// alike.
constexpr int kExitLimitMs = 60000;
constexpr int kEditorWidth = editor_layout::kWindowWidth;
constexpr int kEditorHeight = editor_layout::kWindowHeight;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Positions count from 0 at +2 downwards by one octave, so position 3 is the -1 switch.
int switchCentreY(int position) { return editor_layout::octaveSwitchCentre(position).y; }
// Taken from position 0 but used for every switch, which relies on the switches standing in one
// column.
constexpr int kSwitchCentreX = editor_layout::octaveSwitchCentre(0).x;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The process id keeps test programs running at the same time apart. Within one process the same
// name gives the same path again, so its users remove the file when done.
std::string scratchFile(const std::string& name) {
    return std::string(::testing::TempDir()) + "tonebird-windows-edit-" + std::to_string(getpid()) +
           "-" + name;
}

// How two pictures differ, for a failure message.
std::string difference(const RgbPicture& a, const RgbPicture& b) {
    // Sizes must agree before the pixels are compared, because the loop below walks a's size and
    // reads b at the same places.
    if (a.width != b.width || a.height != b.height) {
        return std::to_string(a.width) + " x " + std::to_string(a.height) + " against " +
               std::to_string(b.width) + " x " + std::to_string(b.height);
    }
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // The count goes up only where pixels differ, and the test for 0 sees the value before
            // the increment. So just the first difference, in the topmost row that has one, is
            // described in text.
            if (a.at(x, y) != b.at(x, y) && count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof(text), "first at (%d, %d): %06X against %06X", x, y,
                              a.at(x, y), b.at(x, y));
                first = text;
            }
        }
    }
    return std::to_string(count) + " pixels differ; " + first;
}

// Both hosts' screenshots of their editors, on the same X server.
class WindowsEditor : public ::testing::TestWithParam<WindowsBuild> {
protected:
    void SetUp() override {
        ASSERT_FALSE(wineDisplay().empty()) << "the wine session is not running";
    }

    // The ASSERT macros need a function returning void, so the picture comes back through the
    // reference. A failed one leaves this helper only and not the test that called it.
    void linuxScreenshot(const std::string& program, RgbPicture& picture) {
        const std::string file = scratchFile("linux.png");
        ChildProcess host;
        ASSERT_TRUE(host.start({TONEBIRD_HOST_PATH, "edit", "--program", program, "--screenshot",
                                file, TONEBIRD_PLUGIN_PATH},
                               {"DISPLAY=" + wineDisplay()}));
        ASSERT_TRUE(host.waitForExit(kExitLimitMs));
        ASSERT_EQ(host.exitCode(), 0) << host.err;
        ASSERT_TRUE(tbtest::readPngFile(file, picture));
        std::remove(file.c_str());
    }

    void windowsScreenshot(const std::string& program, RgbPicture& picture) {
        const std::string file = scratchFile("windows.png");
        ChildProcess host;
        ASSERT_TRUE(host.start({"wine", GetParam().host, "edit", "--program", program,
                                "--screenshot", windowsPath(file), windowsPath(GetParam().plugin)},
                               wineEnvironment(), wineUnsetVariables()));
        ASSERT_TRUE(host.waitForExit(kExitLimitMs)) << "tonebird-host.exe did not end";
        ASSERT_EQ(host.exitCode(), 0) << host.err;
        EXPECT_TRUE(contains(host.err, "Saved 285 x 247 pixels")) << host.err;
        ASSERT_TRUE(tbtest::readPngFile(file, picture));
        std::remove(file.c_str());
    }
};

TEST_P(WindowsEditor, ScreenshotEqualsTheLinuxEditorsPixels) {
    // Program 0 lights +2, 3 the +1 switch, 6 (the kick drum) -2; the knobs and
    // envelopes differ from program to program.
    for (const char* program : {"0", "3", "6"}) {
        SCOPED_TRACE(std::string("program ") + program);
        RgbPicture expected;
        RgbPicture actual;
        linuxScreenshot(program, expected);
        windowsScreenshot(program, actual);
        // The session tests capture the window by these two constants, so the Linux picture is
        // held to them as well.
        ASSERT_EQ(expected.width, kEditorWidth);
        ASSERT_EQ(expected.height, kEditorHeight);
        EXPECT_TRUE(actual == expected) << difference(actual, expected);
    }
}

// A session: the Windows host runs the editor until the test ends it.
class WindowsEditorSession : public WindowsEditor {
protected:
    void SetUp() override {
        WindowsEditor::SetUp();
        // The Linux editor's picture first: nothing else is on the screen yet.
        linuxScreenshot("0", linuxPicture);
        display = XOpenDisplay(wineDisplay().c_str());
        ASSERT_NE(display, nullptr) << wineDisplay();
        ASSERT_TRUE(host.start({"wine", GetParam().host, "edit", windowsPath(GetParam().plugin)},
                               wineEnvironment(), wineUnsetVariables()));
        ASSERT_TRUE(host.waitForOutput(
            [](const std::string&, const std::string& err) { return contains(err, "Editing"); },
            kExitLimitMs))
            << host.err;
        window = tbtest::findWindow(display, "Tonebird");
        ASSERT_NE(window, 0u) << "no window titled Tonebird";
        ASSERT_TRUE(waitForScreen([](const RgbPicture& p) {
            return p.at(kSwitchCentreX, switchCentreY(0)) == kWhite;  // program 0: +2 lit
        })) << "the editor did not draw";
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed half-way, which is why the display may
        // still be null below. The host is killed because the editor would otherwise stay open.
        host.sendSignal(SIGKILL);
        host.waitForExit(kExitLimitMs);
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    bool screen(RgbPicture& picture) {
        return tbtest::captureWindow(display, window, kEditorWidth, kEditorHeight, picture);
    }

    template <typename Condition>
    bool waitForScreen(Condition condition) {
        // At most 1000 tries with 10 ms between them, so about 10 seconds plus the time the
        // captures take.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            RgbPicture picture;
            // A failed capture counts as not ready yet and is tried again, and the condition sees
            // only pictures that were captured.
            if (screen(picture) && condition(picture)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void moveTo(int x, int y) {
        int screenX = 0, screenY = 0;
        Window child = 0;
        // Callers give positions inside the editor, but XTest moves the pointer in root window
        // coordinates, so the window's place on the screen is added here.
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &screenX, &screenY,
                              &child);
        // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds,
        // and CurrentTime is 0, so the event is not held back.
        XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
        // XSync sends the request and waits until the server has handled it, so events reach the
        // server in the order of the calls.
        XSync(display, False);
    }
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
        XSync(display, False);
    }
    // X reports a wheel notch as a press and release of button 4 (up) or 5 (down), so this also
    // turns the wheel.
    void click(unsigned number) {
        button(number, true);
        button(number, false);
    }

    // A whole line of the host's output (Windows programs end lines with CR LF).
    bool waitForLine(const std::string& line) {
        return host.waitForOutput(
            [&](const std::string& out, const std::string&) {
                // The line end is part of the search, so a value still being written or with more
                // digits does not match. The start is not tied down: the text may also be the tail
                // of a longer line.
                return contains(out, line + "\r\n") || contains(out, line + "\n");
            },
            kExitLimitMs);
    }

    ChildProcess host;
    Display* display = nullptr;
    Window window = 0;
    RgbPicture linuxPicture;
};

// Reads the pixels from the X server, where the screenshot test above reads the file the host
// saved.
TEST_P(WindowsEditorSession, ScreenShowsTheLinuxEditorsPixels) {
    RgbPicture actual;
    ASSERT_TRUE(screen(actual));
    EXPECT_TRUE(actual == linuxPicture) << difference(actual, linuxPicture);
}

TEST_P(WindowsEditorSession, ClicksDragsAndWheelReachTheHostAsAutomation) {
    // The -1 octave switch: one automation, and the screen shows it lit alone.
    moveTo(kSwitchCentreX, switchCentreY(3));
    click(Button1);
    EXPECT_TRUE(waitForLine("automate 0 0.2500")) << host.out;
    // Two switches are looked at: the one clicked and +2, which program 0 had lit.
    EXPECT_TRUE(waitForScreen([](const RgbPicture& p) {
        return p.at(kSwitchCentreX, switchCentreY(3)) == kWhite &&
               p.at(kSwitchCentreX, switchCentreY(0)) != kWhite;
    })) << "the switches were not redrawn";

    // A knob drag: the modal loop follows the held button and the pointer.
    moveTo(110, 83);
    button(Button1, true);
    // The press must have been taken with the pointer at x = 110 before it moves, since the drag
    // is measured from there: 130 - 110 = 20.
    ASSERT_TRUE(waitForLine("begin-edit 5")) << host.out;
    moveTo(130, 83);  // linear: +20 / 200 on 0.01
    EXPECT_TRUE(waitForLine("automate 5 0.1100")) << host.out;
    button(Button1, false);
    EXPECT_TRUE(waitForLine("end-edit 5")) << host.out;

    // A wheel notch up on the knob adds 0.1.
    moveTo(110, 83);
    click(Button4);
    // The drag left the knob at 0.1100, and 0.1 more gives 0.2100, so this step depends on the
    // drag before it.
    EXPECT_TRUE(waitForLine("automate 5 0.2100")) << host.out;
}

// A quick drag, pressed, moved and let go at once: the knob moves by the
// whole drag even when the loop first looks after the release.
TEST_P(WindowsEditorSession, AQuickDragMovesTheKnobByTheWholeDrag) {
    moveTo(108, 88);
    button(Button1, true);
    moveTo(108, 60);  // linear: +28 / 200 on 0.01
    button(Button1, false);
    EXPECT_TRUE(waitForLine("begin-edit 5")) << host.out;
    EXPECT_TRUE(waitForLine("automate 5 0.1500")) << host.out;
    EXPECT_TRUE(waitForLine("end-edit 5")) << host.out;
}

TEST_P(WindowsEditorSession, ClosingTheWindowEndsTheHost) {
    // The message a window manager sends when the user clicks the close button. The window is
    // asked to close, not destroyed, so the program ends by its own path and can return 0.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the server read the data as the long values set below.
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
    ASSERT_TRUE(host.waitForExit(kExitLimitMs));
    EXPECT_EQ(host.exitCode(), 0) << host.err;
}

// Runs the tests once for each Windows build, with the build's target at the end of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Builds, WindowsEditor, ::testing::ValuesIn(windowsBuilds()),
                         [](const auto& info) { return buildName(info.param); });
INSTANTIATE_TEST_SUITE_P(Builds, WindowsEditorSession, ::testing::ValuesIn(windowsBuilds()),
                         [](const auto& info) { return buildName(info.param); });

}  // namespace
}  // namespace tbwin
