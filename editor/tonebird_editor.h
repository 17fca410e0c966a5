// TonebirdEditor: the instrument's window, 285 x 247 pixels drawn from four
// bitmaps: five octave switches, three knobs (amplitude length, pitch length,
// pitch depth), two envelope displays and an about screen.
//
// It keeps controls and parameters in step both ways: a user change goes to the
// plug-in as setParameterAutomated; a parameter change from anywhere reaches
// setParameter and moves the matching control.
//
// setParameter may come from any thread, the audio thread included: it only
// marks the parameter as changed (an atomic bit) and posts an update; the next
// idle reads the parameter and moves its control.
#pragma once

#include <atomic>
#include <cstdint>

#include "anim_knob.h"
#include "bitmap.h"
#include "control_listener.h"
#include "editor_layout.h"
#include "envelope_control.h"
#include "gui_editor.h"
#include "on_off_button.h"
#include "splash_screen.h"

class AudioEffect;

class TonebirdEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr int kOctaveSwitchCount = editor_layout::kOctaveSwitchCount;
    // The about screen's tag; it sends nothing.
    static constexpr long kAboutTag = 131;

    // [main-thread] Registers itself as the effect's editor and loads the window artwork, whose
    // size becomes the editor's. Opens no window and no display connection.
    explicit TonebirdEditor(AudioEffect* effect);
    // [main-thread] Releases the artwork. A window still open is closed first.
    ~TonebirdEditor() override;

    // [main-thread] Builds the frame in parentWindow and the eleven controls from the current
    // parameter values. Answers true.
    bool open(void* parentWindow) override;
    // [main-thread] Deletes the frame with its controls and releases bitmaps 129 to 131.
    void close() override;
    // [any-thread] While the window is open, marks the parameter for the next
    // idle (value is not used: the control takes the plug-in's current value).
    void setParameter(VstInt32 index, float value) override;

    // [main-thread] A control changed by the user, named by its current tag.
    void valueChanged(CDrawContext* context, CControl* control) override;

    // [main-thread] For tests and tools; the control pointers are valid only while open.
    int getOctaveIndex() const { return octaveIndex; }
    COnOffButton* getOctaveSwitch(int position) const;  // 0 = +2 (top) .. 4 = -2
    CAnimKnob* getAmpLengthKnob() const { return ampLengthKnob; }
    CAnimKnob* getPitchLengthKnob() const { return pitchLengthKnob; }
    CAnimKnob* getPitchDepthKnob() const { return pitchDepthKnob; }
    EnvelopeControl* getAmpEnvelope() const { return ampEnvelope; }
    EnvelopeControl* getPitchEnvelope() const { return pitchEnvelope; }
    CSplashScreen* getAboutScreen() const { return aboutScreen; }
    CBitmap* getBackgroundBitmap() const { return backgroundBitmap; }
    CBitmap* getKnobBitmap() const { return knobBitmap; }
    CBitmap* getSwitchBitmap() const { return switchBitmap; }
    CBitmap* getAboutBitmap() const { return aboutBitmap; }

    // [any-thread] The lit switch's index (0 to 4) for an "Octave" value: the switch of the
    // octave factor the engine plays for it, on opening and on every change
    // alike. The five values a click sends light the switch that sent them.
    static int octaveIndexFor(float value);

protected:
    // [main-thread] At idle: moves the controls of every parameter marked since.
    void update() override;

    // [main-thread] Lights the switch of octaveIndex, darkens the others, redraws all five.
    void updateOctaveSwitches();

private:
    void createControls();
    void applyParameter(VstInt32 index, float value);
    float parameter(VstInt32 index) const;
    void sendParameter(VstInt32 index, float value);
    // sendParameter unless the parameter holds value already.
    void sendIfChanged(VstInt32 index, float value);

    int octaveIndex = 0;
    COnOffButton* octaveSwitches[kOctaveSwitchCount] = {};
    CAnimKnob* ampLengthKnob = nullptr;
    CAnimKnob* pitchLengthKnob = nullptr;
    CAnimKnob* pitchDepthKnob = nullptr;
    EnvelopeControl* ampEnvelope = nullptr;
    EnvelopeControl* pitchEnvelope = nullptr;
    CSplashScreen* aboutScreen = nullptr;
    CBitmap* backgroundBitmap = nullptr;
    CBitmap* knobBitmap = nullptr;
    CBitmap* switchBitmap = nullptr;
    CBitmap* aboutBitmap = nullptr;

    // Set from open until close; setParameter drops changes while it is clear.
    std::atomic<bool> windowOpen{false};
    // One bit per parameter changed since the last update.
    std::atomic<std::uint32_t> changedParameters{0};
};
