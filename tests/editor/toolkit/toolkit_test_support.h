// Shared pieces of the toolkit tests: an effect on a host that logs its callbacks, an
// editor with a test clock, a listener that records its calls, and views that
// paint one colour or log what happens to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_effect.h"
#include "bitmap.h"
#include "control.h"
#include "draw_context.h"
#include "frame.h"
#include "gui_editor.h"
#include "offscreen_window.h"
#include "plugin_instance.h"

// Everything the tests watch, in the order it happened.
struct EventLog {
    std::vector<std::string> entries;
    void add(const std::string& entry) { entries.push_back(entry); }
    int count(const std::string& entry) const {
        int n = 0;
        for (const auto& e : entries) {
            n += e == entry ? 1 : 0;
        }
        return n;
    }
};

// The host library's in-process host, made before the effect it hosts and
// gone after it.
struct InProcessHost {
    std::unique_ptr<tbhost::PluginInstance> instance = tbhost::PluginInstance::createHost();
};

// An effect with nothing of its own on the in-process host, which adds each
// callback to the log as "host <opcode> <index>".
class HostedEffect : private InProcessHost, public AudioEffectX {
public:
    explicit HostedEffect(EventLog* log)
        : AudioEffectX(tbhost::PluginInstance::callback(), 1, 12), log(log) {
        instance->adopt(getAeffect());
        instance->onCallback = [this](tbhost::PluginInstance&, const tbhost::HostCall& call) {
            this->log->add("host " + std::to_string(call.opcode) + " " +
                           std::to_string(call.index));
            if (call.opcode == audioMasterIdle && onHostIdle != nullptr) {
                onHostIdle(this);
            }
        };
    }

    tbhost::PluginInstance& host() { return *instance; }

    // Called from inside audioMasterIdle, as some hosts do.
    void (*onHostIdle)(HostedEffect*) = nullptr;
    EventLog* log;
};

inline std::string hostCall(VstInt32 opcode, VstInt32 index = 0) {
    return "host " + std::to_string(opcode) + " " + std::to_string(index);
}

// An editor whose open builds a frame of its rect, and whose tracking-loop
// clock only moves when it sleeps.
class TestEditor : public AEffGUIEditor {
public:
    TestEditor(AudioEffect* effect, int width, int height, EventLog* log = nullptr)
        : AEffGUIEditor(effect), log(log) {
        rect.right = static_cast<std::int16_t>(width);
        rect.bottom = static_cast<std::int16_t>(height);
    }

    bool open(void* parentWindow) override {
        AEffGUIEditor::open(parentWindow);
        frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parentWindow, this);
        return true;
    }

    std::uint64_t now = 1000;
    int sleeps = 0;
    int updates = 0;

protected:
    void update() override {
        ++updates;
        if (log != nullptr) {
            log->add("update");
        }
    }
    std::uint64_t currentMilliseconds() const override { return now; }
    void sleepMilliseconds(int milliseconds) override {
        ++sleeps;
        now += static_cast<std::uint64_t>(milliseconds);
    }

private:
    EventLog* log;
};

// Records "changed <tag> <value>" for every valueChanged.
class RecordingListener : public CControlListener {
public:
    explicit RecordingListener(EventLog* log) : log(log) {}
    void valueChanged(CDrawContext*, CControl* control) override {
        log->add("changed " + std::to_string(control->getTag()) + " " +
                 std::to_string(control->getValue()));
        values.push_back(control->getValue());
    }
    std::vector<float> values;

private:
    EventLog* log;
};

// A view that fills its whole rectangle with one colour and logs its life.
class SolidView : public CView {
public:
    SolidView(const CRect& size, CColor color, EventLog* log = nullptr, std::string name = "")
        : CView(size), color(color), log(log), name(std::move(name)) {}
    ~SolidView() override { note("deleted"); }

    void draw(CDrawContext* context) override {
        ++draws;
        context->clearRect(size, solidPixel(color));
    }
    void mouse(CDrawContext*, CPoint& where, long buttons) override {
        note("mouse " + std::to_string(where.x) + "," + std::to_string(where.y) + " " +
             std::to_string(buttons));
    }
    bool attached(CView* parent) override {
        attachedTo = parent;
        note(getFrame() == parent ? "attached to its frame" : "attached elsewhere");
        return CView::attached(parent);
    }
    bool removed(CView* parent) override {
        note(getFrame() == parent ? "removed from its frame" : "removed elsewhere");
        return CView::removed(parent);
    }

    CColor color;
    CView* attachedTo = nullptr;
    int draws = 0;

private:
    void note(const std::string& what) {
        if (log != nullptr) {
            log->add(name + " " + what);
        }
    }
    EventLog* log;
    std::string name;
};

// Installs the offscreen binding for the length of a test.
class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override { OffscreenWindow::install(); }
    void TearDown() override { setPlatformWindowFactory(nullptr); }
};

// An editor open on the offscreen binding, with a recording host and listener.
class OpenEditorTest : public OffscreenTest {
protected:
    void openEditor(int width, int height) {
        effect = std::make_unique<HostedEffect>(&log);
        editor = new TestEditor(effect.get(), width, height);
        editor->open(nullptr);
        frame = editor->getFrame();
        window = OffscreenWindow::of(frame);
    }
    void TearDown() override {
        effect.reset();  // deletes the editor, its frame and every view
        OffscreenTest::TearDown();
    }

    EventLog log;
    RecordingListener listener{&log};
    std::unique_ptr<HostedEffect> effect;
    TestEditor* editor = nullptr;
    CFrame* frame = nullptr;
    OffscreenWindow* window = nullptr;
};

inline CColor colorOf(Pixel p) { return {pixelRed(p), pixelGreen(p), pixelBlue(p), pixelAlpha(p)}; }

inline std::ostream& operator<<(std::ostream& out, const CColor& c) {
    return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", "
               << int(c.alpha) << ")";
}
inline std::ostream& operator<<(std::ostream& out, const CRect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& out, const CPoint& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

// Fixture image ids (tests/editor/fixtures/fixtures.rc).
enum FixtureImage : long {
    kPixelsImage = 1,
    kRgbImage = 2,
    kGray16Image = 3,
    kPaletteImage = 4,
    kStripImage = 5,
    kSwitchImage = 6,
    kSplashImage = 7,
    kBackgroundImage = 8,
    kBrokenImage = 9,
    kTruncatedImage = 10,
    kDataResource = 11,
};
