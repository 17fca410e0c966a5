// The plug-in's editor as the host interface sees it.
//
// The host's GUI thread calls getRect, open, close and idle. postUpdate and
// setParameter may come from any thread (they follow parameter changes), so an
// editor must only store values there and leave drawing to idle.
#pragma once

#include "vst_abi.h"

class AudioEffect;

class AEffEditor {
public:
    // Registers the editor with the effect, which owns it from then on.
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Points *rect at the editor's size; answers false when there is none.
    virtual bool getRect(ERect** rect);
    // parentWindow: HWND on Windows, an X11 Window id on Linux.
    virtual bool open(void* parentWindow);
    virtual void close();
    virtual void idle() {}

    // Any thread: a parameter changed; the window should catch up at idle.
    virtual void postUpdate() {}
    virtual void setParameter(VstInt32 index, float value);

    AudioEffect* getEffect() const { return effect; }
    void* getSystemWindow() const { return systemWindow; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
