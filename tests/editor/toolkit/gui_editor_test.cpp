// AEffGUIEditor: the editor requests of the host, posted updates, edits
// reaching the host, and the idle pass of mouse-tracking loops.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "control.h"
#include "toolkit_test_support.h"

namespace {

// A HostedEffect on an in-process host logs the host callbacks, and its TestEditor opens a 30 x 20
// frame on the offscreen window. Tests call the editor directly or through the effect's
// dispatcher. Updates that were posted wait until idle or doIdleStuff runs them. The clock behind
// doIdleStuff moves only when the editor sleeps, so its timing can be counted exactly.
class GuiEditorTest : public OffscreenTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        effect = std::make_unique<HostedEffect>(&log);
        // The editor registers itself with the effect, which then owns it; resetting the effect in
        // TearDown deletes the editor and any open frame.
        editor = new TestEditor(effect.get(), 30, 20, &log);
    }
    void TearDown() override {
        effect.reset();
        OffscreenTest::TearDown();
    }

    EventLog log;
    std::unique_ptr<HostedEffect> effect;
    TestEditor* editor = nullptr;
};

TEST_F(GuiEditorTest, RegistersWithTheEffectAndAnswersItsRectBeforeOpening) {
    EXPECT_EQ(effect->getEditor(), editor);
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 20);
    EXPECT_EQ(rect->right, 30);
    // Answering the size doesn't open anything: the rectangle comes from the editor, not from a
    // frame.
    EXPECT_EQ(editor->getFrame(), nullptr);
}

TEST_F(GuiEditorTest, OpenStoresTheWindowAndPostsAnUpdateThatTheNextIdleRuns) {
    void* parent = reinterpret_cast<void*>(0x4711);
    EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, parent, 0.0f), 1);
    EXPECT_EQ(editor->getSystemWindow(), parent);
    ASSERT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(OffscreenWindow::of(editor->getFrame())->getParentWindow(), parent);
    // Opening only posts the update, so the count stays 0 until the host idles.
    EXPECT_EQ(editor->updates, 0);
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->updates, 1);
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->updates, 1);  // once per post
}

TEST_F(GuiEditorTest, IdleRunsTheUpdateBeforeRepaintingDirtyViews) {
    // A control that logs its draws, made dirty by the update.
    class LoggingControl : public CControl {
    public:
        LoggingControl(EventLog* log) : CControl(CRect(0, 0, 4, 4)), log(log) {}
        void draw(CDrawContext*) override { log->add("draw"); }
        EventLog* log;
    };
    editor->open(nullptr);
    auto* control = new LoggingControl(&log);
    editor->getFrame()->addView(control);
    // Uses up the update posted by open and the control's first draw, so that the cleared log then
    // records one pass only.
    editor->idle();
    log.entries.clear();
    editor->postUpdate();
    control->setValue(0.9f);
    editor->idle();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"update", "draw"}));
}

TEST_F(GuiEditorTest, SetParameterFromAnotherThreadOnlyPostsTheUpdate) {
    editor->open(nullptr);
    auto* control = new CControl(CRect(0, 0, 4, 4));
    editor->getFrame()->addView(control);
    editor->idle();
    OffscreenWindow* window = OffscreenWindow::of(editor->getFrame());
    window->takeShownAreas();
    const int updatesBefore = editor->updates;

    // This thread does nothing until join, so the checks right after it see just what the other
    // thread's 1000 rounds caused.
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) {
            control->setValue(static_cast<float>(i) / 1000.0f);
            editor->setParameter(0, 0.0f);
        }
    });
    other.join();
    EXPECT_EQ(editor->updates, updatesBefore);      // nothing ran there
    EXPECT_TRUE(window->takeShownAreas().empty());  // nothing drawn there
    editor->idle();
    // Posts are not counted: a thousand of them lead to a single update.
    EXPECT_EQ(editor->updates, updatesBefore + 1);   // all posts run once, here
    EXPECT_EQ(window->takeShownAreas().size(), 1u);  // and the control redrawn once
}

TEST_F(GuiEditorTest, BeginAndEndEditReachTheHost) {
    EXPECT_TRUE(editor->beginEdit(7));
    EXPECT_TRUE(editor->endEdit(7));
    EXPECT_EQ(log.entries, (std::vector<std::string>{hostCall(audioMasterBeginEdit, 7),
                                                     hostCall(audioMasterEndEdit, 7)}));
}

TEST_F(GuiEditorTest, TheFramesEditsGoThroughTheEditor) {
    editor->open(nullptr);
    // The frame was given the editor when it was built and passes the edit on to it, which in turn
    // calls the host.
    editor->getFrame()->beginEdit(3);
    editor->getFrame()->endEdit(3);
    EXPECT_EQ(log.count(hostCall(audioMasterBeginEdit, 3)), 1);
    EXPECT_EQ(log.count(hostCall(audioMasterEndEdit, 3)), 1);
}

TEST_F(GuiEditorTest, DoIdleStuffServesWindowAndHostEvery50MsAndSleeps4MsBetween) {
    editor->open(nullptr);
    // The first pass serves at once: the posted update, the paint, the host.
    editor->doIdleStuff();
    EXPECT_EQ(editor->updates, 1);
    EXPECT_EQ(log.count(hostCall(audioMasterIdle)), 1);
    EXPECT_EQ(editor->sleeps, 0);
    // Then 13 passes of 4 ms reach 52 ms; the 14th serves again.
    editor->postUpdate();
    // After 12 sleeps the clock has moved 48 ms, short of 50, so the 13th pass sleeps as well.
    // Only the pass after it finds 52 ms gone.
    for (int pass = 0; pass < 13; ++pass) {
        editor->doIdleStuff();
    }
    EXPECT_EQ(editor->sleeps, 13);
    EXPECT_EQ(editor->updates, 1);
    EXPECT_EQ(log.count(hostCall(audioMasterIdle)), 1);
    editor->doIdleStuff();
    // A pass that serves doesn't sleep, so the count stays at 13.
    EXPECT_EQ(editor->sleeps, 13);
    EXPECT_EQ(editor->updates, 2);
    EXPECT_EQ(log.count(hostCall(audioMasterIdle)), 2);
}

TEST_F(GuiEditorTest, DoIdleStuffPaintsPendingParts) {
    editor->open(nullptr);
    editor->idle();
    OffscreenWindow* window = OffscreenWindow::of(editor->getFrame());
    window->takeShownAreas();
    window->pushExpose(CRect(1, 1, 5, 5));
    // One pass both collects the exposed area from the window and paints it, with no separate idle
    // call.
    editor->doIdleStuff();
    EXPECT_EQ(window->takeShownAreas(), std::vector<CRect>{CRect(1, 1, 5, 5)});
}

TEST_F(GuiEditorTest, AHostThatIdlesTheEditorFromItsIdleCallbackIsNotServedTwice) {
    editor->open(nullptr);
    // This re-enters the editor: doIdleStuff calls the host, which sends effEditIdle back before
    // returning. The inner idle must neither run the update a second time nor call the host again,
    // or the two would recurse.
    effect->onHostIdle = [](HostedEffect* h) { h->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); };
    editor->postUpdate();
    editor->doIdleStuff();
    EXPECT_EQ(editor->updates, 1);
    EXPECT_EQ(log.count(hostCall(audioMasterIdle)), 1);
}

TEST_F(GuiEditorTest, CloseDeletesTheFrameAndIsSafeTwice) {
    effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f);
    auto* view = new SolidView(CRect(0, 0, 2, 2), CColor{}, &log, "view");
    editor->getFrame()->addView(view);
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(log.count("view deleted"), 1);
    // Closing and idling without a frame must do nothing, whether called directly or through the
    // dispatcher.
    editor->close();
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(log.count("view deleted"), 1);
    // And it opens again.
    EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
    EXPECT_NE(editor->getFrame(), nullptr);
}

TEST_F(GuiEditorTest, DestroyingAnEditorWithItsWindowOpenDeletesTheFrame) {
    // With no effect there is no owner, so the test deletes the editor itself, without calling
    // close first.
    auto* lone = new TestEditor(nullptr, 10, 10);
    lone->open(nullptr);
    lone->getFrame()->addView(new SolidView(CRect(0, 0, 2, 2), CColor{}, &log, "view"));
    delete lone;
    EXPECT_EQ(log.count("view deleted"), 1);
}

TEST_F(GuiEditorTest, WithoutAnExtendedEffectEditsAndIdleReachNoHost) {
    // This editor gets no log of its own, so an entry in the log could only come from the
    // fixture's host.
    auto* lone = new TestEditor(nullptr, 10, 10);
    EXPECT_FALSE(lone->beginEdit(1));
    EXPECT_FALSE(lone->endEdit(1));
    lone->open(nullptr);
    lone->doIdleStuff();
    // The posted update still runs without a host.
    EXPECT_EQ(lone->updates, 1);
    delete lone;
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(GuiEditorTest, KnobModeIsTheEditorsAndTheFrameAnswersIt) {
    editor->open(nullptr);
    EXPECT_EQ(editor->getFrame()->getKnobMode(), kCircularMode);
    // Set after the frame was opened, so the frame must ask the editor each time rather than keep
    // the mode it started with.
    editor->setKnobMode(kLinearMode);
    EXPECT_EQ(editor->getKnobMode(), kLinearMode);
    EXPECT_EQ(editor->getFrame()->getKnobMode(), kLinearMode);
}

}  // namespace
