/*
 * Gives an editor its default behaviour: construction registers it with a non-null effect, open
 * and close just set or clear the parent handle, and getRect reports no size.
 */
#include "aeff_editor.h"

#include "audio_effect.h"

AEffEditor::AEffEditor(AudioEffect* owner) : effect(owner) {
    if (effect != nullptr) {
        effect->setEditor(this);
    }
}

bool AEffEditor::getRect(ERect** rect) {
    if (rect != nullptr) {
        *rect = nullptr;
    }
    return false;
}

bool AEffEditor::open(void* parentWindow) {
    systemWindow = parentWindow;
    return true;
}

void AEffEditor::close() { systemWindow = nullptr; }

void AEffEditor::setParameter(VstInt32, float) {}
