// The instrument's editor as an LV2 UI of class ui:X11UI: a private instance
// of the instrument, used only for drawing, runs its editor inside a window
// the UI makes in the host's parent window (ui:parent). The editor's
// automation goes to the host through the write function (port = parameter
// index, one float); the host's port events reach the editor as setParameter
// on the private instance. The size is fixed and told through ui:resize;
// ui:touch, when given, hears the editor's begin and end of an edit.
//
// Threads: everything runs on the host's UI thread.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>

#include "hosted_effect.h"

class X11Window;

namespace tblv2 {

class Lv2EditorUi : public EffectHost {
public:
    // [main-thread] Null when the host gives no parent window, or the editor
    // or its window cannot be made. *widget becomes the UI's window id.
    static std::unique_ptr<Lv2EditorUi> create(LV2UI_Write_Function write,
                                               LV2UI_Controller controller,
                                               const LV2_Feature* const* features,
                                               LV2UI_Widget* widget);
    // Closes the editor, the private instance and the window.
    ~Lv2EditorUi() override;

    // [main-thread] A value of the plug-in's port (float protocol only).
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                   const void* buffer);
    // [main-thread] Serves the editor; non-zero once the host's window is gone.
    int idle();

    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                     float opt) override;

private:
    Lv2EditorUi(LV2UI_Write_Function write, LV2UI_Controller controller);
    bool open(const LV2_Feature* const* features);

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch = nullptr;
    // Declared before the effect: the window outlives the editor inside it.
    std::unique_ptr<X11Window> window;
    HostedEffect effect;
    bool editorOpen = false;
};

}  // namespace tblv2
