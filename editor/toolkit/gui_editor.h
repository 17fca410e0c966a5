// The editor base of the toolkit: the host's editor requests on one side, the
// frame with its views on the other.
//
// doIdleStuff sleeps, so it belongs in mouse-tracking loops on the main
// thread and never on the audio path.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "aeff_editor.h"
#include "mouse_state.h"

class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    // Host idle and paints are served at most this often inside a drag loop;
    // between them the loop sleeps kTrackingSleepMs per pass.
    static constexpr std::uint64_t kTrackingIdleIntervalMs = 50;
    static constexpr int kTrackingSleepMs = 4;

    explicit AEffGUIEditor(AudioEffect* effect);
    // [main-thread] Deletes the frame if the window is still open.
    ~AEffGUIEditor() override;

    // [main-thread] Answers rect, also before the first open.
    bool getRect(ERect** rect) override;
    // [main-thread] Stores the parent window and posts an update. A derived editor then
    // builds its frame.
    bool open(void* parentWindow) override;
    // [main-thread] Deletes the frame (and with it every view). Safe to call again. While a
    // view tracks the mouse (the host may close the editor from the loop's
    // host idle) the frame only closes its window: the frame and its views stay
    // until the next open, close, idle or the destructor, so the loop can see
    // the frame closed and stop without touching freed memory.
    void close() override;
    // [main-thread] Serves the window's events, runs a posted update, then repaints every
    // dirty view from the background up.
    void idle() override;

    // [any-thread] Asks the next idle to run update.
    void postUpdate() override;
    // [any-thread] Posts an update (a derived editor also moves its controls).
    void setParameter(VstInt32 index, float value) override;

    // [main-thread] The knob drag mode of every knob in the frame.
    void setKnobMode(int mode) { knobMode = mode; }
    int getKnobMode() const { return knobMode; }

    // [main-thread] A user edit of a parameter starts or ends (reaches the host as
    // audioMasterBeginEdit / audioMasterEndEdit).
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);

    // [main-thread] One pass of a mouse-tracking loop: about every kTrackingIdleIntervalMs it
    // serves the window (events, a posted update, pending paints) and the host
    // (audioMasterIdle); otherwise it sleeps kTrackingSleepMs.
    void doIdleStuff();

    // GUI thread: a view's mouse-tracking loop runs between these two calls
    // (see CFrame::TrackingScope). A close meanwhile keeps the frame alive.
    void beginTracking() { ++trackingDepth; }
    void endTracking() { --trackingDepth; }

    CFrame* getFrame() const { return frame; }

protected:
    // [main-thread] Runs at idle after postUpdate, before the repaint. Derived editors bring
    // their views up to date here; the base has nothing more to do.
    virtual void update() {}

    // [main-thread] The clock of the tracking loop (milliseconds, monotonic) and its sleep.
    virtual std::uint64_t currentMilliseconds() const;
    virtual void sleepMilliseconds(int milliseconds);

    ERect rect{};
    CFrame* frame = nullptr;

private:
    void serveWindow();
    // Deletes the frames closed during a drag once nothing of theirs runs.
    void deleteRetiredFrames();

    std::vector<CFrame*> retiredFrames;
    int trackingDepth = 0;

    std::atomic<bool> updatePosted{false};
    int knobMode = kCircularMode;
    bool inIdle = false;
    bool inHostIdle = false;
    bool servedOnce = false;
    std::uint64_t lastServed = 0;
};
