// The editor in a real window: tonebird.so loaded through its entry point, its
// editor opened inside a window the test made (as a host does) on a private
// Xvfb, and driven with real pointer input through XTest.
//
// The drag loops run inside effEditIdle while the button is held, polling the
// pointer, so drags are driven from a second thread with its own connection,
// while this thread keeps calling effEditIdle. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor_layout.h"
#include "locked_log.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "rgb_picture.h"
#include "x11_host_window.h"
#include "xvfb_fixture.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

namespace {

using tbtest::RgbPicture;

constexpr int kWidth = editor_layout::kWindowWidth;
constexpr int kHeight = editor_layout::kWindowHeight;
constexpr auto kWaitLimit = std::chrono::seconds(10);
constexpr int kIdleSleepMs = 5;
constexpr int kMaxIdleRounds = 4000;  // 20 s of idle at most for one step

constexpr std::uint32_t kWhite = 0xFFFFFF;

class EditorWindowTest : public tbtest::XvfbFixture<> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(XvfbFixture::SetUp());
        display = tbtest::openAsDefaultDisplay(displayName());
        ASSERT_NE(display, nullptr);
        pointer = std::make_unique<tbtest::XTestPointer>(displayName());
        ASSERT_TRUE(pointer->usable()) << "no XTest on the server";

        std::string error;
        library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
        ASSERT_TRUE(library) << error;
        plugin = tbhost::PluginInstance::create(*library);
        ASSERT_TRUE(plugin);
        // The pointer thread waits on the log while the plug-in reports.
        reports = std::make_unique<tbtest::LockedLog>(*plugin);
        plugin->open();
        plugin->resume();

        // The host's window: top-left corner of the screen, so window and
        // screen coordinates are the same.
        parent = tbtest::makeHostWindow(display, kWidth, kHeight);
        ASSERT_NE(parent, 0u) << "the host's window was not shown";
    }

    void TearDown() override {
        if (plugin) {
            plugin->dispatch(effEditClose);
        }
        reports.reset();
        plugin.reset();
        library.reset();
        pointer.reset();
        if (display != nullptr) {
            if (parent != 0) {
                XDestroyWindow(display, parent);
            }
            XCloseDisplay(display);
        }
    }

    // Opens the editor in the window and idles until its child window is
    // shown and has drawn.
    void openEditor() {
        ASSERT_EQ(plugin->dispatch(effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                                   reinterpret_cast<void*>(parent)),
                  1);
        bool shown = false;
        for (int round = 0; round < kMaxIdleRounds && !shown; ++round) {
            idle();
            shown = childShown();
        }
        ASSERT_TRUE(shown) << "the editor's window did not appear";
        idle(20);
    }

    bool childShown() { return tbtest::childWindows(display, parent).viewable > 0; }

    void idle(int rounds = 1) {
        for (int i = 0; i < rounds; ++i) {
            plugin->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
        }
    }

    // Runs steps on a thread of its own while this one serves the editor,
    // until the steps are done. The steps answer an error, empty if none.
    void driveWhileIdling(const std::function<std::string()>& steps) {
        std::atomic<bool> done{false};
        std::string failure;
        std::thread driver([&] {
            failure = steps();
            done = true;
        });
        for (int round = 0; round < kMaxIdleRounds && !done; ++round) {
            idle();
        }
        driver.join();
        ASSERT_TRUE(failure.empty()) << failure;
        idle(10);  // let the last changes draw
    }

    // A click: the editor's switches act on the press; the release follows.
    void click(int x, int y) {
        pointer->moveTo(x, y);
        pointer->press();
        pointer->release();
        idle(10);
    }

    // Waits until condition holds on what the plug-in reported; false after the limit.
    bool waitForReports(const std::function<bool(const tbhost::CallbackLog&)>& condition) {
        return reports->waitFor(condition, kWaitLimit);
    }

    // Left press at from, a move to to in steps, release. The press must
    // start an edit of each of edits (in that order, ended the other way
    // round), and the button is let go only once settled (a condition on the
    // reports, checked under the log's lock) holds.
    void drag(int fromX, int fromY, int toX, int toY, const std::vector<VstInt32>& edits,
              const std::function<bool(const tbhost::CallbackLog&)>& settled) {
        driveWhileIdling([&]() -> std::string {
            pointer->moveTo(fromX, fromY);
            pointer->press();
            std::string failure;
            if (!waitForReports([](const auto& log) { return !log.beginEdits.empty(); })) {
                failure = "the press started no edit";
            } else {
                const int steps = 4;
                for (int i = 1; i <= steps; ++i) {
                    pointer->moveTo(fromX + (toX - fromX) * i / steps,
                                    fromY + (toY - fromY) * i / steps);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (!waitForReports(settled)) {
                    failure = "the drag loop did not report the last place";
                }
            }
            pointer->release();
            if (!waitForReports([](const auto& log) { return !log.endEdits.empty(); })) {
                failure += " the edit did not end";
            }
            return failure;
        });
        EXPECT_EQ(plugin->log().beginEdits, edits);
        EXPECT_EQ(plugin->log().endEdits, std::vector<VstInt32>(edits.rbegin(), edits.rend()));
    }

    // Idles until the plug-in has ended edits edits (or the limit).
    bool idleUntilEnded(std::size_t edits) {
        for (int round = 0; round < kMaxIdleRounds; ++round) {
            idle();
            if (reports->waitFor([&](const auto& log) { return log.endEdits.size() >= edits; },
                                 std::chrono::milliseconds(0))) {
                idle(10);
                return true;
            }
        }
        return false;
    }

    RgbPicture capture() {
        RgbPicture picture;
        EXPECT_TRUE(tbtest::captureWindow(display, parent, kWidth, kHeight, picture));
        return picture;
    }

    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<tbtest::XTestPointer> pointer;
    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
    std::unique_ptr<tbtest::LockedLog> reports;  // of plugin's log; goes before it
};

// The centre of the octave switch at position k (0 = +2 at the top).
int switchCentreY(int position) { return editor_layout::octaveSwitchCentre(position).y; }
constexpr int kSwitchCentreX = editor_layout::octaveSwitchCentre(0).x;

TEST_F(EditorWindowTest, ClickOnAnOctaveSwitchLightsItAndAutomatesTheOctave) {
    openEditor();  // program 0: octave 1, the +2 switch lit
    RgbPicture before = capture();
    EXPECT_EQ(before.at(kSwitchCentreX, switchCentreY(0)), kWhite) << "+2 dot";
    EXPECT_NE(before.at(kSwitchCentreX, switchCentreY(3)), kWhite) << "-1 empty";

    click(kSwitchCentreX, switchCentreY(3));  // -1
    ASSERT_TRUE(waitForReports([](const auto& log) { return !log.automations.empty(); }));
    idle(10);
    EXPECT_EQ(plugin->log().automations, (std::vector<std::pair<VstInt32, float>>{{0, 0.25f}}));
    EXPECT_TRUE(plugin->log().beginEdits.empty());
    EXPECT_EQ(plugin->getParameter(0), 0.25f);

    RgbPicture after = capture();
    EXPECT_EQ(after.at(kSwitchCentreX, switchCentreY(3)), kWhite) << "-1 dot";
    EXPECT_EQ(after.at(kSwitchCentreX, switchCentreY(0)),
              before.at(kSwitchCentreX, switchCentreY(3)))
        << "+2 now as empty as -1 was";
}

TEST_F(EditorWindowTest, DraggingTheAmplitudeDecayHandle) {
    openEditor();
    // Program 0: attack point (15, 5), decay point (31, 64) in the amplitude envelope.
    const CPoint corner = editor_layout::kAmpEnvelopeRect.topLeft();
    const int fromX = corner.x + 31, fromY = corner.y + 64;
    const int toX = corner.x + 41, toY = corner.y + 45;
    RgbPicture before = capture();
    // Decay (41 - 15) / 27 and sustain (64 - 45) / 59, reported in pairs,
    // the decay first, the last pair the final values.
    const float decay = 26.0f / 27.0f;
    const float sustain = 19.0f / 59.0f;
    // The decay and the sustain are an edit each.
    drag(fromX, fromY, toX, toY, {2, 3}, [&](const tbhost::CallbackLog& log) {
        float lastDecay = -1.0f;
        float lastSustain = -1.0f;
        for (const auto& [index, value] : log.automations) {
            (index == 2 ? lastDecay : lastSustain) = value;
        }
        return lastDecay == decay && lastSustain == sustain;
    });

    EXPECT_EQ(plugin->getParameter(2), decay);
    EXPECT_EQ(plugin->getParameter(3), sustain);
    // Each report is of the decay or the sustain, and a new value of it: four
    // steps and the press give at most five of each.
    std::map<VstInt32, std::vector<float>> sent;
    for (const auto& [index, value] : plugin->log().automations) {
        ASSERT_TRUE(index == 2 || index == 3) << index;
        if (!sent[index].empty()) {
            EXPECT_NE(sent[index].back(), value) << "parameter " << index << " sent again";
        }
        sent[index].push_back(value);
    }
    EXPECT_LE(sent[2].size(), 5u);
    EXPECT_LE(sent[3].size(), 5u);
    ASSERT_FALSE(sent[2].empty());
    ASSERT_FALSE(sent[3].empty());
    EXPECT_EQ(sent[2].back(), decay);
    EXPECT_EQ(sent[3].back(), sustain);

    // The handle shows at its new place (its middle, give or take a pixel of
    // truncation), the old place only has the artwork and lines.
    RgbPicture after = capture();
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            EXPECT_EQ(after.at(toX + dx, toY + dy), kWhite) << dx << ", " << dy;
        }
    }
    EXPECT_EQ(before.at(fromX - 3, fromY - 3), kWhite);
    EXPECT_NE(after.at(fromX - 3, fromY - 3), kWhite);
}

TEST_F(EditorWindowTest, DraggingTheAmplitudeLengthKnob) {
    openEditor();
    const float start = plugin->getParameter(5);  // 0.01
    const CPoint knob = editor_layout::centreOf(editor_layout::kAmpLengthKnobRect);
    RgbPicture before = capture();
    // Linear mode: 40 pixels to the right add 40 / 200.
    drag(knob.x, knob.y, knob.x + 40, knob.y, {5}, [&](const tbhost::CallbackLog& log) {
        return !log.automations.empty() &&
               std::fabs(log.automations.back().second - (start + 0.2f)) < 1e-5f;
    });
    ASSERT_FALSE(plugin->log().automations.empty());
    for (const auto& automation : plugin->log().automations) {
        EXPECT_EQ(automation.first, 5);
    }
    EXPECT_NEAR(plugin->getParameter(5), start + 0.2f, 1e-5f);
    EXPECT_EQ(plugin->log().automations.back().second, plugin->getParameter(5));

    RgbPicture after = capture();
    int changedPixels = 0;
    for (int y = 62; y < 104; ++y) {
        for (int x = 89; x < 131; ++x) {
            changedPixels += after.at(x, y) != before.at(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(changedPixels, 20) << "the knob's picture did not turn";
    EXPECT_EQ(after.at(200, 15), before.at(200, 15));
}

TEST_F(EditorWindowTest, AboutScreenOpensAndCloses) {
    openEditor();
    RgbPicture editorPicture = capture();
    RgbPicture aboutPicture;
    ASSERT_TRUE(tbtest::readPngFile(TONEBIRD_RESOURCE_DIR "/about.png", aboutPicture));

    click(editor_layout::centreOf(editor_layout::kAboutClickRect).x,
          editor_layout::centreOf(editor_layout::kAboutClickRect).y);  // the maker line
    EXPECT_EQ(capture(), aboutPicture);
    // A click on a switch under it only closes it.
    click(kSwitchCentreX, switchCentreY(3));
    EXPECT_EQ(capture(), editorPicture);
    EXPECT_TRUE(plugin->log().automations.empty());
    EXPECT_EQ(plugin->getParameter(0), 1.0f);
}

TEST_F(EditorWindowTest, ReopeningShowsTheCurrentValues) {
    openEditor();
    plugin->dispatch(effEditClose);
    plugin->setProgram(6);  // octave 0: the -2 switch
    openEditor();
    RgbPicture picture = capture();
    EXPECT_EQ(picture.at(kSwitchCentreX, switchCentreY(4)), kWhite);
    EXPECT_NE(picture.at(kSwitchCentreX, switchCentreY(0)), kWhite);
}

// A handle held still for a second: the drag loop runs all the while, but the
// host hears only of the press's one change (the decay of 0.6 put on its
// pixel, 16 / 27; the sustain stays 0).
TEST_F(EditorWindowTest, HoldingAHandleStillSendsNothingNew) {
    openEditor();
    const CPoint corner = editor_layout::kAmpEnvelopeRect.topLeft();
    const int x = corner.x + 31, y = corner.y + 64;  // program 0's amplitude decay point
    driveWhileIdling([&]() -> std::string {
        pointer->moveTo(x, y);
        pointer->press();
        std::string failure;
        if (!waitForReports([](const auto& log) { return !log.beginEdits.empty(); })) {
            failure = "the press started no edit";
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pointer->release();
        if (!waitForReports([](const auto& log) { return log.endEdits.size() == 2; })) {
            failure += " the edits did not end";
        }
        return failure;
    });
    EXPECT_EQ(plugin->log().automations,
              (std::vector<std::pair<VstInt32, float>>{{2, 16.0f / 27.0f}}));
    EXPECT_EQ(plugin->log().beginEdits, (std::vector<VstInt32>{2, 3}));
    EXPECT_EQ(plugin->log().endEdits, (std::vector<VstInt32>{3, 2}));
}

// A quick drag: press, move and release reach the server before the editor
// looks at the pointer, so its drag loop finds the button up at once. The
// drag still ends where the button was let go.
class EditorWindowQuickDragTest : public EditorWindowTest {
protected:
    void quickDrag(int fromX, int fromY, int toX, int toY) {
        pointer->moveTo(fromX, fromY);
        pointer->press();
        pointer->moveTo(toX, toY);
        pointer->release();
        ASSERT_TRUE(idleUntilEnded(plugin->log().endEdits.size() + 1)) << "no edit ended";
    }
};

TEST_F(EditorWindowQuickDragTest, KnobMovesByTheWholeDrag) {
    openEditor();
    ASSERT_EQ(plugin->getParameter(5), 0.01f);  // program 0's amplitude length
    // 28 pixels up on the amplitude length knob: 28 / 200 more.
    quickDrag(108, 88, 108, 60);
    EXPECT_NEAR(plugin->getParameter(5), 0.15f, 1e-6f);
    ASSERT_FALSE(plugin->log().automations.empty());
    EXPECT_EQ(plugin->log().automations.back(),
              (std::pair<VstInt32, float>{5, plugin->getParameter(5)}));
    EXPECT_EQ(plugin->log().beginEdits, (std::vector<VstInt32>{5}));
    EXPECT_EQ(plugin->log().endEdits, (std::vector<VstInt32>{5}));
}

TEST_F(EditorWindowQuickDragTest, HandleEndsWhereTheButtonWasLetGo) {
    openEditor();
    const CPoint corner = editor_layout::kAmpEnvelopeRect.topLeft();
    // Program 0's amplitude decay point (31, 64) to (41, 45): decay
    // (41 - 15) / 27, sustain (64 - 45) / 59.
    quickDrag(corner.x + 31, corner.y + 64, corner.x + 41, corner.y + 45);
    EXPECT_EQ(plugin->getParameter(2), 26.0f / 27.0f);
    EXPECT_EQ(plugin->getParameter(3), 19.0f / 59.0f);
    EXPECT_EQ(plugin->log().beginEdits, (std::vector<VstInt32>{2, 3}));
    EXPECT_EQ(plugin->log().endEdits, (std::vector<VstInt32>{3, 2}));
    RgbPicture after = capture();
    EXPECT_EQ(after.at(corner.x + 41, corner.y + 45), kWhite) << "the handle is not there";
}

// The host answers the drag loop's host idle by closing the editor, in the
// real binding: the loop stops, the edit ends, the window goes, and the editor
// opens again.
struct WindowDragClose {
    const char* name;
    int x;
    int y;
    std::vector<VstInt32> edits;  // begun in this order, ended the other way round
};

void PrintTo(const WindowDragClose& c, std::ostream* out) { *out << c.name; }

class EditorWindowDragCloseTest : public EditorWindowTest,
                                  public ::testing::WithParamInterface<WindowDragClose> {};

TEST_P(EditorWindowDragCloseTest, CloseFromHostIdleEndsTheDrag) {
    const WindowDragClose& c = GetParam();
    openEditor();
    std::atomic<bool> closeOnIdle{true};
    std::atomic<int> closes{0};
    plugin->onCallback = [&](tbhost::PluginInstance& instance, const tbhost::HostCall& call) {
        if (call.opcode == audioMasterIdle && closeOnIdle.exchange(false)) {
            instance.dispatch(effEditClose);
            ++closes;
        }
    };
    driveWhileIdling([&]() -> std::string {
        pointer->moveTo(c.x, c.y);
        pointer->press();
        std::string failure;
        if (!waitForReports([](const auto& log) { return !log.endEdits.empty(); })) {
            failure = "the edit did not end";
        }
        pointer->release();
        return failure;
    });
    EXPECT_EQ(closes.load(), 1);
    EXPECT_EQ(plugin->log().beginEdits, c.edits);
    EXPECT_EQ(plugin->log().endEdits, std::vector<VstInt32>(c.edits.rbegin(), c.edits.rend()));
    XSync(display, False);
    EXPECT_FALSE(childShown()) << "the editor's window is still there";

    openEditor();
    EXPECT_TRUE(childShown());
}

INSTANTIATE_TEST_SUITE_P(
    KnobAndHandle, EditorWindowDragCloseTest,
    ::testing::Values(WindowDragClose{"amplitude length knob", 110, 83, {5}},
                      // program 0: the amplitude decay handle at (31, 64) in the control
                      WindowDragClose{"amplitude decay handle", 145 + 31, 55 + 64, {2, 3}}));

}  // namespace
