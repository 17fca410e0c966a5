// The editor under a hostile host, in real windows on a private Xvfb:
// 200 open/close cycles, effClose while it is open, and the host closing it
// from inside drags of the knobs and of an envelope handle, driven with XTest
// pointer input from a second thread while this one serves effEditIdle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor_layout.h"
#include "stress_host.h"
#include "x11_host_window.h"
#include "xvfb_fixture.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

namespace tbtest {
namespace {

constexpr int kWidth = editor_layout::kWindowWidth;
constexpr int kHeight = editor_layout::kWindowHeight;
constexpr int kOpenCloseCycles = 200;
constexpr int kIdleSleepMs = 2;
constexpr int kMaxIdleRounds = 5000;  // 10 s at most for one step

class EditorStress : public XvfbFixture<> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(XvfbFixture::SetUp());
        display = openAsDefaultDisplay(displayName());
        ASSERT_NE(display, nullptr);
        library = loadTonebird();
        ASSERT_TRUE(library);
        plugin = std::make_unique<StressPlugin>(*library);
        ASSERT_TRUE(plugin->valid());
        plugin->startUp();
        parent = makeHostWindow(display, kWidth, kHeight);
        ASSERT_NE(parent, 0u) << "the host's window was not shown";
    }

    void TearDown() override {
        if (plugin) {
            if (plugin->valid()) plugin->dispatch(effEditClose);
            plugin.reset();
        }
        library.reset();
        if (display != nullptr) {
            if (parent != 0) XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    VstIntPtr openEditor() {
        return plugin->dispatch(effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                                reinterpret_cast<void*>(parent));
    }

    // The parent's children that are mapped.
    int shownChildren() {
        XSync(display, False);
        return childWindows(display, parent).mapped;
    }

    Display* display = nullptr;
    ::Window parent = 0;
    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<StressPlugin> plugin;
};

TEST_F(EditorStress, TwoHundredOpenCloseCycles) {
    for (int cycle = 0; cycle < kOpenCloseCycles; ++cycle) {
        ASSERT_EQ(openEditor(), 1) << "cycle " << cycle;
        for (int i = 0; i < 3; ++i) plugin->dispatch(effEditIdle);
        if (cycle % 20 == 0) {
            // A second open without a close, and a close twice.
            ASSERT_EQ(openEditor(), 1);
            plugin->dispatch(effEditIdle);
            ASSERT_EQ(shownChildren(), 1) << "cycle " << cycle;
            plugin->dispatch(effEditClose);
        } else if (cycle % 10 == 0) {
            ASSERT_EQ(shownChildren(), 1) << "cycle " << cycle;
        }
        plugin->dispatch(effEditClose);
    }
    EXPECT_EQ(shownChildren(), 0);
    reportFigure("editor open/close cycles", kOpenCloseCycles);
    reportFigure("calls", plugin->calls());
}

TEST_F(EditorStress, EffCloseWhileTheEditorIsOpen) {
    ASSERT_EQ(openEditor(), 1);
    plugin->dispatch(effEditIdle);
    ASSERT_EQ(shownChildren(), 1);
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 60, 100)});
    plugin->render(512);
    plugin->close();
    EXPECT_EQ(shownChildren(), 0) << "the plug-in's window outlived it";
}

struct DragTarget {
    int x;
    int y;
    VstInt32 tag;
    VstInt32 sustain;  // the sustain a decay handle moves too (an edit of its own), or -1
};

// Program 0: the three knobs' centres and the amplitude decay handle.
const DragTarget kTargets[] = {
    {110, 83, 5, -1}, {49, 193, 10, -1}, {111, 193, 11, -1}, {176, 119, 2, 3}};
constexpr int kDragRounds = 3;
// "Blips & Bloops": amplitude attack, decay, sustain, release.
const float kProgram0Envelope[4] = {0.4f, 0.6f, 0.0f, 0.6f};

TEST_F(EditorStress, HostClosesTheEditorFromInsideDrags) {
    XTestPointer input(displayName());
    ASSERT_TRUE(input.usable());
    std::atomic<bool> closeOnIdle{false};
    std::atomic<int> closes{0};
    std::atomic<int> endEdits{0};
    std::vector<VstInt32> begun;
    plugin->plugin().onCallback = [&](tbhost::PluginInstance& instance,
                                      const tbhost::HostCall& call) {
        if (call.opcode == audioMasterBeginEdit) begun.push_back(call.index);
        if (call.opcode == audioMasterEndEdit) ++endEdits;
        if (call.opcode == audioMasterIdle && closeOnIdle.exchange(false)) {
            instance.dispatch(effEditClose);
            ++closes;
        }
    };
    int drags = 0;
    for (int round = 0; round < kDragRounds; ++round) {
        for (const DragTarget& target : kTargets) {
            // The press lands on program 0's places: a drag before may have
            // moved the handle by a pixel of truncation.
            plugin->dispatch(effSetProgram, 0, 1);
            plugin->dispatch(effSetProgram, 0, 0);
            for (VstInt32 i = 1; i <= 4; ++i) plugin->setParameter(i, kProgram0Envelope[i - 1]);
            ASSERT_EQ(openEditor(), 1);
            for (int i = 0; i < 5; ++i) plugin->dispatch(effEditIdle);
            const int endsBefore = endEdits.load();
            closeOnIdle = true;
            std::atomic<bool> done{false};
            std::thread pointer([&] {
                input.moveTo(target.x, target.y);
                input.press();
                for (int wait = 0; wait < 2000 && endEdits.load() == endsBefore; ++wait) {
                    input.moveTo(target.x + wait % 5, target.y - wait % 5);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                input.release();
                done = true;
            });
            for (int round2 = 0; round2 < kMaxIdleRounds && !done; ++round2) {
                plugin->dispatch(effEditIdle);
                std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
            }
            pointer.join();
            const bool withSustain = target.sustain >= 0;
            ASSERT_EQ(endEdits.load(), endsBefore + (withSustain ? 2 : 1))
                << "drag of " << target.tag;
            if (withSustain) {
                ASSERT_GE(begun.size(), 2u);
                ASSERT_EQ(begun[begun.size() - 2], target.tag);
                ASSERT_EQ(begun.back(), target.sustain);
            } else {
                ASSERT_EQ(begun.back(), target.tag);
            }
            EXPECT_EQ(shownChildren(), 0) << "drag of " << target.tag;
            ++drags;
        }
    }
    EXPECT_EQ(closes.load(), drags);
    plugin->plugin().onCallback = nullptr;
    reportFigure("closes inside a drag", drags);
}

}  // namespace
}  // namespace tbtest
