// The editor's window: a child of the host's window that holds the views, draws
// them into its pixel buffer and hands clicks to them.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "draw_context.h"
#include "view.h"

class AEffGUIEditor;
class PlatformWindow;
struct PlatformEvent;

class CFrame : public CView {
public:
    // [main-thread] Opens a child window of size's width and height in parentWindow through
    // the platform binding. Without a window (the binding failed) the frame
    // still draws into its buffer. editor may be null.
    CFrame(const CRect& size, void* parentWindow, AEffGUIEditor* editor);
    // [main-thread] Calls removed on every view, deletes them, then closes the window.
    ~CFrame() override;

    // [main-thread] The editor closed while a view tracks the mouse: the window goes at once;
    // the frame and its views stay until the editor deletes them. Tracking
    // loops stop when they see it; events are no longer served.
    void close();
    bool isClosed() const { return closed; }

    // [main-thread] Held by a view for the length of its mouse-tracking loop: tells the
    // editor, so that a close from inside the loop defers deleting the frame.
    // The loop asks its view's isFrameClosed() after every call that may reach
    // the host.
    class TrackingScope {
    public:
        explicit TrackingScope(CFrame* frame);
        ~TrackingScope();
        TrackingScope(const TrackingScope&) = delete;
        TrackingScope& operator=(const TrackingScope&) = delete;

    private:
        CFrame* frame;
    };

    // [main-thread] Adds a view on top of the others; the frame owns it from then on and
    // calls its attached. Views draw in the order they were added.
    bool addView(CView* view);
    // [main-thread] Takes a view out (removed is called); deletes it unless withDelete is false.
    bool removeView(CView* view, bool withDelete = true);
    bool isChild(const CView* view) const;
    int getNbViews() const { return static_cast<int>(views.size()); }
    CView* getView(int index) const;

    // [main-thread] While set, the modal view alone gets clicks and wheel turns. Answers false
    // when another view is modal already.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    // [main-thread] The view being edited by a drag (set by the control itself).
    void setEditView(CView* view) { editView = view; }
    CView* getEditView() const { return editView; }

    // [main-thread] Reach the host through the editor (nothing without one).
    void beginEdit(long index);
    void endEdit(long index);
    // [main-thread] One pass of a mouse-tracking loop (the editor's doIdleStuff).
    void doIdleStuff();
    // [main-thread] The editor's knob mode (kCircularMode without an editor).
    int getKnobMode() const;

    AEffGUIEditor* getEditor() const { return editor; }
    PlatformWindow* getPlatformWindow() const { return window.get(); }
    bool isOpen() const { return window != nullptr; }
    // [main-thread] The surface the window shows, in frame coordinates.
    CDrawContext* getDrawContext() { return &surface; }

    // [any-thread] With true, the whole frame is drawn again at the next idle.
    void setDirty(bool state = true) override;
    bool isDirty() const override;
    // [main-thread] Marks a part of the frame to be drawn again at the next idle.
    void invalidRect(const CRect& area);

    // [main-thread] Serves the window's pending events: expose marks parts to paint again,
    // presses and wheel turns go to the views. Presses that arrive while a
    // view is tracking the mouse are dropped.
    void serveEvents();
    // [main-thread] Draws what is due: the marked parts and every dirty view, each from the
    // background up, then shows them on the window.
    void paintDirty();

    // [main-thread] Draws the background and every view (clipped to the context's clip).
    void draw(CDrawContext* context) override;
    // [main-thread] Hands a press to the modal view, or else to the topmost view under the
    // pointer that takes the mouse.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance, long buttons) override;

private:
    CView* viewForMouse(const CPoint& where) const;
    void dispatch(const PlatformEvent& event);
    void paintArea(const CRect& area);

    AEffGUIEditor* editor;
    std::unique_ptr<PlatformWindow> window;
    CDrawContext surface;
    std::vector<CView*> views;
    CView* modalView = nullptr;
    CView* editView = nullptr;
    std::vector<CRect> pendingAreas;
    std::atomic<bool> fullRedraw{true};
    bool trackingMouse = false;
    bool closed = false;
};
