/*
 * Opens windows through the replacement factory when one is set, otherwise through the build's
 * native binding; setting null restores the native one.
 */
#include "platform_window.h"

namespace {

PlatformWindowFactory replacementFactory = nullptr;

}  // namespace

std::unique_ptr<PlatformWindow> createPlatformWindow(void* parentWindow, int width, int height) {
    if (replacementFactory != nullptr) {
        return replacementFactory(parentWindow, width, height);
    }
    return createNativePlatformWindow(parentWindow, width, height);
}

void setPlatformWindowFactory(PlatformWindowFactory factory) { replacementFactory = factory; }
