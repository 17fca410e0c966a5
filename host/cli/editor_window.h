// A plug-in's editor opened in a window of its own, as tonebird-host shows it
// (edit, play), and the one-line reports of what the plug-in says about it.
//
// Threads: the main thread opens, serves and closes it.
#pragma once

#include <memory>
#include <string>

#include "host_window.h"
#include "plugin_instance.h"

namespace tbhost {

class EditorWindow {
public:
    // [main-thread] Opens the open plug-in's editor in a window on the display,
    // titled with the plug-in's name (its file's path when it has none). Null,
    // with a message for the user in *error, when the plug-in has no editor,
    // there is no display or the editor does not open.
    static std::unique_ptr<EditorWindow> open(PluginInstance& plugin, const std::string& pluginPath,
                                              std::string* error);
    // [main-thread] Closes the editor (effEditClose), then the window.
    ~EditorWindow();

    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // [main-thread] Serves the window's events and gives the editor its idle
    // time. False once the window was closed.
    bool serve();
    // [main-thread] Waits up to milliseconds for the window's next event.
    void wait(int milliseconds) { hostWindow->waitForEvents(milliseconds); }
    // [main-thread] The editor asked for another size.
    void resize(int newWidth, int newHeight);

    HostWindow& window() { return *hostWindow; }
    const std::string& title() const { return windowTitle; }
    int width() const { return editorWidth; }
    int height() const { return editorHeight; }

private:
    EditorWindow(PluginInstance& plugin, std::unique_ptr<HostWindow> window, std::string title,
                 int width, int height);

    PluginInstance& plugin;
    std::unique_ptr<HostWindow> hostWindow;
    std::string windowTitle;
    int editorWidth;
    int editorHeight;
};

// [main-thread] Prints one report of the plug-in's editor on standard output,
// flushed at once ("automate 5 0.4210", "begin-edit 5", "end-edit 5"); other
// opcodes print nothing.
void printEditorReport(VstInt32 opcode, VstInt32 index, float value);

}  // namespace tbhost
