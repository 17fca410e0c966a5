// What the web page's tests compare the page with, made by the native build:
//   web_reference events FILE.mid RATE
//       the channel messages of a MIDI file at their frames, as tonebird-host
//       render times them: one line "frame status data1 data2" each;
//   web_reference editor OUT_DIR
//       the editor on the offscreen binding, opened on the first program and
//       then switched to each factory program in turn, as the page's program
//       menu does: OUT_DIR/program-N.png for every program N.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frame.h"
#include "midi_file.h"
#include "offscreen_window.h"
#include "png_file_writer.h"
#include "tempo_map.h"
#include "timed_sequence.h"
#include "tonebird.h"
#include "tonebird_editor.h"
#include "tonebird_editor_factory.h"
#include "vst_abi.h"

namespace {

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

int printEvents(const std::string& path, unsigned long rate) {
    const tbhost::MidiFile file = tbhost::readMidiFile(path);
    const tbhost::TempoMap tempo(file, static_cast<std::uint32_t>(rate));
    for (const tbhost::TimedMessage& message : tbhost::timeMessages(file, tempo)) {
        std::printf("%lld %d %d %d\n", static_cast<long long>(message.frame), message.bytes[0],
                    message.size > 1 ? message.bytes[1] : 0, message.size > 2 ? message.bytes[2] : 0);
    }
    return 0;
}

int writeEditorPictures(const std::string& folder) {
    OffscreenWindow::install();
    auto plugin = std::make_unique<Tonebird>(hostCallback, createTonebirdEditor);
    AEffect* effect = plugin->getAeffect();
    auto dispatch = [&](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
        return effect->dispatcher(effect, opcode, index, value, nullptr, 0.0f);
    };
    dispatch(effOpen);
    if (dispatch(effEditOpen) != 1) {
        std::fprintf(stderr, "web_reference: the editor did not open\n");
        return 1;
    }
    for (VstInt32 program = 0; program < effect->numPrograms; ++program) {
        dispatch(effSetProgram, 0, program);
        dispatch(effEditIdle);
        auto* editor = dynamic_cast<TonebirdEditor*>(plugin->getEditor());
        const OffscreenWindow* window = editor != nullptr ? OffscreenWindow::of(editor->getFrame()) : nullptr;
        if (window == nullptr) {
            std::fprintf(stderr, "web_reference: the editor has no offscreen window\n");
            return 1;
        }
        const std::string path = folder + "/program-" + std::to_string(program) + ".png";
        if (!writePngFile(path, window->screen().data(), window->getWidth(), window->getHeight(),
                          window->getWidth())) {
            std::fprintf(stderr, "web_reference: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    dispatch(effEditClose);
    setPlatformWindowFactory(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "events" && argc == 4) return printEvents(argv[2], std::strtoul(argv[3], nullptr, 10));
        if (command == "editor" && argc == 3) return writeEditorPictures(argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "web_reference: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: web_reference events FILE.mid RATE | editor OUT_DIR\n");
    return 2;
}
