// The Tonebird editor: its controls, the octave rules, parameter changes both
// ways, the window's life and the about screen.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "editor_fixture.h"
#include "png_decoder.h"
#include "tone_engine.h"

namespace {

using tbtest::EditorFixture;
using tbtest::switchCentre;

using Automations = std::vector<std::pair<VstInt32, float>>;

// The size and the background bitmap must be there with no frame at all, because a host reads the
// rectangle first to size the parent window. Top and left are 0, so bottom and right are also the
// height, 247, and the width, 285.
TEST_F(EditorFixture, SizeIsKnownBeforeTheWindowOpens) {
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 247);
    EXPECT_EQ(rect->right, 285);
    EXPECT_TRUE(plugin->getAeffect()->flags & effFlagsHasEditor);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getKnobBitmap(), nullptr);
    ASSERT_NE(editor->getBackgroundBitmap(), nullptr);
    EXPECT_EQ(editor->getBackgroundBitmap()->getResourceId(), 128);
}

TEST_F(EditorFixture, NoImageIsDecodedBeforeTheWindowOpens) {
    // A host that builds the plug-in and asks for the editor's size, as
    // scanning hosts do, pays for no image decoding.
    const long before = pngDecodeCount();
    // The count is read before the plug-in is built, so a decode in the constructors would show up
    // as well as one in the size request.
    makePlugin(createTonebirdEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 285);
    EXPECT_EQ(rect->bottom, 247);
    EXPECT_EQ(pngDecodeCount(), before);

    // The open window draws all four images, each decoded once.
    openEditor();
    // The about picture is not on view when the window opens, so this click brings up the fourth
    // image before the count is taken. A second decode of an image drawn by several views would
    // push the difference past 4.
    click(tbtest::kAboutClickPoint);
    EXPECT_EQ(pngDecodeCount(), before + 4);
}

// Selects which control class, and which editor accessor, a row of the table is checked against.
enum class Kind { kSwitch, kKnob, kEnvelope, kAbout };

struct ControlRow {
    const char* name;
    Kind kind;
    // Left, top, right and bottom in frame coordinates; {23, 44, 37, 58} is a 14 by 14 switch.
    CRect rect;
    // For switches and knobs the index of the parameter they drive; the five switches share 0, the
    // octave. An envelope row holds its attack tag, the one it carries until a drag changes it.
    long tag;
    long bitmap;
    bool transparent;
};

// In the order the window creates them (the about screen last, on top).
const ControlRow kControls[] = {
    {"switch +2", Kind::kSwitch, {23, 44, 37, 58}, 0, 130, true},
    {"switch +1", Kind::kSwitch, {23, 59, 37, 73}, 0, 130, true},
    {"switch 0", Kind::kSwitch, {23, 74, 37, 88}, 0, 130, true},
    {"switch -1", Kind::kSwitch, {23, 89, 37, 103}, 0, 130, true},
    {"switch -2", Kind::kSwitch, {23, 104, 37, 118}, 0, 130, true},
    {"amp length knob", Kind::kKnob, {89, 62, 131, 104}, 5, 129, true},
    {"pitch length knob", Kind::kKnob, {28, 172, 70, 214}, 10, 129, true},
    {"pitch depth knob", Kind::kKnob, {90, 172, 132, 214}, 11, 129, true},
    {"amp envelope", Kind::kEnvelope, {145, 55, 266, 124}, 1, 128, false},
    {"pitch envelope", Kind::kEnvelope, {145, 165, 266, 234}, 6, 128, false},
    {"about screen", Kind::kAbout, {7, 27, 60, 35}, 131, 131, false},
};

// Checks the views by position, so the order of the table and the order in which the editor adds
// its views have to change together.
TEST_F(EditorFixture, OpenCreatesTheElevenControls) {
    openEditor();
    CFrame* frame = editor->getFrame();
    ASSERT_EQ(frame->getNbViews(), 11);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 285, 247));
    ASSERT_NE(frame->getBackground(), nullptr);
    EXPECT_EQ(frame->getBackground()->getResourceId(), 128);
    for (int i = 0; i < 11; ++i) {
        const ControlRow& row = kControls[i];
        SCOPED_TRACE(row.name);
        auto* control = dynamic_cast<CControl*>(frame->getView(i));
        ASSERT_NE(control, nullptr);
        switch (row.kind) {
            case Kind::kSwitch:
                EXPECT_NE(dynamic_cast<COnOffButton*>(control), nullptr);
                // The switches are the first five views, so the view index is also the switch
                // position, counted from the top: 0 is +2 and 4 is -2. The octave index runs the
                // other way, which is why later tests compare the lit position with 4 - index.
                EXPECT_EQ(control, editor->getOctaveSwitch(i));
                break;
            case Kind::kKnob:
                ASSERT_NE(dynamic_cast<CAnimKnob*>(control), nullptr);
                EXPECT_EQ(dynamic_cast<CAnimKnob*>(control)->getFrameCount(), 79);
                break;
            case Kind::kEnvelope:
                EXPECT_NE(dynamic_cast<EnvelopeControl*>(control), nullptr);
                break;
            case Kind::kAbout:
                EXPECT_NE(dynamic_cast<CSplashScreen*>(control), nullptr);
                EXPECT_EQ(control, editor->getAboutScreen());
                EXPECT_EQ(control->getValue(), 0.0f);
                break;
        }
        EXPECT_EQ(control->getViewSize(), row.rect);
        EXPECT_EQ(control->getTag(), row.tag);
        ASSERT_NE(control->getBackground(), nullptr);
        EXPECT_EQ(control->getBackground()->getResourceId(), row.bitmap);
        EXPECT_EQ(control->getTransparency(), row.transparent);
        // Changes from these controls go straight to the editor's valueChanged, which decides by
        // tag what to send.
        EXPECT_EQ(control->getListener(), editor);
    }
    EXPECT_EQ(frame->getView(5), editor->getAmpLengthKnob());
    EXPECT_EQ(frame->getView(6), editor->getPitchLengthKnob());
    EXPECT_EQ(frame->getView(7), editor->getPitchDepthKnob());
    EXPECT_EQ(frame->getView(8), editor->getAmpEnvelope());
    EXPECT_EQ(frame->getView(9), editor->getPitchEnvelope());
    // These compare pointers, not contents: the controls must share the bitmap the editor holds,
    // which the reference counts checked on reopening also rely on.
    EXPECT_EQ(editor->getKnobBitmap(), editor->getAmpLengthKnob()->getBackground());
    EXPECT_EQ(editor->getSwitchBitmap(), editor->getOctaveSwitch(0)->getBackground());
    EXPECT_EQ(editor->getAboutBitmap(), editor->getAboutScreen()->getBackground());
    // The distance expected in the knob drag test, 40 pixels for 40 / 200, holds in this mode
    // only.
    EXPECT_EQ(editor->getKnobMode(), kLinearMode);
}

TEST_F(EditorFixture, EnvelopeControlsHaveTheirTagsColoursAndOffsets) {
    openEditor();
    struct Row {
        EnvelopeControl* envelope;
        // Attack, decay, sustain and release, in that order, which are also the parameter indexes.
        long tags[4];
        CColor back;
        // The envelope draws from the whole window's artwork, bitmap 128, so its offset must equal
        // its own top left corner in the frame. Any other offset would show a shifted piece of the
        // picture behind the curve.
        CPoint offset;
    };
    const Row rows[] = {
        {editor->getAmpEnvelope(), {1, 2, 3, 4}, {140, 159, 176, 0}, {145, 55}},
        {editor->getPitchEnvelope(), {6, 7, 8, 9}, {140, 158, 178, 0}, {145, 165}},
    };
    for (const Row& row : rows) {
        EnvelopeControl* envelope = row.envelope;
        EXPECT_EQ(envelope->getAttackTag(), row.tags[0]);
        EXPECT_EQ(envelope->getDecayTag(), row.tags[1]);
        EXPECT_EQ(envelope->getSustainTag(), row.tags[2]);
        EXPECT_EQ(envelope->getReleaseTag(), row.tags[3]);
        EXPECT_EQ(envelope->getBackColor(), row.back);
        // The extra parentheses keep the commas inside the braces from being read as separators
        // between macro arguments.
        EXPECT_EQ(envelope->getLineColor(), (CColor{255, 255, 255, 0}));
        EXPECT_EQ(envelope->getHandleBitmap(), nullptr);
        EXPECT_EQ(envelope->getBackgroundOffset(), row.offset);
        EXPECT_NE(envelope->getSurface(), nullptr);
    }
}

TEST_F(EditorFixture, ControlsStartAtTheParameterValues) {
    setProgram(7);  // "Cute"
    openEditor();
    EXPECT_EQ(editor->getAmpLengthKnob()->getValue(), 0.0625f);
    EXPECT_EQ(editor->getPitchLengthKnob()->getValue(), 0.0625f);
    EXPECT_EQ(editor->getPitchDepthKnob()->getValue(), 0.267f);
    EnvelopeControl* amp = editor->getAmpEnvelope();
    EXPECT_EQ(amp->getAttack(), 0.004f);
    EXPECT_EQ(amp->getDecay(), 0.304f);
    EXPECT_EQ(amp->getSustain(), 0.397f);
    EXPECT_EQ(amp->getRelease(), 0.304f);
    EnvelopeControl* pitch = editor->getPitchEnvelope();
    EXPECT_EQ(pitch->getAttack(), 0.0f);
    EXPECT_EQ(pitch->getDecay(), 0.244f);
    EXPECT_EQ(pitch->getSustain(), 0.878f);
    EXPECT_EQ(pitch->getRelease(), 0.244f);
    EXPECT_EQ(litSwitch(), 2);  // octave 0.5
}

TEST_F(EditorFixture, BitmapsAreHeldWhileOpenAndLoadedAgainOnReopen) {
    // The second round shows that closing leaves the editor able to load its bitmaps and build its
    // views again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "reopened");
        openEditor();
        CBitmap* knob = editor->getKnobBitmap();
        CBitmap* switches = editor->getSwitchBitmap();
        CBitmap* about = editor->getAboutBitmap();
        CBitmap* background = editor->getBackgroundBitmap();
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(switches, nullptr);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(knob->getResourceId(), 129);
        EXPECT_EQ(knob->getWidth(), 42);
        // The knob strip stacks 79 frames of 42 pixels, 79 * 42 = 3318; the switch image likewise
        // stacks two states of 14 pixels.
        EXPECT_EQ(knob->getHeight(), 3318);
        EXPECT_EQ(switches->getResourceId(), 130);
        EXPECT_EQ(switches->getWidth(), 14);
        EXPECT_EQ(switches->getHeight(), 28);
        EXPECT_EQ(about->getResourceId(), 131);
        EXPECT_EQ(about->getWidth(), 285);
        EXPECT_EQ(about->getHeight(), 247);
        // The editor's own reference and one per view using it.
        EXPECT_EQ(knob->getNbReference(), 1 + 3);
        EXPECT_EQ(switches->getNbReference(), 1 + 5);
        EXPECT_EQ(about->getNbReference(), 1 + 1);
        EXPECT_EQ(background->getNbReference(), 1 + 1 + 2);  // editor, frame, envelopes
        closeEditor();
        EXPECT_EQ(editor->getFrame(), nullptr);
        EXPECT_EQ(editor->getKnobBitmap(), nullptr);
        EXPECT_EQ(editor->getSwitchBitmap(), nullptr);
        EXPECT_EQ(editor->getAboutBitmap(), nullptr);
        // The background outlives the window, as the same object. Its count falls from 4 to 1 once
        // the frame and the two envelopes have given up theirs, leaving the editor's own
        // reference.
        ASSERT_EQ(editor->getBackgroundBitmap(), background);
        EXPECT_EQ(background->getNbReference(), 1);
    }
}

// The switch lit for an "Octave" value is that of the octave the engine
// plays: below 0.2 two octaves down, then one switch up at each of 0.2, 0.4,
// 0.6 and 0.8. Index 0 is -2, 4 is +2.
struct OctaveCase {
    float value;
    int index;
};

// The values fall into five steps of 0.2, with 1.0 counted in the last step instead of starting a
// sixth. For example 0.375 lies halfway between the clicks 0.25 and 0.5, but it is below 0.4 and
// so belongs to index 1.
const OctaveCase kOctaveCases[] = {
    // The five values a click sends light the switch that sent them.
    {0.0f, 0},
    {0.25f, 1},
    {0.5f, 2},
    {0.75f, 3},
    {1.0f, 4},
    // The factory programs' other values: "Sub Thing", "Simple Whistle", "Woup".
    {0.275f, 1},
    {0.725f, 3},
    {0.733f, 3},
    // Either side of each threshold.
    {0.1999f, 0},
    {0.2f, 1},
    {0.3999f, 1},
    {0.4f, 2},
    {0.5999f, 2},
    {0.6f, 3},
    {0.7999f, 3},
    {0.8f, 4},
    // Where rounding to the nearest click value would light another switch.
    {0.125f, 0},
    {0.375f, 1},
    {0.625f, 3},
    {0.875f, 4},
    {0.999f, 4},
};

// Each value is set while the window is closed, so only the opening code can have lit the switch.
// For 0.275 the index is 1 and the lit position is 4 - 1 = 3, the -1 switch.
TEST_F(EditorFixture, OctaveSwitchOnOpeningIsTheOctaveThatSounds) {
    for (const OctaveCase& c : kOctaveCases) {
        SCOPED_TRACE(testing::Message() << "octave " << c.value);
        plugin->setParameter(kOctave, c.value);
        openEditor();
        EXPECT_EQ(editor->getOctaveIndex(), c.index);
        EXPECT_EQ(litSwitch(), 4 - c.index);
        closeEditor();
    }
}

TEST_F(EditorFixture, OctaveSwitchOnAChangeIsTheOctaveThatSounds) {
    openEditor();
    for (const OctaveCase& c : kOctaveCases) {
        SCOPED_TRACE(testing::Message() << "octave " << c.value);
        plugin->setParameter(kOctave, c.value);
        // Setting a parameter does not by itself redraw the controls; the pending change is
        // applied when the editor idles, so the checks have to come after this.
        idle();
        EXPECT_EQ(editor->getOctaveIndex(), c.index);
        EXPECT_EQ(litSwitch(), 4 - c.index);
    }
    // Showing a change that came from the host must not be sent back to it as automation, or the
    // two could keep answering each other.
    EXPECT_TRUE(reported().automations.empty());
}

TEST_F(EditorFixture, OctaveValuesOutsideTheRangeLightTheEndSwitchThatSounds) {
    EXPECT_EQ(TonebirdEditor::octaveIndexFor(-0.5f), 0);
    EXPECT_EQ(TonebirdEditor::octaveIndexFor(1.5f), 4);
    // Converting a float this large to int is undefined in C++, so the value has to be limited
    // before any such conversion, not after it.
    EXPECT_EQ(TonebirdEditor::octaveIndexFor(1.0e30f), 4);
    EXPECT_EQ(TonebirdEditor::octaveIndexFor(-1.0e30f), 0);
    plugin->setParameter(kOctave, 3.0f);
    openEditor();
    EXPECT_EQ(litSwitch(), 0);
}

// Every factory program, the window opened on it and the program chosen while
// it is open: the lit switch is the octave a note of it plays, read from the
// engine's voice.
TEST_F(EditorFixture, EveryProgramLightsTheOctaveItsNotesPlay) {
    // Indexed by switch position, not by octave index: the factor is 2 to the power of 2 -
    // position, so 4 at the top and 0.25 at the bottom.
    const float switchFactors[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};  // top (+2) to bottom
    for (VstInt32 program = 0; program < kTonebirdPrograms; ++program) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        setProgram(program);
        // Read from the engine before the window opens, so the expected value does not depend on
        // anything the editor computes.
        const float playing = plugin->getEngine()->getVoice(0).getOctaveFactor();
        openEditor();
        // Stops the test before a negative position, meaning no single lit switch was found, could
        // index outside the factor table.
        ASSERT_GE(litSwitch(), 0);
        EXPECT_EQ(switchFactors[litSwitch()], playing) << "on opening";
        // Leaves the program and comes back, so that the second check follows a program change
        // made with the window open. The remainder makes the last program step to 0.
        setProgram((program + 1) % kTonebirdPrograms);
        idle();
        setProgram(program);
        idle();
        ASSERT_GE(litSwitch(), 0);
        EXPECT_EQ(switchFactors[litSwitch()], playing) << "on a change";
        closeEditor();
    }
}

TEST_F(EditorFixture, SimpleWhistleAndWoupLightPlusOne) {
    for (VstInt32 program : {3, 4}) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        setProgram(program);
        openEditor();
        EXPECT_EQ(litSwitch(), 1);  // +1, on opening
        // Programs 3 and 4 light the same switch, so going through program 0, which lights
        // position 0, makes the switch really move away and back.
        setProgram(0);
        idle();
        setProgram(program);
        idle();
        EXPECT_EQ(litSwitch(), 1);  // and on a change
        closeEditor();
    }
}

// A click is sent even when the octave already has that value, unlike an envelope drag, which
// leaves out unchanged values. A click also has no begin or end edit around it.
TEST_F(EditorFixture, ClickOnTheLitSwitchSendsItsValueAgain) {
    openEditor();  // program 0: octave 1, the +2 switch lit
    ASSERT_EQ(litSwitch(), 0);
    click(switchCentre(0));
    EXPECT_EQ(litSwitch(), 0);
    EXPECT_EQ(reported().automations, (Automations{{0, 1.0f}}));
    EXPECT_EQ(plugin->getParameter(kOctave), 1.0f);
    EXPECT_TRUE(reported().beginEdits.empty());
    EXPECT_TRUE(reported().endEdits.empty());
}

TEST_F(EditorFixture, ClickOnASwitchLightsItAloneAndSendsItsValue) {
    openEditor();
    const float sent[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    // No position follows itself, and the first differs from the +2 switch lit on opening, so each
    // click has to move the light. The value sent for a position is 1 - position / 4.
    for (int position : {3, 1, 4, 2, 0}) {
        SCOPED_TRACE(position);
        // The report accumulates, so it is emptied for the comparison below to see this click
        // alone.
        reported().clear();
        click(switchCentre(position));
        EXPECT_EQ(litSwitch(), position);
        EXPECT_EQ(reported().automations, (Automations{{0, sent[position]}}));
        EXPECT_EQ(plugin->getParameter(kOctave), sent[position]);
        idle();  // the change comes back through setParameter: no other switch
        EXPECT_EQ(litSwitch(), position);
    }
}

TEST_F(EditorFixture, ProgramChangeMovesEveryControl) {
    openEditor();
    setProgram(6);  // "Kick Drum"
    idle();
    EXPECT_EQ(litSwitch(), 4);  // octave 0: -2
    EXPECT_EQ(editor->getAmpLengthKnob()->getValue(), 0.0625f);
    EXPECT_EQ(editor->getPitchLengthKnob()->getValue(), 0.0625f);
    EXPECT_EQ(editor->getPitchDepthKnob()->getValue(), 0.481f);
    EnvelopeControl* amp = editor->getAmpEnvelope();
    EXPECT_EQ(amp->getAttack(), 0.001f);
    EXPECT_EQ(amp->getDecay(), 0.304f);
    EXPECT_EQ(amp->getSustain(), 0.0f);
    EXPECT_EQ(amp->getRelease(), 0.304f);
    EnvelopeControl* pitch = editor->getPitchEnvelope();
    EXPECT_EQ(pitch->getAttack(), 0.0f);
    EXPECT_EQ(pitch->getDecay(), 0.244f);
    EXPECT_EQ(pitch->getSustain(), 0.0f);
    EXPECT_EQ(pitch->getRelease(), 0.244f);
    // The points moved with the values: release 0.304 is trunc(8.208) = 8 pixels.
    EXPECT_EQ(amp->getReleasePoint(), CPoint(116 - 8, 64));
    EXPECT_TRUE(reported().automations.empty());

    // And back, for every parameter.
    setProgram(3);
    idle();
    // Confirms the program's own values first, so a failure below points at the controls and not
    // at the program data.
    for (VstInt32 i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plugin->getParameter(i), 0.5f);
    }
    EXPECT_EQ(amp->getAttack(), 0.5f);
    EXPECT_EQ(amp->getDecay(), 0.5f);
    EXPECT_EQ(amp->getSustain(), 0.5f);
    EXPECT_EQ(amp->getRelease(), 0.5f);
    EXPECT_EQ(pitch->getSustain(), 0.5f);
    EXPECT_EQ(editor->getPitchDepthKnob()->getValue(), 0.0f);
    EXPECT_EQ(editor->getAmpLengthKnob()->getValue(), 0.25f);
    EXPECT_EQ(litSwitch(), 1);
}

TEST_F(EditorFixture, ParameterChangesMoveTheirOwnControlOnly) {
    openEditor();
    struct Change {
        VstInt32 index;
        float value;
    };
    // The eleven values all differ, so two crossed parameters cannot pass unnoticed. They are set
    // before a single idle, which must therefore deliver them all and not just the latest.
    const Change changes[] = {{1, 0.11f}, {2, 0.22f}, {3, 0.33f}, {4, 0.44f},
                              {5, 0.55f}, {6, 0.66f}, {7, 0.77f}, {8, 0.88f},
                              {9, 0.99f}, {10, 0.1f}, {11, 0.2f}};
    for (const Change& change : changes) {
        plugin->setParameter(change.index, change.value);
    }
    idle();
    EnvelopeControl* amp = editor->getAmpEnvelope();
    EnvelopeControl* pitch = editor->getPitchEnvelope();
    EXPECT_EQ(amp->getAttack(), 0.11f);
    EXPECT_EQ(amp->getDecay(), 0.22f);
    EXPECT_EQ(amp->getSustain(), 0.33f);
    EXPECT_EQ(amp->getRelease(), 0.44f);
    EXPECT_EQ(editor->getAmpLengthKnob()->getValue(), 0.55f);
    EXPECT_EQ(pitch->getAttack(), 0.66f);
    EXPECT_EQ(pitch->getDecay(), 0.77f);
    EXPECT_EQ(pitch->getSustain(), 0.88f);
    EXPECT_EQ(pitch->getRelease(), 0.99f);
    EXPECT_EQ(editor->getPitchLengthKnob()->getValue(), 0.1f);
    EXPECT_EQ(editor->getPitchDepthKnob()->getValue(), 0.2f);
    EXPECT_EQ(litSwitch(), 0);  // octave untouched
}

TEST_F(EditorFixture, ChangesFromAnotherThreadReachTheControlsAtIdle) {
    openEditor();
    // A host automating from its audio thread while the window is served.
    std::atomic<bool> done{false};
    // The worker only calls setParameter; the controls are touched by this thread alone, inside
    // idle. That split is the rule being tested, since the views have no part in the worker's
    // calls.
    std::thread automation([&] {
        for (int i = 0; i <= 2000; ++i) {
            const float value = static_cast<float>(i % 101) / 100.0f;
            plugin->setParameter(kAmpLength, value);
            plugin->setParameter(kAmpDecay, value);
            plugin->setParameter(kOctave, value);
        }
        // The loop ends on 2000 % 101 = 81, that is 0.81, so finding 0.75 in the controls proves
        // that the final values arrived and not merely some earlier ones.
        plugin->setParameter(kAmpLength, 0.75f);
        plugin->setParameter(kAmpDecay, 0.75f);
        plugin->setParameter(kOctave, 0.75f);
        done = true;
    });
    while (!done) {
        idle();
    }
    automation.join();
    // The worker may set its last values after the loop's last idle has run, so one more pass is
    // needed once it has finished.
    idle();
    EXPECT_EQ(editor->getAmpLengthKnob()->getValue(), 0.75f);
    EXPECT_EQ(editor->getAmpEnvelope()->getDecay(), 0.75f);
    EXPECT_EQ(litSwitch(), 1);
    EXPECT_TRUE(reported().automations.empty());
}

// The listener is called directly, with the control's current tag set by hand as a drag would set
// it. Sustain has no send of its own: it goes out together with the decay or the release.
TEST_F(EditorFixture, SustainTagsAndTheAboutScreenSendNothing) {
    openEditor();
    EnvelopeControl* amp = editor->getAmpEnvelope();
    EnvelopeControl* pitch = editor->getPitchEnvelope();
    amp->setTag(3);
    editor->valueChanged(nullptr, amp);
    pitch->setTag(8);
    editor->valueChanged(nullptr, pitch);
    editor->valueChanged(nullptr, editor->getAboutScreen());
    // Tag 77 belongs to no parameter, so the editor has to ignore the call.
    editor->getAmpLengthKnob()->setTag(77);
    editor->valueChanged(nullptr, editor->getAmpLengthKnob());
    EXPECT_TRUE(reported().automations.empty());
    // The sends of the other tags read the envelope members.
    amp->setRelease(0.7f);
    amp->setSustain(0.2f);
    amp->setTag(4);
    editor->valueChanged(nullptr, amp);
    // The time goes first and the sustain second, the same order a drag produces.
    EXPECT_EQ(reported().automations, (Automations{{4, 0.7f}, {3, 0.2f}}));
    // Told again with nothing new, it sends nothing.
    editor->valueChanged(nullptr, amp);
    EXPECT_EQ(reported().automations.size(), 2u);
}

// An editor that counts the updates it runs.
class CountingEditor : public TonebirdEditor {
public:
    // Only passes the effect on; the count starts at 0 for each editor built.
    explicit CountingEditor(AudioEffect* effect) : TonebirdEditor(effect) {}
    int updates = 0;

protected:
    // The base update still runs, so the controls behave as usual while the calls are counted.
    void update() override {
        ++updates;
        TonebirdEditor::update();
    }
};

// Has the form makePlugin expects of an editor factory, so a test can run the fixture with this
// class in place of the usual editor.
AEffEditor* makeCountingEditor(Tonebird* plugin) { return new CountingEditor(plugin); }

TEST_F(EditorFixture, SetParameterWhileClosedPostsNothing) {
    makePlugin(makeCountingEditor);
    // The cast is valid only because the plug-in was just built with the counting factory.
    auto* counting = static_cast<CountingEditor*>(editor);
    openEditor();
    // Uses up any update left over from opening, so that the difference of 1 below comes from the
    // one call under test.
    idle();
    int before = counting->updates;
    editor->setParameter(kAmpDecay, 0.0f);
    idle();
    EXPECT_EQ(counting->updates, before + 1) << "open: the change is posted";
    before = counting->updates;
    // The index is not examined when the change is posted, so an unknown one costs an update too.
    editor->setParameter(40, 0.0f);
    idle();
    EXPECT_EQ(counting->updates, before + 1) << "open, unknown index: posted all the same";

    closeEditor();
    editor->idle();  // whatever was posted before
    // Taken after the idle above, so an update posted before closing is not mistaken for one
    // caused by the calls below.
    before = counting->updates;
    editor->setParameter(kAmpDecay, 0.3f);
    editor->setParameter(kOctave, 0.0f);
    editor->idle();
    EXPECT_EQ(counting->updates, before);
}

// The changes are not queued for later: reopening reads the parameters afresh. Octave 0.25 is
// index 1, so position 3 is lit.
TEST_F(EditorFixture, ChangesWhileClosedShowWhenReopened) {
    openEditor();
    closeEditor();
    // The framework tells the closed editor of each change; nothing it held
    // while open may be touched now.
    for (VstInt32 i = 0; i < kTonebirdParams; ++i) {
        plugin->setParameter(i, 0.25f);
    }
    editor->idle();
    EXPECT_EQ(editor->getFrame(), nullptr);
    openEditor();
    EXPECT_EQ(editor->getFrame()->getNbViews(), 11);
    EXPECT_EQ(litSwitch(), 3);
    EXPECT_EQ(editor->getAmpEnvelope()->getAttack(), 0.25f);
    EXPECT_EQ(editor->getAmpEnvelope()->getRelease(), 0.25f);
    EXPECT_EQ(editor->getPitchEnvelope()->getSustain(), 0.25f);
    EXPECT_EQ(editor->getPitchDepthKnob()->getValue(), 0.25f);
    EXPECT_EQ(editor->getAmpLengthKnob()->getValue(), 0.25f);
}

// The decay is measured from the attack point at x = 15, 27 pixels for the full range, and the
// sustain upwards from y = 64 over 59 pixels. The stored decay of 0.6 is 16.2 pixels and is drawn
// at 15 + 16 = 31, which is why the press alone already changes the value.
TEST_F(EditorFixture, DecayDragSendsEachNewValueTimeFirst) {
    openEditor();  // program 0: amp decay point (31, 64)
    EnvelopeControl* amp = editor->getAmpEnvelope();
    ASSERT_EQ(amp->getDecayPoint(), CPoint(31, 64));
    const CPoint press = tbtest::kAmpEnvelopeCorner + CPoint(31, 64);
    drag(press, {tbtest::kAmpEnvelopeCorner + CPoint(41, 45)});
    // Pass 1 at the press snaps the decay to its pixel, 16 / 27 (the sustain
    // stays 0: not sent); pass 2 at (41, 45): decay (41 - 15) / 27, sustain
    // 19 / 59. Decay and sustain are an edit each.
    EXPECT_EQ(reported().automations,
              (Automations{{2, 16.0f / 27.0f}, {2, 26.0f / 27.0f}, {3, 19.0f / 59.0f}}));
    // The edits nest: the time opens first and closes last, with the sustain inside it. Every
    // value sent must fall between the begin and the end of its own parameter.
    EXPECT_EQ(reportOrder(),
              (std::vector<std::string>{"begin 2", "begin 3", "automate 2", "automate 2",
                                        "automate 3", "end 3", "end 2"}));
    EXPECT_EQ(plugin->getParameter(kAmpDecay), 26.0f / 27.0f);
    EXPECT_EQ(plugin->getParameter(kAmpSustain), 19.0f / 59.0f);
    idle();
    EXPECT_EQ(amp->getDecay(), 26.0f / 27.0f);
    // The drag leaves the envelope carrying the decay tag, not the attack tag it was created with.
    EXPECT_EQ(amp->getTag(), 2);
}

TEST_F(EditorFixture, ReleaseDragSendsTimeThenSustain) {
    openEditor();  // program 0: pitch release point (116, 64), over the end handle
    const CPoint press = tbtest::kPitchEnvelopeCorner + CPoint(116, 64);
    // Moving left lengthens the release: (116 - 106) / 27, and sustain (64 - 54) / 59. The stored
    // 0.023 is 0.621 of a pixel, drawn at 0. The sustain is already 0 at the press, so the first
    // pass sends only the release.
    drag(press, {tbtest::kPitchEnvelopeCorner + CPoint(106, 54)});
    // The press snaps the release from 0.023 to its pixel, 0.
    EXPECT_EQ(reported().automations,
              (Automations{{9, 0.0f}, {9, 10.0f / 27.0f}, {8, 10.0f / 59.0f}}));
    EXPECT_EQ(reported().beginEdits, (std::vector<VstInt32>{9, 8}));
    EXPECT_EQ(reported().endEdits, (std::vector<VstInt32>{8, 9}));
    EXPECT_EQ(plugin->getParameter(kPitchRelease), 10.0f / 27.0f);
    EXPECT_EQ(plugin->getParameter(kPitchSustain), 10.0f / 59.0f);
}

// A handle held still: the loop tells the editor on every pass, the host
// hears only of values that changed.
TEST_F(EditorFixture, HoldingAHandleStillSendsNothingNew) {
    openEditor();  // program 0: amp decay point (31, 64)
    const CPoint press = tbtest::kAmpEnvelopeCorner + CPoint(31, 64);
    const CPoint moved = tbtest::kAmpEnvelopeCorner + CPoint(41, 45);
    // Forty passes at the press and forty at the second point, then the button is let go. Eighty
    // passes have to lead to just three sends, one for each value that really changed.
    std::vector<OffscreenWindow::PointerState> pointer(40, {press, kLButton});
    pointer.insert(pointer.end(), 40, {moved, kLButton});
    pointer.push_back({moved, 0});
    window()->setPointer(press, kLButton);
    window()->scriptPointer(pointer);
    // The press goes through the window's queue and is served by the idle below, so the drag loop
    // runs from there.
    window()->pushPress(press, kLButton);
    idle();
    // Shows that the loop read every scripted state. Had it stopped early, a short list of sends
    // would prove nothing about holding still.
    ASSERT_TRUE(window()->scriptFinished());
    EXPECT_EQ(reported().automations,
              (Automations{{2, 16.0f / 27.0f}, {2, 26.0f / 27.0f}, {3, 19.0f / 59.0f}}));
}

TEST_F(EditorFixture, AttackDragSendsTheAttackAlone) {
    openEditor();  // program 0: amp attack point (15, 5)
    const CPoint press = tbtest::kAmpEnvelopeCorner + CPoint(15, 5);
    drag(press, {tbtest::kAmpEnvelopeCorner + CPoint(25, 40)});
    // The attack is measured from x = 5: (15 - 5) / 27 at the press, then (25 - 5) / 27. The
    // vertical move to 40 has no effect.
    EXPECT_EQ(reported().automations, (Automations{{1, 10.0f / 27.0f}, {1, 20.0f / 27.0f}}));
    EXPECT_EQ(reported().beginEdits, (std::vector<VstInt32>{1}));
    // The decay keeps its exact 0.6: moving the attack point neither rounds it to a pixel nor
    // changes it.
    EXPECT_EQ(plugin->getParameter(kAmpDecay), 0.6f);
}

TEST_F(EditorFixture, KnobDragSendsTheKnobValue) {
    openEditor();
    drag(tbtest::kAmpLengthKnobCentre,
         {tbtest::kAmpLengthKnobCentre + CPoint(40, 0)});  // linear: 40 / 200
    // Program 0 has an amp length of 0.01, so the result is about 0.21. It is written as the same
    // float sum because the comparison is exact. The pass at the press leaves the value as it was
    // and sends nothing.
    const float expected = 0.01f + 40.0f / 200.0f;
    EXPECT_EQ(reported().automations, (Automations{{5, expected}}));
    EXPECT_EQ(reported().beginEdits, (std::vector<VstInt32>{5}));
    EXPECT_EQ(reported().endEdits, (std::vector<VstInt32>{5}));
    EXPECT_EQ(plugin->getParameter(kAmpLength), expected);
}

TEST_F(EditorFixture, WindowShowsTheControls) {
    openEditor();
    idle();
    OffscreenWindow* screen = window();
    const Pixel white = makePixel(255, 255, 255, kOpaque);
    // Program 0: the +2 switch's dot is white, the -2 switch's middle is not.
    EXPECT_EQ(screen->screenPixel(30, 51), white);
    EXPECT_NE(screen->screenPixel(30, 111), white);
    // The amp decay handle around (145 + 31, 55 + 64).
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            EXPECT_EQ(screen->screenPixel(176 + dx, 119 + dy), white) << dx << ", " << dy;
        }
    }
    // Elsewhere the artwork shows: its pixel at a spot no control covers.
    EXPECT_EQ(screen->screenPixel(200, 15), editor->getBackgroundBitmap()->getPixel(200, 15));
}

TEST_F(EditorFixture, AboutScreenTakesTheNextClickWhereverItLands) {
    openEditor();
    idle();
    OffscreenWindow* screen = window();
    // Kept from before the first click, to compare with the screen after the about picture has
    // gone.
    const std::vector<Pixel> editorPicture = screen->screen();
    const float octave = plugin->getParameter(kOctave);
    const float decay = plugin->getParameter(kAmpDecay);
    const float length = plugin->getParameter(kAmpLength);

    // Each of these lands on a control under the open about screen.
    const CPoint underneath[] = {
        switchCentre(3),                              // a switch
        tbtest::kAmpLengthKnobCentre,                 // a knob
        tbtest::kAmpEnvelopeCorner + CPoint(31, 64),  // an envelope handle
    };
    for (const CPoint& where : underneath) {
        SCOPED_TRACE(testing::Message() << where.x << ", " << where.y);
        click(tbtest::kAboutClickPoint);
        idle();
        ASSERT_TRUE(editor->getAboutScreen()->isOpen());
        EXPECT_EQ(editor->getFrame()->getModalView(), editor->getAboutScreen());
        CBitmap* about = editor->getAboutBitmap();
        for (int y = 0; y < 247; ++y) {
            for (int x = 0; x < 285; ++x) {
                // The screen is opaque, so the bitmap pixel has its top byte set to full before
                // comparing. The assertion is fatal, as a wrong picture could otherwise report up
                // to 285 * 247 = 70395 failures.
                ASSERT_EQ(screen->screenPixel(x, y), about->getPixel(x, y) | 0xFF000000u)
                    << "about screen at " << x << ", " << y;
            }
        }

        // A drag is used instead of a plain click because a press that reached the knob or the
        // handle would then change its value. The about screen must take the whole gesture.
        drag(where, {where + CPoint(30, -30)});
        idle();
        EXPECT_FALSE(editor->getAboutScreen()->isOpen());
        EXPECT_EQ(editor->getFrame()->getModalView(), nullptr);
        EXPECT_EQ(plugin->getParameter(kOctave), octave);
        EXPECT_EQ(plugin->getParameter(kAmpDecay), decay);
        EXPECT_EQ(plugin->getParameter(kAmpLength), length);
        // Nothing is cleared between the rounds, so this also covers the clicks that opened the
        // about screen, and begin and end edits as well as values.
        EXPECT_TRUE(reportOrder().empty());
        EXPECT_EQ(screen->screen(), editorPicture) << "the editor is drawn again";
    }
}

TEST_F(EditorFixture, DeletedWhileOpenReleasesWhatTheWindowHeld) {
    openEditor();
    CBitmap* knob = editor->getKnobBitmap();
    CBitmap* background = editor->getBackgroundBitmap();
    // The test takes a reference of its own so that both bitmaps outlive the editor and their
    // counts can still be read. A final count of 1 is then the test's reference alone.
    knob->remember();
    background->remember();
    plugin.reset();  // the host's close request with the window still open
    // The editor went with the plug-in, so the fixture's pointer is cleared before the tear-down
    // could use it.
    editor = nullptr;
    EXPECT_EQ(knob->getNbReference(), 1) << "the editor or a knob kept its reference";
    EXPECT_EQ(background->getNbReference(), 1) << "the editor or a view kept its reference";
    // Gives back the last reference, which frees the bitmap, so neither pointer may be used after
    // these calls.
    knob->forget();
    background->forget();
}

}  // namespace
