#include "gui_editor.h"

#include <chrono>
#include <thread>

#include "audio_effect.h"
#include "frame.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner) {}

AEffGUIEditor::~AEffGUIEditor() {
    AEffGUIEditor::close();
    // Whatever was kept for a drag goes with the editor.
    for (CFrame* closed : retiredFrames) {
        delete closed;
    }
    retiredFrames.clear();
}

bool AEffGUIEditor::getRect(ERect** out) {
    if (out == nullptr) {
        return false;
    }
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
    deleteRetiredFrames();
    AEffEditor::open(parentWindow);
    postUpdate();
    return true;
}

void AEffGUIEditor::close() {
    CFrame* closing = frame;
    frame = nullptr;
    if (closing != nullptr && (trackingDepth > 0 || inIdle)) {
        // Something of this frame is still on the stack: a drag loop, or the
        // event dispatch that started it. Its window goes now, the rest later.
        closing->close();
        retiredFrames.push_back(closing);
    } else {
        delete closing;
    }
    deleteRetiredFrames();
    AEffEditor::close();
}

void AEffGUIEditor::deleteRetiredFrames() {
    if (trackingDepth > 0 || inIdle) {
        return;
    }
    std::vector<CFrame*> retired;
    retired.swap(retiredFrames);
    for (CFrame* closed : retired) {
        delete closed;
    }
}

void AEffGUIEditor::idle() {
    // A host may call back into the plug-in's idle from audioMasterIdle, which
    // a drag loop sends; the loop serves the window itself.
    if (inIdle || inHostIdle) {
        return;
    }
    inIdle = true;
    serveWindow();
    inIdle = false;
    deleteRetiredFrames();
}

void AEffGUIEditor::serveWindow() {
    if (frame != nullptr) {
        frame->serveEvents();
    }
    // Events may have closed the window.
    if (updatePosted.exchange(false)) {
        update();
    }
    if (frame != nullptr) {
        frame->paintDirty();
    }
}

void AEffGUIEditor::postUpdate() { updatePosted.store(true); }

void AEffGUIEditor::setParameter(VstInt32, float) { postUpdate(); }

bool AEffGUIEditor::beginEdit(VstInt32 index) {
    auto* host = dynamic_cast<AudioEffectX*>(effect);
    return host != nullptr && host->beginEdit(index);
}

bool AEffGUIEditor::endEdit(VstInt32 index) {
    auto* host = dynamic_cast<AudioEffectX*>(effect);
    return host != nullptr && host->endEdit(index);
}

void AEffGUIEditor::doIdleStuff() {
    const std::uint64_t now = currentMilliseconds();
    if (servedOnce && now - lastServed < kTrackingIdleIntervalMs) {
        sleepMilliseconds(kTrackingSleepMs);
        return;
    }
    servedOnce = true;
    lastServed = now;
    serveWindow();
    auto* host = dynamic_cast<AudioEffectX*>(effect);
    if (host != nullptr && !inHostIdle) {
        inHostIdle = true;
        host->masterIdle();
        inHostIdle = false;
    }
}

std::uint64_t AEffGUIEditor::currentMilliseconds() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void AEffGUIEditor::sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
