/*
 * Spools planar blocks to a temporary file as raw interleaved floats and reads them back. open()
 * comes first, then append() for each block, then replay(); the last two share one buffer and
 * refuse to run after a recorded error.
 */
#include "float_spool.h"

#include <cerrno>
#include <cstring>

namespace tbhost {

FloatSpool::~FloatSpool() {
    if (file != nullptr) {
        std::fclose(file);
    }
}

bool FloatSpool::fail(const std::string& what) {
    if (firstError.empty()) {
        firstError = what + ": " + std::strerror(errno);
    }
    return false;
}

bool FloatSpool::open() {
    file = std::tmpfile();
    return file != nullptr || fail("cannot make a temporary file for the float pass");
}

bool FloatSpool::append(const float* const* channels, int frames) {
    if (file == nullptr || !firstError.empty()) {
        return false;
    }
    auto count = static_cast<std::size_t>(frames) * channelCount;
    buffer.resize(count);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channelCount; ++c) {
            buffer[static_cast<std::size_t>(i) * channelCount + c] = channels[c][i];
        }
    }
    if (std::fwrite(buffer.data(), sizeof(float), count, file) != count) {
        return fail("cannot write the float pass");
    }
    return true;
}

bool FloatSpool::replay(
    std::size_t maxFrames,
    const std::function<bool(const float* interleaved, std::size_t frames)>& read) {
    if (file == nullptr || !firstError.empty()) {
        return false;
    }
    // C requires a flush or a seek between writing and reading the same stream.
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return fail("cannot read the float pass back");
    }
    buffer.resize(maxFrames * channelCount);
    std::size_t count = 0;
    // One item is a whole frame, so count is in frames and a piece never splits one.
    while ((count = std::fread(buffer.data(), sizeof(float) * channelCount, maxFrames, file)) > 0) {
        if (!read(buffer.data(), count)) {
            // The reader chose to stop, which is not an error.
            return true;
        }
    }
    return !std::ferror(file) || fail("cannot read the float pass back");
}

}  // namespace tbhost
