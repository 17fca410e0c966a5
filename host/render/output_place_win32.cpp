/*
 * Takes every path that is not a folder as a file to be replaced, and writes in binary mode to a
 * copy of a descriptor that is already open.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "output_file.h"
#include "output_place.h"

namespace tbhost {

// Windows names no devices or descriptors a render would write to; every
// name is a file.
bool findOutputPlace(const std::string& path, OutputPlace* place, std::string* reason) {
    if (isFolder(path)) {
        *reason = std::strerror(EISDIR);
        return false;
    }
    place->kind = OutputPlace::Kind::File;
    place->target = outputTarget(path);
    return true;
}

int openOutputDescriptor(const OutputPlace& place, const std::function<bool()>&,
                         std::string* reason) {
    // The caller closes only the copy, so the original stays open; kinds other than Descriptor
    // fail with ENOTSUP.
    int copy = place.kind == OutputPlace::Kind::Descriptor ? _dup(place.descriptor) : -1;
    if (copy < 0) {
        *reason = std::strerror(place.kind == OutputPlace::Kind::Descriptor ? errno : ENOTSUP);
        return -1;
    }
    // In text mode each 0x0A byte would gain a 0x0D before it and spoil the audio.
    _setmode(copy, _O_BINARY);
    return copy;
}

bool isTerminal(int descriptor) { return _isatty(descriptor) != 0; }

bool writeAll(int descriptor, const char* bytes, std::size_t count, std::string* reason) {
    while (count > 0) {
        // _write answers an int, so a piece is at most 2^30 bytes, which an int can hold; 2^31
        // bytes take at least two writes.
        unsigned piece = count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
        int written = _write(descriptor, bytes, piece);
        if (written < 0) {
            *reason = std::strerror(errno);
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool closeDescriptor(int descriptor, std::string* reason) {
    if (_close(descriptor) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tbhost
