#include "audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "output_file.h"

namespace tbhost {

namespace {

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
    if (isFolder(path)) {
        return fail(std::strerror(EISDIR));
    }
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return fail("no file name");
    }
    std::string reason;
    std::string tempPath = createFileBeside(path, &reason);
    if (tempPath.empty()) {
        return fail(reason);
    }
    // libsndfile opens the file again by name.
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sndfileFormat(format);
    if (!sf_format_check(&info)) {
        removeFile(tempPath);
        return fail("libsndfile cannot write this format");
    }
    SNDFILE* file = sf_open(tempPath.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::string sndfileReason = sf_strerror(nullptr);
        removeFile(tempPath);
        return fail(sndfileReason);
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
    removeFile(tempPath);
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
    std::string reason;
    if (!moveFileOver(tempPath, finalPath, &reason)) {
        discard();
        return fail(reason);
    }
    committed = true;
    return true;
}

}  // namespace tbhost
