/*
 * Moves whole preset and bank files between disk and a PresetFile. Reading gathers the bytes,
 * hands them to parsePresetFile and puts the path in front of its messages. Writing encodes the
 * file into a temporary made beside the target and moves that over the target as the last step;
 * when a step after its creation fails, the temporary is removed and the target is left alone.
 */
#include "preset_storage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.h"

namespace tbhost {

namespace {

// Larger files are taken for something else: no plug-in's state comes near.
constexpr long kMaxPresetFileBytes = 256L * 1024 * 1024;

}  // namespace

bool readPresetFile(const std::string& path, PresetFile* file, std::vector<std::string>* warnings,
                    std::string* error) {
    auto fail = [&](const std::string& reason) {
        *error = "'" + path + "': " + reason;
        return false;
    };
    // On Linux fopen can open a folder for reading and fail only at the first read, so a folder is
    // refused here with its own reason.
    if (isFolder(path)) {
        return fail(std::strerror(EISDIR));
    }
    std::FILE* input = std::fopen(path.c_str(), "rb");
    if (input == nullptr) {
        return fail(std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), input)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        // Checked after each piece, so bytes grows at most one 64 KiB buffer past the limit,
        // however long the input is.
        if (bytes.size() > static_cast<std::size_t>(kMaxPresetFileBytes)) {
            std::fclose(input);
            return fail("larger than any preset or bank file (over 256 MiB)");
        }
    }
    // Asked before fclose, after which input may no longer be used.
    bool failed = std::ferror(input) != 0;
    std::fclose(input);
    if (failed) {
        return fail(std::strerror(EIO));
    }
    std::vector<std::string> found;
    std::string reason;
    if (!parsePresetFile(bytes, file, &found, &reason)) {
        *error = "'" + path + "': " + reason;
        return false;
    }
    for (const std::string& warning : found) {
        warnings->push_back("'" + path + "': " + warning);
    }
    return true;
}

bool writePresetFile(const std::string& path, const PresetFile& file, std::string* error) {
    auto fail = [&](const std::string& reason) {
        *error = "cannot write '" + path + "': " + reason;
        return false;
    };
    const std::string target = outputTarget(path);
    if (isFolder(target)) {
        return fail(std::strerror(EISDIR));
    }
    std::string reason;
    const std::string temporary = createFileBeside(target, &reason);
    if (temporary.empty()) {
        return fail(reason);
    }
    const std::vector<std::uint8_t> bytes = encodePresetFile(file);
    std::FILE* output = std::fopen(temporary.c_str(), "wb");
    bool written = output != nullptr &&
                   std::fwrite(bytes.data(), 1, bytes.size(), output) == bytes.size();
    // Kept at once, since fclose may change errno. fclose also writes out what is still buffered,
    // so a full disk may show only there; its reason counts only when the write before it
    // succeeded.
    int savedErrno = errno;
    if (output != nullptr && std::fclose(output) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (!written) {
        removeFile(temporary);
        return fail(std::strerror(savedErrno));
    }
    if (!moveFileOver(temporary, target, &reason)) {
        removeFile(temporary);
        return fail(reason);
    }
    return true;
}

}  // namespace tbhost
