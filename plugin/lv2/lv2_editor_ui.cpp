/*
 * Builds an editor in steps that depend on each other: host features are read, the private effect
 * is made, its rectangle sizes the X11 window, and the editor opens inside that window. A step
 * that fails drops the half-built object, and editorOpen tells the destructor whether there is an
 * editor to close. Afterwards values flow both ways: portEvent sets them on the effect, and the
 * effect's callbacks come to answer, which passes them to the host. The host must keep calling
 * idle for the editor to be served.
 */
#include "lv2_editor_ui.h"

#include <cstdint>
#include <cstring>

#include "lv2_bundle_layout.h"
#include "x11_window.h"

namespace tblv2 {

namespace {

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, uri) == 0) {
            return features[i]->data;
        }
    }
    return nullptr;
}

// Tells a feature whose data is null from one that is absent. findFeature returns null for both.
bool hasFeature(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, uri) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<Lv2EditorUi> Lv2EditorUi::create(LV2UI_Write_Function write,
                                                 LV2UI_Controller controller,
                                                 const LV2_Feature* const* features,
                                                 LV2UI_Widget* widget) {
    // Checked once here because answer calls write, and the end of this method fills *widget,
    // without a further test.
    if (write == nullptr || widget == nullptr) {
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<Lv2EditorUi> ui(new Lv2EditorUi(write, controller));
    if (!ui->open(features)) {
        return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window->windowId()));
    return ui;
}

Lv2EditorUi::Lv2EditorUi(LV2UI_Write_Function writeFunction, LV2UI_Controller uiController)
    : write(writeFunction), controller(uiController) {}

bool Lv2EditorUi::open(const LV2_Feature* const* features) {
    // A parent of 0 (the root window) is a valid LV2 value but no place for an
    // embedded editor: only a feature that is present counts.
    if (!hasFeature(features, LV2_UI__parent)) {
        return false;
    }
    const auto parent = reinterpret_cast<std::uintptr_t>(findFeature(features, LV2_UI__parent));
    // Optional, unlike the parent. It is stored before the effect is created because answer reads
    // it, and the effect may call back from its creation on.
    touch = static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch));
    const auto* resize = static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize));

    if (!effect.create(this)) {
        return false;
    }
    ERect* rect = nullptr;
    // The effect hands back a pointer to its own rectangle, so nothing is freed here. Edges of
    // left 10 and right 650 give a width of 640.
    if (effect.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) {
        return false;
    }
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    window = X11Window::open(static_cast<unsigned long>(parent), width, height);
    if (!window) {
        return false;
    }
    const auto id = static_cast<std::uintptr_t>(window->windowId());
    if (effect.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(id)) == 0) {
        return false;
    }
    // Set only after effEditOpen has succeeded. On the earlier returns the destructor therefore
    // sends no effEditClose for an editor that never opened.
    editorOpen = true;
    if (resize != nullptr && resize->ui_resize != nullptr) {
        resize->ui_resize(resize->handle, width, height);
    }
    return true;
}

// The body runs before the members are destroyed, so the effect and the window both still exist
// when the editor closes. The members then go in reverse order of declaration: first the effect,
// then the window.
Lv2EditorUi::~Lv2EditorUi() {
    if (editorOpen) {
        effect.dispatch(effEditClose);
    }
}

void Lv2EditorUi::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                            const void* buffer) {
    // Format 0 is LV2's plain float protocol. Ports from 12 up carry MIDI and audio and have no
    // parameter to set.
    if (port >= kParameterCount || format != 0 || size != sizeof(float) || buffer == nullptr) {
        return;
    }
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof(value));
    effect.setParameter(static_cast<VstInt32>(port), value);
}

int Lv2EditorUi::idle() {
    // The window of the UI's own only hears of its end (the host destroyed the
    // parent); the editor's window serves the rest.
    PlatformEvent ignored;
    while (window->nextEvent(ignored)) {
    }
    if (window->isGone()) {
        // Non-zero tells the host to stop calling idle. Returning here also keeps effEditIdle from
        // an editor whose window no longer exists.
        return 1;
    }
    effect.dispatch(effEditIdle);
    return 0;
}

VstIntPtr Lv2EditorUi::answer(VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    // A parameter's index doubles as its port number, so an index such as -1 or 12 must not get
    // through: 12 would address the MIDI input.
    const bool isParameter = index >= 0 && index < static_cast<VstInt32>(kParameterCount);
    switch (opcode) {
        case audioMasterAutomate:
            if (isParameter) {
                // The pointer is to this call's own argument, so the value is good only until
                // write returns.
                write(controller, static_cast<std::uint32_t>(index), sizeof(float), 0, &opt);
            }
            return 0;
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
            // The answer is 1 only when the host was really told of the edit's begin or end.
            if (isParameter && touch != nullptr && touch->touch != nullptr) {
                touch->touch(touch->handle, static_cast<std::uint32_t>(index),
                             opcode == audioMasterBeginEdit);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace tblv2
