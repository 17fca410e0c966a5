/*
 * Ties a plug-in's editor to a host window for the lifetime of one object. open checks for an
 * editor and its size, creates the window, and only then has the plug-in open its editor inside
 * it. The caller then alternates serve and wait until serve answers false, and destroying the
 * object closes the editor. The plug-in is held by reference, so it must outlive the object.
 */
#include "editor_window.h"

#include <cstdio>
#include <utility>

namespace tbhost {

namespace {

// The plug-in answers by pointing rect at its own rectangle; nothing here frees it. The size is
// the difference of the edges, so left 10 and right 410 give a width of 400.
bool editorSize(PluginInstance& plugin, int& width, int& height) {
    ERect* rect = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) {
        return false;
    }
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return width > 0 && height > 0;
}

}  // namespace

EditorWindow::EditorWindow(PluginInstance& instance, std::unique_ptr<HostWindow> window,
                           std::string title, int width, int height)
    : plugin(instance),
      hostWindow(std::move(window)),
      windowTitle(std::move(title)),
      editorWidth(width),
      editorHeight(height) {}

std::unique_ptr<EditorWindow> EditorWindow::open(PluginInstance& plugin,
                                                 const std::string& pluginPath,
                                                 std::string* error) {
    int width = 0;
    int height = 0;
    if ((plugin.effect()->flags & effFlagsHasEditor) == 0 || !editorSize(plugin, width, height)) {
        *error = "'" + pluginPath + "' has no editor";
        return nullptr;
    }
    std::string title = plugin.effectName();
    if (title.empty()) {
        title = plugin.productString();
    }
    if (title.empty()) {
        title = pluginPath;
    }
    auto window = HostWindow::open(width, height, title, error);
    if (!window) {
        return nullptr;
    }
    // The window must exist first, since its handles are the arguments. On failure the local
    // window is destroyed on return and effEditClose is not sent.
    if (plugin.dispatch(effEditOpen, 0, window->displayHandle(), window->parentHandle()) == 0) {
        *error = "the plug-in did not open its editor";
        return nullptr;
    }
    // Some editors know their size only once open.
    if (editorSize(plugin, width, height)) {
        window->resize(width, height);
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<EditorWindow>(
        new EditorWindow(plugin, std::move(window), std::move(title), width, height));
}

// The body runs before the members are destroyed, so the editor closes while its parent window
// object still exists.
EditorWindow::~EditorWindow() { plugin.dispatch(effEditClose); }

// Once the window is closed the editor gets no more idle calls.
bool EditorWindow::serve() {
    if (!hostWindow->serveEvents()) {
        return false;
    }
    plugin.dispatch(effEditIdle);
    return true;
}

void EditorWindow::resize(int newWidth, int newHeight) {
    // A zero or negative size is ignored and the current one kept.
    if (newWidth > 0 && newHeight > 0) {
        editorWidth = newWidth;
        editorHeight = newHeight;
        hostWindow->resize(newWidth, newHeight);
    }
}

void printEditorReport(VstInt32 opcode, VstInt32 index, float value) {
    switch (opcode) {
        case audioMasterAutomate:
            std::printf("automate %d %.4f\n", index, value);
            break;
        case audioMasterBeginEdit:
            std::printf("begin-edit %d\n", index);
            break;
        case audioMasterEndEdit:
            std::printf("end-edit %d\n", index);
            break;
        default:
            return;
    }
    // Without the flush, reports to a pipe would sit in the stdio buffer.
    std::fflush(stdout);
}

}  // namespace tbhost
