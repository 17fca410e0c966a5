#include "audio_file_writer.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tbhost {

namespace {

constexpr mode_t kNewFileMode = 0666;  // before the umask, as for any new file

std::string lowerExtension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int sndfileFormat(AudioFormat format) {
    int container = format.type == AudioFileType::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
    switch (format.encoding) {
        case SampleEncoding::Pcm24:
            return container | SF_FORMAT_PCM_24;
        case SampleEncoding::Float32:
            return container | SF_FORMAT_FLOAT;
        case SampleEncoding::Pcm16:
            break;
    }
    return container | SF_FORMAT_PCM_16;
}

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

bool audioFileTypeFor(const std::string& path, AudioFileType* type) {
    std::string extension = lowerExtension(path);
    if (extension == ".wav") {
        *type = AudioFileType::Wav;
        return true;
    }
    if (extension == ".flac") {
        *type = AudioFileType::Flac;
        return true;
    }
    return false;
}

bool canEncode(AudioFileType type, SampleEncoding encoding) {
    return type == AudioFileType::Wav || encoding != SampleEncoding::Float32;
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const std::string& path,
                                                         AudioFormat format, int channels,
                                                         int sampleRate, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::unique_ptr<AudioFileWriter> {
        *error = "cannot write '" + path + "': " + reason;
        return nullptr;
    };
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return fail(std::strerror(EISDIR));
    }
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return fail("no file name");
    }
    std::string pattern = (slash == std::string::npos ? "" : folder) + "." + name + ".XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    int fd = mkstemp(tempName.data());
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    std::string tempPath = tempName.data();
    fchmod(fd, kNewFileMode & ~currentUmask());
    close(fd);  // libsndfile opens it again by name

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sndfileFormat(format);
    if (!sf_format_check(&info)) {
        unlink(tempPath.c_str());
        return fail("libsndfile cannot write this format");
    }
    SNDFILE* file = sf_open(tempPath.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::string reason = sf_strerror(nullptr);
        unlink(tempPath.c_str());
        return fail(reason);
    }
    if (format.encoding != SampleEncoding::Float32) {
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    return std::unique_ptr<AudioFileWriter>(
        new AudioFileWriter(file, channels, path, std::move(tempPath)));
}

AudioFileWriter::AudioFileWriter(SNDFILE* sndfile, int channels, std::string path,
                                 std::string temporary)
    : file(sndfile),
      channelCount(channels),
      finalPath(std::move(path)),
      tempPath(std::move(temporary)) {}

AudioFileWriter::~AudioFileWriter() {
    if (!committed) {
        discard();
    }
}

void AudioFileWriter::discard() {
    if (file != nullptr) {
        sf_close(file);
        file = nullptr;
    }
    unlink(tempPath.c_str());
}

bool AudioFileWriter::fail(const std::string& reason) {
    if (firstError.empty()) {
        firstError = "cannot write '" + finalPath + "': " + reason;
    }
    return false;
}

bool AudioFileWriter::write(const float* const* channels, int frames) {
    if (file == nullptr || !firstError.empty()) {
        return false;
    }
    interleaved.resize(static_cast<std::size_t>(frames) * channelCount);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channelCount; ++c) {
            interleaved[static_cast<std::size_t>(i) * channelCount + c] = channels[c][i];
        }
    }
    if (sf_writef_float(file, interleaved.data(), frames) != frames) {
        return fail(sf_strerror(file));
    }
    return true;
}

bool AudioFileWriter::commit() {
    if (file == nullptr || !firstError.empty()) {
        return false;
    }
    int status = sf_close(file);
    file = nullptr;
    if (status != 0) {
        discard();
        return fail(sf_error_number(status));
    }
    if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        discard();
        return fail(reason);
    }
    committed = true;
    return true;
}

}  // namespace tbhost
