/*
 * Builds the plug-in's window and carries parameter values both ways between its controls and the
 * effect. A user's action arrives in valueChanged, which picks the parameters by the control's tag
 * and sends them to the effect. A change from the effect's side takes two steps: setParameter only
 * sets a bit in an atomic mask, and update later reads the current values and moves the controls.
 * open loads the bitmaps, makes the frame and fills it with controls; close undoes this in
 * reverse, and windowOpen keeps changes from being marked outside that span.
 */
#include "tonebird_editor.h"

#include "audio_effect.h"
#include "editor_layout.h"
#include "frame.h"
#include "mouse_state.h"
#include "tone_voice.h"
#include "tonebird.h"

namespace {

using namespace editor_layout;

// The five switches share this tag, so valueChanged has to tell them apart by pointer.
constexpr int kOctaveSwitchTag = kOctave;
// Indexes count up from two octaves down, positions count down from the top of the window. Each is
// 4 minus the other: index 3 (one octave up) is the switch at position 1.
constexpr int kHighestOctaveIndex = TonebirdEditor::kOctaveSwitchCount - 1;
// A click sends index x 0.25.
constexpr float kOctaveStep = 0.25f;

// Width of the changed-parameter mask, one bit per parameter index; a shift by this much or more
// would be undefined.
constexpr int kParameterBits = 32;

// The knob strip's frames are drawn for the sweep the knob turns through.
static_assert(kKnobSweepDegrees == CAnimKnob::kSweepDegrees);

CRect boundsOf(const CBitmap* bitmap) {
    return CRect(0, 0, bitmap->getWidth(), bitmap->getHeight());
}

}  // namespace

// The background is loaded here rather than in open, so that rect holds the window's size before
// any window exists. It stays loaded across openings.
TonebirdEditor::TonebirdEditor(AudioEffect* owner) : AEffGUIEditor(owner) {
    backgroundBitmap = new CBitmap(kBackgroundBitmapId);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<std::int16_t>(backgroundBitmap->getHeight());
    rect.right = static_cast<std::int16_t>(backgroundBitmap->getWidth());
}

TonebirdEditor::~TonebirdEditor() {
    // Deleted while the window is open: the frame and the bitmaps of the open
    // window go first, as with the host's close request.
    if (frame != nullptr) {
        TonebirdEditor::close();
    }
    // Released only after the close above, because the frame and both envelopes use this bitmap.
    if (backgroundBitmap != nullptr) {
        backgroundBitmap->forget();
        backgroundBitmap = nullptr;
    }
}

COnOffButton* TonebirdEditor::getOctaveSwitch(int position) const {
    return position >= 0 && position < kOctaveSwitchCount ? octaveSwitches[position] : nullptr;
}

// Goes through the engine's own octaveFactorFor, so that the lit switch agrees with what is heard,
// also for values between the steps of 0.25.
int TonebirdEditor::octaveIndexFor(float value) {
    // The engine's factors from two octaves down to two up, one per switch.
    constexpr float kSwitchFactors[kOctaveSwitchCount] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
    const float factor = octaveFactorFor(value);
    // The factors are powers of two, which a float holds exactly, so == is enough. The last entry
    // is not tested: 4.0, or a factor that matches nothing, gives the highest index.
    for (int index = 0; index < kHighestOctaveIndex; ++index) {
        if (factor == kSwitchFactors[index]) {
            return index;
        }
    }
    return kHighestOctaveIndex;
}

float TonebirdEditor::parameter(VstInt32 index) const {
    return effect != nullptr ? effect->getParameter(index) : 0.0f;
}

void TonebirdEditor::sendParameter(VstInt32 index, float value) {
    if (effect != nullptr) {
        effect->setParameterAutomated(index, value);
    }
}

void TonebirdEditor::sendIfChanged(VstInt32 index, float value) {
    // An envelope tells the editor on every pass of its drag loop, moved or
    // not, and always of the sustain with the decay or release: the host
    // records a value only when it is a new one.
    if (effect != nullptr && effect->getParameter(index) != value) {
        sendParameter(index, value);
    }
}

bool TonebirdEditor::open(void* parentWindow) {
    if (frame != nullptr) {
        close();
    }
    AEffGUIEditor::open(parentWindow);
    // close gives these three bitmaps up, so each opening normally loads them afresh.
    if (knobBitmap == nullptr) {
        knobBitmap = new CBitmap(kKnobBitmapId);
    }
    if (switchBitmap == nullptr) {
        switchBitmap = new CBitmap(kSwitchBitmapId);
    }
    if (aboutBitmap == nullptr) {
        aboutBitmap = new CBitmap(kAboutBitmapId);
    }
    frame = new CFrame(boundsOf(backgroundBitmap), parentWindow, this);
    frame->setBackground(backgroundBitmap);

    // From here on, changes are marked for the next idle: a change made while
    // the controls are being built is not lost.
    changedParameters.store(0);
    // Raised after the mask is cleared; the other way round, a change marked between the two steps
    // would be wiped out.
    windowOpen.store(true);

    // Must come before createControls, which reads octaveIndex to choose the switch to light.
    octaveIndex = octaveIndexFor(parameter(kOctave));
    createControls();
    setKnobMode(kLinearMode);
    return true;
}

void TonebirdEditor::createControls() {
    const int switchWidth = switchBitmap->getWidth();
    // The bitmap holds the off and on frames one above the other, so a switch is half its height.
    const int switchHeight = switchBitmap->getHeight() / 2;
    for (int position = 0; position < kOctaveSwitchCount; ++position) {
        auto* button = new COnOffButton(octaveSwitchRect(position, switchWidth, switchHeight), this,
                                        kOctaveSwitchTag, switchBitmap);
        button->setValue(position == kHighestOctaveIndex - octaveIndex ? 1.0f : 0.0f);
        button->setTransparency(true);
        frame->addView(button);
        octaveSwitches[position] = button;
    }

    // The parameter index doubles as the knob's tag, which lets valueChanged send a knob's value
    // without a lookup.
    auto makeKnob = [this](const CRect& r, VstInt32 index) {
        auto* knob =
            new CAnimKnob(r, this, index, kKnobFrames, kKnobFrameHeight, knobBitmap, r.topLeft());
        knob->setTransparency(true);
        knob->setValue(parameter(index));
        frame->addView(knob);
        return knob;
    };
    ampLengthKnob = makeKnob(kAmpLengthKnobRect, kAmpLength);
    pitchLengthKnob = makeKnob(kPitchLengthKnobRect, kPitchLength);
    pitchDepthKnob = makeKnob(kPitchDepthKnobRect, kPitchDepth);

    // Relies on attack, decay, sustain and release having consecutive parameter numbers from first
    // on: they serve both as the envelope's tags and as the indexes read below.
    auto makeEnvelope = [this](const CRect& r, VstInt32 first, CColor backColor) {
        auto* envelope =
            new EnvelopeControl(r, this, first, first + 1, first + 2, first + 3, backColor,
                                kEnvelopeLineColor, nullptr, backgroundBitmap);
        // The envelope paints its own piece of the artwork. Starting at its own corner, (145, 55)
        // for the amp envelope, makes that piece line up with the window's background.
        envelope->setBackgroundOffset(r.topLeft());
        envelope->setAttack(parameter(first));
        envelope->setDecay(parameter(first + 1));
        envelope->setSustain(parameter(first + 2));
        envelope->setRelease(parameter(first + 3));
        frame->addView(envelope);
        return envelope;
    };
    ampEnvelope = makeEnvelope(kAmpEnvelopeRect, kAmpAttack, kAmpEnvelopeBackColor);
    pitchEnvelope = makeEnvelope(kPitchEnvelopeRect, kPitchAttack, kPitchEnvelopeBackColor);

    aboutScreen = new CSplashScreen(kAboutClickRect, this, kAboutTag, aboutBitmap,
                                    boundsOf(aboutBitmap), CPoint(0, 0));
    frame->addView(aboutScreen);
}

void TonebirdEditor::close() {
    // Lowered first, so that setParameter stops marking changes before the controls go.
    windowOpen.store(false);
    AEffGUIEditor::close();  // deletes the frame and every control in it
    // Loops over the addresses of the members so that each can be set to null, which makes open
    // load it again and a second close harmless to it. The frame goes first because its controls
    // use these bitmaps.
    for (CBitmap** bitmap : {&knobBitmap, &switchBitmap, &aboutBitmap}) {
        if (*bitmap != nullptr) {
            (*bitmap)->forget();
            *bitmap = nullptr;
        }
    }
}

// Touches no control, since the change may come from another thread. The value is ignored: update
// reads the current one, so several changes to a parameter before then become a single redraw with
// the latest value.
void TonebirdEditor::setParameter(VstInt32 index, float) {
    if (!windowOpen.load()) {
        return;
    }
    if (index >= 0 && index < kTonebirdParams && index < kParameterBits) {
        // Index 3, for example, sets the bit worth 8; bits already waiting stay set.
        changedParameters.fetch_or(std::uint32_t{1} << index);
    }
    postUpdate();
}

void TonebirdEditor::update() {
    if (frame == nullptr) {
        return;
    }
    // Reads and clears the mask in one atomic step. A change marked while the loop runs sets its
    // bit again and is picked up by the next update.
    const std::uint32_t changed = changedParameters.exchange(0);
    for (VstInt32 index = 0; index < kTonebirdParams; ++index) {
        if (changed & (std::uint32_t{1} << index)) {
            applyParameter(index, parameter(index));
        }
    }
}

// Moves the control that shows a parameter. The envelope setters store the value and mark a redraw
// without calling valueChanged, so nothing is sent back to the effect from there.
void TonebirdEditor::applyParameter(VstInt32 index, float value) {
    switch (index) {
        case kOctave:
            octaveIndex = octaveIndexFor(value);
            updateOctaveSwitches();
            break;
        case kAmpAttack:
            if (ampEnvelope != nullptr) ampEnvelope->setAttack(value);
            break;
        case kAmpDecay:
            if (ampEnvelope != nullptr) ampEnvelope->setDecay(value);
            break;
        case kAmpSustain:
            if (ampEnvelope != nullptr) ampEnvelope->setSustain(value);
            break;
        case kAmpRelease:
            if (ampEnvelope != nullptr) ampEnvelope->setRelease(value);
            break;
        case kPitchAttack:
            if (pitchEnvelope != nullptr) pitchEnvelope->setAttack(value);
            break;
        case kPitchDecay:
            if (pitchEnvelope != nullptr) pitchEnvelope->setDecay(value);
            break;
        case kPitchSustain:
            if (pitchEnvelope != nullptr) pitchEnvelope->setSustain(value);
            break;
        case kPitchRelease:
            if (pitchEnvelope != nullptr) pitchEnvelope->setRelease(value);
            break;
        case kAmpLength:
            if (ampLengthKnob != nullptr) ampLengthKnob->setValue(value);
            break;
        case kPitchLength:
            if (pitchLengthKnob != nullptr) pitchLengthKnob->setValue(value);
            break;
        case kPitchDepth:
            if (pitchDepthKnob != nullptr) pitchDepthKnob->setValue(value);
            break;
        default:
            break;
    }
}

// Keeps the switches a group with exactly one lit, the one for octaveIndex. Needs createControls
// to have run, as the pointers are used unchecked.
void TonebirdEditor::updateOctaveSwitches() {
    for (int position = 0; position < kOctaveSwitchCount; ++position) {
        octaveSwitches[position]->setValue(position == kHighestOctaveIndex - octaveIndex ? 1.0f
                                                                                         : 0.0f);
    }
    for (COnOffButton* button : octaveSwitches) {
        button->setDirty(true);
    }
}

// An envelope takes the tag of the handle being dragged, so its tag here says which of its values
// may have moved.
void TonebirdEditor::valueChanged(CDrawContext*, CControl* control) {
    if (control == nullptr) {
        return;
    }
    switch (control->getTag()) {
        case kOctaveSwitchTag: {
            // The loop leaves out the bottom switch, for which this 0 stands. A click at position
            // 1 gives index 3 and sends 0.75.
            int index = 0;
            for (int position = 0; position < kHighestOctaveIndex; ++position) {
                if (control == octaveSwitches[position]) {
                    index = kHighestOctaveIndex - position;
                }
            }
            octaveIndex = index;
            // The clicked switch's own value is not read: the group is set from the index, so
            // clicking the lit switch leaves it lit.
            updateOctaveSwitches();
            sendParameter(kOctave, static_cast<float>(index) * kOctaveStep);
            break;
        }
        case kAmpAttack:
            sendIfChanged(kAmpAttack, ampEnvelope->getAttack());
            break;
        case kAmpDecay:
            // This handle sets the sustain level too, so both values are offered; sendIfChanged
            // drops one that did not move.
            sendIfChanged(kAmpDecay, ampEnvelope->getDecay());
            sendIfChanged(kAmpSustain, ampEnvelope->getSustain());
            break;
        case kAmpRelease:
            sendIfChanged(kAmpRelease, ampEnvelope->getRelease());
            sendIfChanged(kAmpSustain, ampEnvelope->getSustain());
            break;
        case kPitchAttack:
            sendIfChanged(kPitchAttack, pitchEnvelope->getAttack());
            break;
        case kPitchDecay:
            sendIfChanged(kPitchDecay, pitchEnvelope->getDecay());
            sendIfChanged(kPitchSustain, pitchEnvelope->getSustain());
            break;
        case kPitchRelease:
            sendIfChanged(kPitchRelease, pitchEnvelope->getRelease());
            sendIfChanged(kPitchSustain, pitchEnvelope->getSustain());
            break;
        case kAmpLength:
        case kPitchLength:
        case kPitchDepth:
            sendParameter(static_cast<VstInt32>(control->getTag()), control->getValue());
            break;
        default:
            break;  // the sustain tags and the about screen send nothing
    }
}
