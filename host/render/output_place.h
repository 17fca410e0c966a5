// Where the audio of a render goes, which differs between systems: a regular
// file (or a name not taken yet) is made beside and moved into place, so it
// appears whole or not at all; a device, a FIFO or a socket, and the open
// descriptors the system names as files (/dev/stdout, /dev/fd/N), are opened
// and written as they are, since a rename would put a file in their place.
//
// Used from one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tbhost {

struct OutputPlace {
    enum class Kind {
        File,        // regular, or missing: written beside, then renamed into place
        InPlace,     // a device, FIFO or socket, opened by its name
        Descriptor,  // an open descriptor: standard output, or one a name stands for
    };
    Kind kind = Kind::File;
    std::string target;  // File: the file replaced (its links followed); InPlace: the name
    int descriptor = -1;  // Descriptor
};

// Finds where a write to path goes. False with the system's reason when it
// cannot go there: a folder, a loop of symbolic links, a name the system
// refuses to look up.
bool findOutputPlace(const std::string& path, OutputPlace* place, std::string* reason);

// A new descriptor for writing an InPlace or Descriptor output, in binary
// mode. Opening a FIFO waits for its reader; stop() is asked now and then
// while it waits, and answering true gives up. -1 with the reason otherwise.
int openOutputDescriptor(const OutputPlace& place, const std::function<bool()>& stop,
                         std::string* reason);

// Whether a descriptor is a terminal.
bool isTerminal(int descriptor);

// Writes every byte, going on after interruptions and short writes. False
// with the system's reason.
bool writeAll(int descriptor, const char* bytes, std::size_t count, std::string* reason);

// Closes a descriptor; false with the system's reason when the close reports
// an error of the writes before it.
bool closeDescriptor(int descriptor, std::string* reason);

}  // namespace tbhost
