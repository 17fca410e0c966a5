/*
 * Turns a plug-in's state into a PresetFile and puts one back, through VST 2 dispatcher calls and
 * parameter access. Saving picks chunk or values by savesChunks; loading goes by the kind of file
 * and asks savesChunks only whether a chunk can be taken. Names and values belong to whichever
 * program is selected, so the bank paths select a program before touching it and settle the
 * selection at the end. loadPresetFile makes its checks before its first change to the plug-in.
 */
#include "preset_transfer.h"

#include <cstring>

namespace tbhost {

namespace {

// Program names go to the plug-in cut to what every plug-in takes, with its NUL.
constexpr std::size_t kPluginNameSize = kVstMaxProgNameLen;

bool savesChunks(PluginInstance& plugin) {
    return (plugin.effect()->flags & effFlagsProgramChunks) != 0;
}

// The plug-in's chunk of its current program (index 1) or of its bank (0).
std::vector<std::uint8_t> readChunk(PluginInstance& plugin, VstInt32 index) {
    void* data = nullptr;
    VstIntPtr size = plugin.dispatch(effGetChunk, index, 0, &data);
    // No pointer or no positive size gives an empty chunk, not an error.
    if (data == nullptr || size <= 0) {
        return {};
    }
    // The memory belongs to the plug-in, which may reuse or free it later, so the bytes are copied
    // out at once.
    const auto* first = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(first, first + size);
}

void writeChunk(PluginInstance& plugin, VstInt32 index, const std::vector<std::uint8_t>& chunk) {
    // A copy the plug-in may read as its own, with a NUL after it: some
    // plug-ins keep their chunk as text and read it up to its NUL.
    std::vector<std::uint8_t> copy = chunk;
    copy.push_back(0);
    // The size given leaves out the added NUL: for a chunk of 10 bytes, copy holds 11 and the
    // plug-in is told 10.
    plugin.dispatch(effSetChunk, index, static_cast<VstIntPtr>(chunk.size()), copy.data());
}

PresetFile identityOf(PluginInstance& plugin) {
    PresetFile file;
    file.uniqueId = plugin.effect()->uniqueID;
    file.pluginVersion = plugin.effect()->version;
    return file;
}

PresetProgram currentProgram(PluginInstance& plugin) {
    PresetProgram program;
    program.name = plugin.programName();
    for (VstInt32 i = 0; i < plugin.effect()->numParams; ++i) {
        program.values.push_back(plugin.getParameter(i));
    }
    return program;
}

void setProgramName(PluginInstance& plugin, const std::string& name) {
    char text[kPluginNameSize] = {};
    // One byte less than the buffer is copied, so the zero fill leaves a NUL at the end even when
    // the name is cut.
    std::strncpy(text, name.c_str(), sizeof(text) - 1);
    plugin.dispatch(effSetProgramName, 0, 0, text);
}

// A value the plug-in holds already is not sent again: a plug-in that keeps
// values in its own units answers them converted back, and taking that
// answer again could move it by a rounding step.
void setValues(PluginInstance& plugin, const std::vector<float>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto index = static_cast<VstInt32>(i);
        // An exact comparison: the slightest difference is sent, and so is a NaN, which equals
        // nothing. Parameters past the end of values are not touched.
        if (plugin.getParameter(index) != values[i]) {
            plugin.setParameter(index, values[i]);
        }
    }
}

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Whether a program's values fit; a warning for fewer than the plug-in has.
bool checkValues(const std::vector<float>& values, VstInt32 parameters, const std::string& what,
                 std::vector<std::string>* warnings, std::string* error) {
    const auto have = static_cast<std::size_t>(parameters);
    // With a plug-in of 8 parameters, 10 values are refused, 6 pass with a warning, and 8 pass
    // silently.
    if (values.size() > have) {
        *error = what + " holds " + plural(values.size(), "parameter", "parameters") +
                 ", and the plug-in has " + plural(have, "parameter", "parameters");
        return false;
    }
    if (values.size() < have) {
        warnings->push_back(what + " holds " + plural(values.size(), "parameter", "parameters") +
                            " of the plug-in's " + std::to_string(have) +
                            "; the others keep their values");
    }
    return true;
}

}  // namespace

std::string uniqueIdText(std::int32_t id) {
    std::string text;
    // Takes the bytes from the highest down: 0x54427264 gives 54, 42, 72, 64, so 'TBrd'. The cast
    // to unsigned keeps a negative ID from being shifted with its sign.
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
        // Bytes outside printable ASCII become dots, so the text is four characters for any ID.
        // Bytes of 128 and up fail one of the two tests whether char is signed or not.
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return "'" + text + "'";
}

PresetFile saveProgram(PluginInstance& plugin) {
    PresetFile file = identityOf(plugin);
    file.count = plugin.effect()->numParams;
    // Set for both kinds, so that a chunk file carries the program's name too.
    file.program.name = plugin.programName();
    if (savesChunks(plugin)) {
        file.opaque = true;
        file.chunk = readChunk(plugin, 1);
    } else {
        file.program = currentProgram(plugin);
    }
    return file;
}

PresetFile saveBank(PluginInstance& plugin) {
    PresetFile file = identityOf(plugin);
    file.bank = true;
    file.count = plugin.effect()->numPrograms;
    const VstInt32 current = plugin.program();
    // A plug-in that answers an index outside its programs is saved as being at program 0, so the
    // bank still names a current program.
    file.currentProgram = current >= 0 && current < file.count ? current : 0;
    if (savesChunks(plugin)) {
        file.opaque = true;
        file.chunk = readChunk(plugin, 0);
        return file;
    }
    // Read before another program is selected, because a plug-in may drop unsaved edits of the
    // current program when it is left.
    const PresetProgram held = currentProgram(plugin);
    for (VstInt32 i = 0; i < file.count; ++i) {
        // The current program is not selected again here; its values come from held, edits
        // included.
        if (i == current) {
            file.programs.push_back(held);
            continue;
        }
        plugin.setProgram(i);
        file.programs.push_back(currentProgram(plugin));
    }
    // Selecting comes first, since values go to the selected program. With a single program that
    // is also the current one, the loop has selected nothing and this is skipped.
    if (plugin.program() != current) {
        plugin.setProgram(current);
        setValues(plugin, held.values);
    }
    return file;
}

bool loadPresetFile(PluginInstance& plugin, const PresetFile& file, const PresetLoad& load,
                    std::vector<std::string>* warnings, std::string* error) {
    AEffect* effect = plugin.effect();
    if (file.bank != load.bank) {
        *error = "it is " + describePresetFile(file) + ": give it with " +
                 (file.bank ? "--bank" : "--preset");
        return false;
    }
    // load.force waives only this check; the kind of file, chunk support and the counts are still
    // tested.
    if (file.uniqueId != effect->uniqueID && !load.force) {
        *error = "it is for another plug-in: its unique ID is " + uniqueIdText(file.uniqueId) +
                 ", this plug-in's " + uniqueIdText(effect->uniqueID) +
                 " (--force loads it all the same)";
        return false;
    }
    if (file.opaque && !savesChunks(plugin)) {
        *error = "it holds a chunk, and the plug-in keeps its state as parameters "
                 "(no ProgramChunks flag)";
        return false;
    }
    // Warnings wait here until the file has passed its checks, so a refused file adds none to
    // *warnings.
    std::vector<std::string> found;
    if (file.opaque) {
        if (file.bank && file.count > effect->numPrograms) {
            *error = "it holds " + plural(static_cast<std::size_t>(file.count), "program", "programs") +
                     ", and the plug-in has " +
                     plural(static_cast<std::size_t>(effect->numPrograms), "program", "programs");
            return false;
        }
        // Index 0 addresses the whole bank and 1 the current program, as in readChunk.
        writeChunk(plugin, file.bank ? 0 : 1, file.chunk);
        return true;
    }
    if (!file.bank) {
        if (!checkValues(file.program.values, effect->numParams, "it", &found, error)) {
            return false;
        }
        setProgramName(plugin, file.program.name);
        setValues(plugin, file.program.values);
        warnings->insert(warnings->end(), found.begin(), found.end());
        return true;
    }
    const auto programs = static_cast<std::size_t>(effect->numPrograms);
    if (file.programs.size() > programs) {
        *error = "it holds " + plural(file.programs.size(), "program", "programs") +
                 ", and the plug-in has " + plural(programs, "program", "programs");
        return false;
    }
    // All programs are checked before the first is loaded; otherwise a fault in program 5 would be
    // found with programs 0 to 4 already overwritten.
    for (std::size_t i = 0; i < file.programs.size(); ++i) {
        if (!checkValues(file.programs[i].values, effect->numParams,
                         "program " + std::to_string(i), &found, error)) {
            return false;
        }
    }
    if (file.programs.size() < programs) {
        found.push_back("it holds " + plural(file.programs.size(), "program", "programs") +
                        " of the plug-in's " + std::to_string(programs) +
                        "; the others stay as they were");
    }
    const VstInt32 before = plugin.program();
    for (std::size_t i = 0; i < file.programs.size(); ++i) {
        plugin.setProgram(static_cast<VstInt32>(i));
        setProgramName(plugin, file.programs[i].name);
        setValues(plugin, file.programs[i].values);
    }
    // Measured against the plug-in's programs, not the file's: a bank of 4 that names program 10
    // selects it in a plug-in of 16. With -1, or an index the plug-in lacks, the selection from
    // before the load comes back.
    const bool namesCurrent =
        file.currentProgram >= 0 && static_cast<std::size_t>(file.currentProgram) < programs;
    plugin.setProgram(namesCurrent ? file.currentProgram : before);
    warnings->insert(warnings->end(), found.begin(), found.end());
    return true;
}

}  // namespace tbhost
