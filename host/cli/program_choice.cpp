/*
 * Turns the text given for a program into its index. Text made of digits is only ever an index, so
 * a program named "12" must be chosen by its position; other text is compared with the names, and
 * the first program that fits wins.
 */
#include "program_choice.h"

#include <strings.h>

#include <vector>

#include "list_text.h"
#include "program_names.h"

namespace tbhost {

namespace {

bool isWholeNumber(const std::string& text) {
    // A sign is not a digit, so "-1" is looked up as a name.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

VstInt32 findProgram(PluginInstance& plugin, const std::string& wanted, std::string* error) {
    VstInt32 count = plugin.effect()->numPrograms;
    if (isWholeNumber(wanted)) {
        // Nine digits fit a VstInt32; longer text becomes -1, as stoll could throw on it.
        long long index = wanted.size() > 9 ? -1 : std::stoll(wanted);
        if (index >= 0 && index < count) {
            return static_cast<VstInt32>(index);
        }
        *error = "program index " + wanted + " out of range (the plug-in has " +
                 std::to_string(count) + " programs" +
                 (count > 0 ? ": 0 to " + std::to_string(count - 1) : "") + ")";
        return -1;
    }
    // Fetched only for a name, because programNames may have to select programs one after another.
    std::vector<std::string> names = programNames(plugin);
    for (VstInt32 i = 0; i < count; ++i) {
        if (names[i] == wanted) {
            return i;
        }
    }
    for (VstInt32 i = 0; i < count; ++i) {
        if (strcasecmp(names[i].c_str(), wanted.c_str()) == 0) {
            return i;
        }
    }
    // Named programs only, the first few: a bank of thousands stays one line.
    constexpr std::size_t kShownNames = 10;
    std::vector<std::string> quoted;
    std::size_t unnamed = 0;
    for (const std::string& name : names) {
        if (name.empty()) {
            ++unnamed;
        } else {
            quoted.push_back("'" + name + "'");
        }
    }
    std::string list = shortList(quoted, kShownNames);
    if (unnamed > 0) {
        list += (list.empty() ? "" : "; ") + countText(unnamed) + " without a name";
    }
    *error = "unknown program '" + wanted +
             "' (the plug-in's programs: " + (list.empty() ? "none" : list) + ")";
    return -1;
}

}  // namespace tbhost
