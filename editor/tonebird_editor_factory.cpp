#include "tonebird_editor_factory.h"

#include <new>

#include "tonebird.h"
#include "tonebird_editor.h"

AEffEditor* createTonebirdEditor(Tonebird* plugin) {
    try {
        return new TonebirdEditor(plugin);
    } catch (const std::bad_alloc&) {
        // The editor may have registered itself before its own allocations
        // failed; the plug-in must not keep a pointer to it.
        if (plugin != nullptr) {
            plugin->setEditor(nullptr);
        }
        return nullptr;
    }
}
