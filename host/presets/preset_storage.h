// Preset and bank files on disk: read whole, and written the way render
// writes its output, to a temporary file beside the target that replaces it
// only once complete.
//
// Used from one thread.
#pragma once

#include <string>
#include <vector>

#include "preset_file.h"

namespace tbhost {

// Reads and parses the file at path. False with *error ("'x.fxp': reason")
// when it cannot be read or is no preset or bank file; warnings name it too.
bool readPresetFile(const std::string& path, PresetFile* file, std::vector<std::string>* warnings,
                    std::string* error);

// Writes file to path whole or not at all: a file there stays as it was when
// anything fails. False with *error naming the file.
bool writePresetFile(const std::string& path, const PresetFile& file, std::string* error);

}  // namespace tbhost
