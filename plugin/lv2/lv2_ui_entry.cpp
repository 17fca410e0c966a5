// The UI library's LV2 descriptor: C entry points over Lv2EditorUi.
#include <lv2/ui/ui.h>

#include <cstring>

#include "lv2_bundle_layout.h"
#include "lv2_editor_ui.h"

namespace {

using tblv2::Lv2EditorUi;

Lv2EditorUi* uiOf(LV2UI_Handle handle) { return static_cast<Lv2EditorUi*>(handle); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    // The editor sends parameter indexes as port numbers, which fit only this plug-in's ports. It
    // refuses to be opened for another.
    if (pluginUri == nullptr || std::strcmp(pluginUri, tblv2::kPluginUri) != 0) {
        return nullptr;
    }
    try {
        // create has already filled *widget when it succeeds. From here the host owns the object
        // and gives it back through cleanup.
        return Lv2EditorUi::create(write, controller, features, widget).release();
    } catch (...) {
        return nullptr;  // no exception may reach the host
    }
}

// Closes the editor along with the object, so the host must not call idle or portEvent on this
// handle again.
void cleanup(LV2UI_Handle handle) { delete uiOf(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
    uiOf(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) { return uiOf(handle)->idle(); }

// The host finds this table through extensionData. Without it nothing in this library would drive
// the editor's idle work.
const LV2UI_Idle_Interface kIdleInterface = {idle};

const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdleInterface : nullptr;
}

const LV2UI_Descriptor kDescriptor = {tblv2::kUiUri, instantiate, cleanup, portEvent,
                                      extensionData};

}  // namespace

// There is a single UI, at index 0. The null for index 1 ends the host's search.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
