// The bundle's UI on a private Xvfb, loaded as a host loads it: found through
// lilv, instantiated by suil as an X11 UI embedded in a window of the test,
// served through its idle interface and clicked with XTest. The editor's
// automation arrives as port writes, the host's port events move the
// editor, its size is told through ui:resize.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lv2_test_host.h"
#include "plugin_instance.h"
#include "plugin_library.h"
#include "rgb_picture.h"
#include "x11_host_window.h"
#include "xvfb_fixture.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using tblv2test::Lv2World;

constexpr int kParentWidth = 400;
constexpr int kParentHeight = 300;
constexpr int kIdleSleepMs = 5;
constexpr int kMaxIdleRounds = 2000;  // 10 s of idle at most for one wait
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The octave switch at position k (0 = +2 at the top), in editor pixels.
constexpr int kSwitchCentreX = 30;
int switchCentreY(int position) { return 51 + 15 * position; }

// What the UI told the host.
struct UiReports {
    std::vector<std::pair<std::uint32_t, float>> writes;
    std::vector<std::pair<int, int>> resizes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    std::vector<std::uint32_t> otherProtocols;

    static void write(SuilController controller, std::uint32_t port, std::uint32_t size,
                      std::uint32_t protocol, const void* buffer) {
        auto* reports = static_cast<UiReports*>(controller);
        if (protocol != 0 || size != sizeof(float)) {
            reports->otherProtocols.push_back(protocol);
            return;
        }
        reports->writes.emplace_back(port, *static_cast<const float*>(buffer));
    }
    static int resize(LV2UI_Feature_Handle handle, int width, int height) {
        static_cast<UiReports*>(handle)->resizes.emplace_back(width, height);
        return 0;
    }
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
        static_cast<UiReports*>(handle)->touches.emplace_back(port, grabbed);
    }
};

class Lv2UiTest : public tbtest::XvfbFixture<> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(XvfbFixture::SetUp());
        display = tbtest::openAsDefaultDisplay(displayName());
        ASSERT_NE(display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found: " << world.folderError();

        // The host's window, at the screen's top left: window and screen
        // coordinates are the same.
        parent = tbtest::makeHostWindow(display, kParentWidth, kParentHeight);
        ASSERT_NE(parent, 0u) << "the host's window was not shown";
        host = suil_host_new(UiReports::write, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
    }

    void TearDown() override {
        if (ui != nullptr) {
            suil_instance_free(ui);
        }
        if (host != nullptr) {
            suil_host_free(host);
        }
        if (display != nullptr) {
            if (parent != 0) {
                XDestroyWindow(display, parent);
            }
            XCloseDisplay(display);
        }
    }

    // Finds the UI through lilv and makes it with suil inside the parent,
    // then gives it every control's value, as hosts do.
    void openUi() {
        LilvUIs* uis = lilv_plugin_get_uis(world.plugin());
        ASSERT_NE(uis, nullptr);
        LilvNode* x11 = world.uri(LV2_UI__X11UI);
        const LilvUI* found = nullptr;
        const LilvNode* uiType = nullptr;
        LILV_FOREACH (uis, i, uis) {
            const LilvUI* candidate = lilv_uis_get(uis, i);
            if (lilv_ui_is_supported(candidate, suil_ui_supported, x11, &uiType) != 0) {
                found = candidate;
            }
        }
        lilv_node_free(x11);
        ASSERT_NE(found, nullptr) << "no X11 UI that suil can show";
        EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(found)), tblv2::kUiUri);
        char* bundle =
            lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(found)), nullptr);
        char* binary =
            lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(found)), nullptr);

        tblv2test::UridMap& urids = world.urids();
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        const LV2_Feature touchFeature{LV2_UI__touch, &touch};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature mapFeature{LV2_URID__map, urids.mapFeature()};
        const LV2_Feature unmapFeature{LV2_URID__unmap, urids.unmapFeature()};
        const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &touchFeature,
                                         &idleFeature,   &mapFeature,    &unmapFeature,
                                         nullptr};
        ui = suil_instance_new(host, &reports, LV2_UI__X11UI, tblv2::kPluginUri,
                               lilv_node_as_uri(lilv_ui_get_uri(found)),
                               lilv_node_as_uri(uiType), bundle, binary, features);
        lilv_free(bundle);
        lilv_free(binary);
        lilv_uis_free(uis);
        ASSERT_NE(ui, nullptr) << "suil could not make the UI";
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(
            suil_instance_extension_data(ui, LV2_UI__idleInterface));
        ASSERT_NE(idleInterface, nullptr);

        std::vector<float> defaults(lilv_plugin_get_num_ports(world.plugin()));
        lilv_plugin_get_port_ranges_float(world.plugin(), nullptr, nullptr, defaults.data());
        for (std::uint32_t port = 0; port < tblv2::kParameterCount; ++port) {
            suil_instance_port_event(ui, port, sizeof(float), 0, &defaults[port]);
        }
        bool shown = false;
        for (int round = 0; round < kMaxIdleRounds && !shown; ++round) {
            idle();
            shown = editorShown();
        }
        ASSERT_TRUE(shown) << "the editor's window did not appear";
        idle(20);
    }

    // The UI's window in the parent, with the editor's window viewable in it.
    bool editorShown() {
        const Window widget = widgetWindow();
        return widget != 0 && tbtest::childWindows(display, widget).viewable > 0;
    }

    Window widgetWindow() const {
        return static_cast<Window>(reinterpret_cast<std::uintptr_t>(suil_instance_get_widget(ui)));
    }

    int idle(int rounds = 1) {
        int closed = 0;
        for (int i = 0; i < rounds; ++i) {
            closed = idleInterface->idle(suil_instance_get_handle(ui));
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
        }
        return closed;
    }

    void click(int x, int y) { tbtest::XTestPointer(displayName()).click(x, y); }

    tbtest::RgbPicture capture() {
        tbtest::RgbPicture picture;
        EXPECT_TRUE(tbtest::captureWindow(display, parent, kParentWidth, kParentHeight, picture));
        return picture;
    }

    Lv2World world;
    Display* display = nullptr;
    Window parent = 0;
    SuilHost* host = nullptr;
    SuilInstance* ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    UiReports reports;
    // Features the UI may keep for its whole life.
    LV2UI_Resize resize{&reports, UiReports::resize};
    LV2UI_Touch touch{&reports, UiReports::touch};
};

// The window sits in the host's window and has the VST 2 editor's size,
// which the host hears through ui:resize.
TEST_F(Lv2UiTest, EmbedsInTheParentAtTheEditorsSize) {
    std::string error;
    auto library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
    ASSERT_TRUE(library) << error;
    auto plugin = tbhost::PluginInstance::create(*library);
    ASSERT_TRUE(plugin);
    ERect* rect = nullptr;
    ASSERT_NE(plugin->dispatch(effEditGetRect, 0, 0, &rect), 0);
    ASSERT_NE(rect, nullptr);
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    ASSERT_NO_FATAL_FAILURE(openUi());
    EXPECT_EQ(reports.resizes, (std::vector<std::pair<int, int>>{{width, height}}));
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(display, widgetWindow(), &root, &up, &children, &count), 0);
    if (children != nullptr) {
        XFree(children);
    }
    EXPECT_EQ(up, parent);
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, widgetWindow(), &attributes), 0);
    EXPECT_EQ(attributes.width, width);
    EXPECT_EQ(attributes.height, height);
    EXPECT_TRUE(reports.writes.empty()) << "opening wrote a port";
}

// A click on the -1 switch: one write of 0.25 to the Octave port (index 0),
// no touch (a switch is no drag); the switch lights.
TEST_F(Lv2UiTest, ClickOnAnOctaveSwitchWritesTheOctavePort) {
    ASSERT_NO_FATAL_FAILURE(openUi());
    tbtest::RgbPicture before = capture();
    EXPECT_EQ(before.at(kSwitchCentreX, switchCentreY(0)), kWhite) << "+2 lit (program 0)";

    click(kSwitchCentreX, switchCentreY(3));
    for (int round = 0; round < kMaxIdleRounds && reports.writes.empty(); ++round) {
        idle();
    }
    idle(10);
    EXPECT_EQ(reports.writes, (std::vector<std::pair<std::uint32_t, float>>{{0, 0.25f}}));
    EXPECT_TRUE(reports.touches.empty());
    EXPECT_TRUE(reports.otherProtocols.empty());
    EXPECT_EQ(capture().at(kSwitchCentreX, switchCentreY(3)), kWhite) << "-1 lit";
}

// The host's value for the Octave port moves the editor: -2 lights, +2 goes out.
TEST_F(Lv2UiTest, PortEventsMoveTheEditor) {
    ASSERT_NO_FATAL_FAILURE(openUi());
    const float lowest = 0.0f;
    suil_instance_port_event(ui, 0, sizeof(float), 0, &lowest);
    idle(20);
    tbtest::RgbPicture picture = capture();
    EXPECT_EQ(picture.at(kSwitchCentreX, switchCentreY(4)), kWhite) << "-2 lit";
    EXPECT_NE(picture.at(kSwitchCentreX, switchCentreY(0)), kWhite) << "+2 out";
    EXPECT_TRUE(reports.writes.empty()) << "a host's value went back to the host";
}

// A knob drag: the editor's edit reaches the host as a touch of the port
// around the writes, each write to the knob's port; the last is the value a
// 40-pixel drag gives (linear mode: 40 / 200 more).
TEST_F(Lv2UiTest, KnobDragTouchesAndWritesItsPort) {
    ASSERT_NO_FATAL_FAILURE(openUi());
    std::vector<float> defaults(lilv_plugin_get_num_ports(world.plugin()));
    lilv_plugin_get_port_ranges_float(world.plugin(), nullptr, nullptr, defaults.data());
    constexpr std::uint32_t kAmpLengthPort = 5;
    const float start = defaults[kAmpLengthPort];

    // The drag loop runs inside idle while the button is held, so the pointer
    // moves from a thread of its own, on a connection of its own.
    std::atomic<bool> done{false};
    std::thread driver([&] {
        tbtest::XTestPointer pointer(displayName());
        if (pointer.usable()) {
            pointer.moveTo(110, 83);
            pointer.press();
            for (int x = 120; x <= 150; x += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                pointer.moveTo(x, 83);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pointer.release();
        }
        done = true;
    });
    for (int round = 0; round < kMaxIdleRounds && !done; ++round) {
        idle();
    }
    driver.join();
    idle(10);

    EXPECT_EQ(reports.touches,
              (std::vector<std::pair<std::uint32_t, bool>>{{kAmpLengthPort, true},
                                                           {kAmpLengthPort, false}}));
    ASSERT_FALSE(reports.writes.empty());
    for (const auto& write : reports.writes) {
        EXPECT_EQ(write.first, kAmpLengthPort);
    }
    EXPECT_NEAR(reports.writes.back().second, start + 0.2f, 1e-5f);
}

// The host destroys its window before the UI: idle says the UI is closed,
// and the UI is still freed cleanly.
TEST_F(Lv2UiTest, ParentDestroyedFirstClosesTheUi) {
    ASSERT_NO_FATAL_FAILURE(openUi());
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = 0;
    int closed = 0;
    for (int round = 0; round < kMaxIdleRounds && closed == 0; ++round) {
        closed = idle();
    }
    EXPECT_NE(closed, 0);
}

}  // namespace
