/*
 * Writes rendered audio to a WAV or FLAC file through libsndfile, so that the target appears only
 * when it is complete. create opens a temporary beside the target, or an unnamed one when the
 * output is a descriptor such as standard output. write and writeInterleaved convert samples into
 * a staged run, which flush measures and hands to libsndfile. commit flushes the rest, closes the
 * file, finishes its header and then moves or copies it to its destination; a writer destroyed
 * without a successful commit discards its work. The first error is kept, and later writes and
 * commit are refused.
 */
#include "audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "output_file.h"
#include "output_place.h"
#include "wav_float_header.h"

namespace tbhost {

namespace {

std::string lowerExtension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot in a folder's name does not count: "/takes.d/song" has no extension, while
    // "/takes.d/song.WAV" gives ".wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

// Goes by the extension alone, in any case of letters. On false, *type is left as it was.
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

// FLAC stores integer samples only, so Float32 is the one encoding it refuses.
bool canEncode(AudioFileType type, SampleEncoding encoding) {
    return type == AudioFileType::Wav || encoding != SampleEncoding::Float32;
}

int bytesPerSample(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::Pcm24:
            return 3;
        case SampleEncoding::Float32:
            return 4;
        case SampleEncoding::Pcm16:
            break;
    }
    return 2;
}

bool wavMayPass4GiB(std::int64_t frames, int channels, SampleEncoding encoding) {
    // The RIFF sizes count 32 bits; room is kept for the header's chunks.
    constexpr std::int64_t kMaxRiffData = (std::int64_t{1} << 32) - (std::int64_t{1} << 20);
    // Dividing the limit, rather than multiplying frames, cannot overflow. The limit is 4293918720
    // bytes: stereo Float32 takes 8 bytes a frame, so 536739840 frames still fit and one more does
    // not. channels must not be 0.
    return frames > kMaxRiffData / (static_cast<std::int64_t>(channels) * bytesPerSample(encoding));
}

int sndfileFormatFor(AudioFormat format) {
    // FLAC is tested first, so mayPass4GiB matters only for WAV, where it selects RF64 with its
    // 64-bit sizes.
    int container = format.type == AudioFileType::Flac ? SF_FORMAT_FLAC
                    : format.mayPass4GiB               ? SF_FORMAT_RF64
                                                       : SF_FORMAT_WAV;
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

namespace {

// The PEAK chunk of a float WAV file: two 32-bit words, then a value and a
// position of 32 bits for every channel.
constexpr int kMostPlaceholderChannels = 8;
// Two channels give 8 + 16 = 24 bytes; the eight that kMostPlaceholderChannels allows give 72, the
// size of the zeros below.
unsigned peakChunkLength(int channels) { return 8 + 8 * static_cast<unsigned>(channels); }

// A plain float WAV file loses its PEAK chunk when its header is finished
// (addFloatFormatExtensionSize). libsndfile would still measure every sample
// for it, in a serial loop per channel that costs about as much as the rest
// of the file's writing: it is not asked for, and a JUNK chunk of the same
// length holds its place, so that the audio starts where it did and the
// finished file has the same bytes.
bool holdPeakChunkPlace(SNDFILE* file) {
    SF_INFO info{};
    if (sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info) != 0 ||
        info.channels < 1 || info.channels > kMostPlaceholderChannels) {
        return true;  // libsndfile's own PEAK chunk then
    }
    static unsigned char zeros[8 + 8 * kMostPlaceholderChannels] = {};
    SF_CHUNK_INFO placeholder{};
    std::memcpy(placeholder.id, "JUNK", 4);
    placeholder.id_size = 4;
    placeholder.datalen = peakChunkLength(info.channels);
    placeholder.data = zeros;
    // The placeholder is set before PEAK is turned off, so if it is refused libsndfile's own chunk
    // remains and the audio still starts at the same place.
    if (sf_set_chunk(file, &placeholder) != SF_ERR_NO_ERROR) {
        return true;
    }
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

}  // namespace

// Must run after opening and before any audio is written, because these settings shape the header
// that goes in front of it.
bool prepareSoundFile(SNDFILE* file, AudioFormat format) {
    if (format.type != AudioFileType::Wav) {
        return true;
    }
    if (!format.mayPass4GiB) {
        return format.encoding != SampleEncoding::Float32 || holdPeakChunkPlace(file);
    }
    // With this set, libsndfile turns the RF64 file into a plain WAV at closing when the sizes
    // turn out to fit 32 bits.
    return sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) == SF_TRUE;
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const std::string& path,
                                                         AudioFormat format, int channels,
                                                         int sampleRate, std::string* error,
                                                         const SampleOptions& samples,
                                                         const OutputOptions& output) {
    const std::string shownName = path == "-" ? "standard output" : "'" + path + "'";
    auto fail = [&](const std::string& reason) -> std::unique_ptr<AudioFileWriter> {
        *error = "cannot write " + shownName + ": " + reason;
        return nullptr;
    };
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sndfileFormatFor(format);
    // Asked before anything is opened or created, so an impossible mix of format, rate and
    // channels leaves nothing to clean up.
    if (!sf_format_check(&info)) {
        return fail("libsndfile cannot write this format");
    }
    OutputPlace place;
    std::string reason;
    if (path == "-") {
        place.kind = OutputPlace::Kind::Descriptor;
        place.descriptor = 1;
    } else if (!findOutputPlace(path, &place, &reason)) {
        return fail(reason);
    }
    if (place.kind != OutputPlace::Kind::File) {
        int destination = openOutputDescriptor(place, output.stopRequested, &reason);
        if (destination < 0) {
            return fail(reason);
        }
        if (isTerminal(destination) && !output.force) {
            closeDescriptor(destination, &reason);
            return fail("it is a terminal, and sound files are not for reading there; send it "
                        "to a file or a program, or give --force");
        }
        // libsndfile goes back to fill in the header's sizes, which a pipe does not allow. The
        // sound is therefore built in an unnamed file and copied to the descriptor by commit.
        std::FILE* anonymous = std::tmpfile();
        if (anonymous == nullptr) {
            reason = std::string("no temporary file: ") + std::strerror(errno);
            closeDescriptor(destination, &reason);
            return fail(reason);
        }
        // SF_FALSE leaves the descriptor open when sf_close runs: it belongs to anonymous, which
        // is still needed for the header and the copy.
        SNDFILE* file = sf_open_fd(fileno(anonymous), SFM_WRITE, &info, SF_FALSE);
        if (file == nullptr || !prepareSoundFile(file, format)) {
            reason = sf_strerror(file);
            if (file != nullptr) {
                sf_close(file);
            }
            std::fclose(anonymous);
            closeDescriptor(destination, &reason);
            return fail(reason);
        }
        return std::unique_ptr<AudioFileWriter>(new AudioFileWriter(
            file, format, channels, samples, shownName, "", anonymous, destination));
    }
    const std::string& target = place.target;
    std::size_t slash = target.find_last_of('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        return fail("no file name");
    }
    // From here the temporary exists on disk, and each failure below has to remove it until the
    // writer takes over its path.
    std::string tempPath = createFileBeside(target, &reason);
    if (tempPath.empty()) {
        return fail(reason);
    }
    // libsndfile opens the file again by name.
    SNDFILE* file = sf_open(tempPath.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // With no handle, sf_strerror(nullptr) gives the reason of the failed open. It is copied
        // before other calls can change it.
        std::string sndfileReason = sf_strerror(nullptr);
        removeFile(tempPath);
        return fail(sndfileReason);
    }
    if (!prepareSoundFile(file, format)) {
        std::string sndfileReason = sf_strerror(file);
        sf_close(file);
        removeFile(tempPath);
        return fail(sndfileReason);
    }
    // The writer now owns the handle and the temporary. An empty tempPath or a null anonymous
    // tells the two kinds of output apart from here on.
    auto writer = std::unique_ptr<AudioFileWriter>(new AudioFileWriter(
        file, format, channels, samples, shownName, std::move(tempPath), nullptr, -1));
    writer->targetPath = target;
    return writer;
}

namespace {

// The integer depth for the converter; 0 stands for float samples, which have none.
int bitsOf(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::Pcm16:
            return 16;
        case SampleEncoding::Pcm24:
            return 24;
        case SampleEncoding::Float32:
            break;
    }
    return 0;
}

}  // namespace

AudioFileWriter::AudioFileWriter(SNDFILE* sndfile, AudioFormat fileFormat, int channels,
                                 const SampleOptions& samples, std::string path,
                                 std::string temporary, std::FILE* anonymousFile,
                                 int destinationDescriptor)
    : file(sndfile),
      format(fileFormat),
      channelCount(channels),
      converter(bitsOf(fileFormat.encoding), samples.gain, samples.dither),
      finalPath(std::move(path)),
      tempPath(std::move(temporary)),
      anonymous(anonymousFile),
      destination(destinationDescriptor) {}

AudioFileWriter::~AudioFileWriter() {
    if (!committed) {
        discard();
    }
}

// Lets go of whatever is still held. Handles are reset as they are closed, so a second call, as
// from the destructor after a failed commit, does not close them twice.
void AudioFileWriter::discard() {
    if (file != nullptr) {
        // Closed before anonymous, because sf_close may still write the header through that
        // stream's descriptor.
        sf_close(file);
        file = nullptr;
    }
    if (anonymous != nullptr) {
        std::fclose(anonymous);  // an unnamed file: gone once closed
        anonymous = nullptr;
    }
    if (destination >= 0) {
        std::string ignored;
        closeDescriptor(destination, &ignored);
        destination = -1;
    }
    if (!tempPath.empty()) {
        removeFile(tempPath);
    }
}

// Returns false so that callers can return its result directly. Only the first reason is kept, as
// later ones tend to follow from it. finalPath already carries its quotes, or reads "standard
// output".
bool AudioFileWriter::fail(const std::string& reason) {
    if (firstError.empty()) {
        firstError = "cannot write " + finalPath + ": " + reason;
    }
    return false;
}

namespace {

// Frames of planar channels into one interleaved run; one and two channels
// (the usual cases) get loops the compiler can keep simple.
void interleave(const float* const* channels, int channelCount, std::size_t frames,
                float* out) {
    if (channelCount == 1) {
        std::copy(channels[0], channels[0] + frames, out);
        return;
    }
    if (channelCount == 2) {
        const float* left = channels[0];
        const float* right = channels[1];
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channelCount; ++c) {
            out[i * channelCount + c] = channels[c][i];
        }
    }
}

}  // namespace

// Takes one pointer per channel. Float32 is interleaved right where it is staged, which saves a
// copy; integer encodings go through interleaved, since their staged run holds another type.
bool AudioFileWriter::write(const float* const* channels, int frames) {
    if (file == nullptr || !firstError.empty()) {
        return false;
    }
    auto frameCount = static_cast<std::size_t>(frames);
    std::size_t count = frameCount * static_cast<std::size_t>(channelCount);
    if (format.encoding == SampleEncoding::Float32) {
        // Interleaved straight into the staged run, gain applied there.
        float* staged = stage(floats, count);
        if (staged == nullptr) {
            return false;
        }
        // The same pointer for both channels settles it without reading; otherwise the bits are
        // compared, so 0.0 and -0.0 count as different.
        const bool pair = channelCount == 2 &&
                          (channels[0] == channels[1] ||
                           std::memcmp(channels[0], channels[1], frameCount * sizeof(float)) == 0);
        // stage has already added count, so stagedSamples == count means this block opens the run.
        // With blocks of 1024 samples, the first sees 1024 and starts afresh; the second sees 2048
        // and keeps the flag only if it was still set.
        stagedEqualPairs = (stagedSamples == count || stagedEqualPairs) && pair;  // from the run's start
        interleave(channels, channelCount, frameCount, staged);
        converter.toFloats(staged, count, staged);
        return flushIfFull();
    }
    interleaved.resize(count);
    interleave(channels, channelCount, frameCount, interleaved.data());
    return writeInterleaved(interleaved.data(), frameCount);
}

bool AudioFileWriter::writeInterleaved(const float* samples, std::size_t frames) {
    if (file == nullptr || !firstError.empty()) {
        return false;
    }
    std::size_t count = frames * static_cast<std::size_t>(channelCount);
    if (format.encoding == SampleEncoding::Float32) {
        float* staged = stage(floats, count);
        if (staged == nullptr) {
            return false;
        }
        // The channels are not compared on this path, so the whole run loses its claim to equal
        // pairs and flush measures it sample by sample.
        stagedEqualPairs = false;
        converter.toFloats(samples, count, staged);
        return flushIfFull();
    }
    std::int32_t* staged = stage(integers, count);
    if (staged == nullptr) {
        return false;
    }
    converter.toIntegers(samples, count, staged);
    return flushIfFull();
}

template <typename Sample>
Sample* AudioFileWriter::stage(std::vector<Sample>& buffer, std::size_t count) {
    // Makes room for count samples and returns where they go. A run that cannot take them is
    // flushed first; the caller must fill the place before the next flush.
    if (stagedSamples + count > runCapacity) {
        if (!flush()) {
            return nullptr;
        }
        if (count > runCapacity) {
            // A block larger than the present capacity sets a new one, never below kStagedSamples.
            runCapacity = std::max(count, kStagedSamples);
        }
    }
    // The extra room is for samples carried over at the front, and resize keeps those. The pointer
    // is taken afterwards, as resizing may move the buffer.
    if (buffer.size() < runCapacity + kMostCarriedSamples) {
        buffer.resize(runCapacity + kMostCarriedSamples);
    }
    Sample* at = buffer.data() + carriedSamples + stagedSamples;
    stagedSamples += count;
    return at;
}

bool AudioFileWriter::flushIfFull() {
    // A run below the threshold counts as success without writing; its samples wait for a later
    // flush or for commit.
    return stagedSamples < kStagedSamples || flush();
}

// How many of the held samples lie past the last write boundary, to be kept for the next write so
// that this one ends on the boundary. In stereo, an end 24 bytes past it keeps 6 samples, three
// whole frames. An unknown file size, a negative fileBytes, keeps none.
std::size_t AudioFileWriter::samplesPastABoundary(std::size_t held) const {
    if (fileBytes < 0) {
        return 0;
    }
    const auto frameBytes = static_cast<std::int64_t>(sizeof(float)) * channelCount;
    const std::int64_t past = (fileBytes + static_cast<std::int64_t>(held * sizeof(float))) % kWriteBoundaryBytes;
    if (past % frameBytes != 0 || static_cast<std::size_t>(past) / sizeof(float) >= held) {
        return 0;  // no whole frame ends on the boundary
    }
    return static_cast<std::size_t>(past) / sizeof(float);
}

bool AudioFileWriter::flush(bool all) {
    // Carried samples alone are no reason to write unless all is set, as commit does to get them
    // out.
    if (stagedSamples == 0 && (carriedSamples == 0 || !all)) {
        return true;
    }
    const auto channels = static_cast<std::size_t>(channelCount);
    if (format.encoding != SampleEncoding::Float32) {
        written.addSteps(integers.data(), stagedSamples);
        auto frameCount = static_cast<sf_count_t>(stagedSamples / channels);
        // Cleared before the write, whose count is already taken, so the run is not staged or
        // measured again.
        stagedSamples = 0;
        if (sf_writef_int(file, integers.data(), frameCount) != frameCount) {
            return fail(sf_strerror(file));
        }
        return true;
    }
    // The levels of the run as staged; the samples carried from the run
    // before were measured with it.
    const float* run = floats.data() + carriedSamples;
    if (stagedEqualPairs) {
        written.addEqualPairs(run, stagedSamples);
    } else {
        written.addSamples(run, stagedSamples);
    }
    const std::size_t held = carriedSamples + stagedSamples;
    stagedSamples = 0;
    const std::size_t kept = all ? 0 : samplesPastABoundary(held);
    const std::size_t out = held - kept;
    auto frameCount = static_cast<sf_count_t>(out / channels);
    if (sf_writef_float(file, floats.data(), frameCount) != frameCount) {
        return fail(sf_strerror(file));
    }
    // The kept samples move to the front, where stage leaves room for them. With 10 held and 4
    // kept, samples 6 to 9 become 0 to 3. The copy runs forward to a lower place, so overlap does
    // no harm.
    std::copy(floats.data() + out, floats.data() + held, floats.data());
    carriedSamples = kept;
    if (fileBytes >= 0) {
        fileBytes += static_cast<std::int64_t>(out * sizeof(float));
    } else if (!tempPath.empty()) {
        // Now that libsndfile has put its header before the audio.
        std::error_code failed;
        // Read once, after the first write, since the header's length is not known beforehand. An
        // unnamed file has no path to ask about, so its fileBytes stays as it is and nothing is
        // carried.
        const std::uintmax_t size = std::filesystem::file_size(tempPath, failed);
        if (!failed && size >= out * sizeof(float)) {
            fileBytes = static_cast<std::int64_t>(size);
        }
    }
    return true;
}

bool AudioFileWriter::commit() {
    if (file == nullptr || !firstError.empty() || !flush(true)) {
        return false;
    }
    // Closing completes the header, so it comes before finishHeader. The handle is gone afterwards
    // whatever the status, hence file is cleared and the reason is looked up by number.
    int status = sf_close(file);
    file = nullptr;
    if (status != 0) {
        discard();
        return fail(sf_error_number(status));
    }
    if (!finishHeader()) {
        discard();
        return false;
    }
    if (anonymous != nullptr) {
        // The unnamed file is let go whether or not the copy succeeded; committed is set only when
        // it did.
        bool copied = copyOut();
        discard();
        if (!copied) {
            return false;
        }
        committed = true;
        return true;
    }
    std::string reason;
    // The last step: until this move, a file already at targetPath has not been touched.
    if (!moveFileOver(tempPath, targetPath, &reason)) {
        discard();
        return fail(reason);
    }
    committed = true;
    return true;
}

bool AudioFileWriter::finishHeader() {
    // Only plain float WAV files need the extension size; integer WAV, FLAC and files opened as
    // RF64 are left as libsndfile wrote them.
    if (format.type != AudioFileType::Wav || format.encoding != SampleEncoding::Float32 ||
        format.mayPass4GiB) {
        return true;
    }
    std::string reason;
    if (anonymous != nullptr) {
        return addFloatFormatExtensionSize(anonymous, &reason) || fail(reason);
    }
    std::FILE* written = std::fopen(tempPath.c_str(), "r+b");
    if (written == nullptr) {
        return fail(std::strerror(errno));
    }
    bool done = addFloatFormatExtensionSize(written, &reason);
    // fclose writes out buffered changes and can fail by itself. Its error is reported only when
    // the edit succeeded, otherwise the edit's own reason is.
    if (std::fclose(written) != 0 && done) {
        return fail(std::strerror(errno));
    }
    return done || fail(reason);
}

bool AudioFileWriter::copyOut() {
    // libsndfile and the header step leave the position elsewhere, so the copy has to start by
    // going back to the first byte.
    std::rewind(anonymous);
    std::vector<char> buffer(1 << 16);
    std::size_t count = 0;
    std::string reason;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), anonymous)) > 0) {
        if (!writeAll(destination, buffer.data(), count, &reason)) {
            return fail(reason);
        }
    }
    if (std::ferror(anonymous)) {
        return fail(std::string("reading back the temporary file: ") + std::strerror(errno));
    }
    int descriptor = destination;
    // Cleared before closing so that discard does not close the same number again. The result of
    // closing counts, as some write errors are reported only there.
    destination = -1;
    if (!closeDescriptor(descriptor, &reason)) {
        return fail(reason);
    }
    return true;
}

}  // namespace tbhost
