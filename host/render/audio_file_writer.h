// Writes rendered audio to a WAV or FLAC file through libsndfile, without ever
// leaving a half-written file: the audio goes to a temporary file in the
// output's folder, which commit() renames into place and the destructor
// removes when it was not committed.
//
// Replacing a file keeps its permissions (and its owner, where allowed), and
// an output that is a symbolic link is written through it: its target is
// replaced, the link stays, as sox does. The output "-" is standard output;
// it, a device, a FIFO, a socket and the names of open descriptors
// (/dev/stdout) are written in place, never replaced: the audio goes to an
// unnamed temporary file, copied out whole by commit(), so that even a WAV
// header holds the right lengths. Binary audio goes to a terminal only when
// forced.
//
// A WAV file known to stay below 4 GiB is a plain RIFF WAVE file with the
// format header every reader takes without a word (sox, libsndfile, ffmpeg,
// Python's wave): PCM for integers, IEEE float with its extension size for
// floats (its extension size put in after libsndfile). One that may pass 4 GiB is written as RF64 that falls back to plain
// RIFF while the data fits (libsndfile's auto-downgrade), so long renders
// stay readable; its format header is WAVE_FORMAT_EXTENSIBLE.
//
// Used from one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level_meter.h"
#include "sample_converter.h"

struct sf_private_tag;

namespace tbhost {

enum class AudioFileType { Wav, Flac };
enum class SampleEncoding { Pcm16, Pcm24, Float32 };

struct AudioFormat {
    AudioFileType type = AudioFileType::Wav;
    SampleEncoding encoding = SampleEncoding::Pcm16;
    bool mayPass4GiB = true;  // WAV only: false when the data surely stays below
};

// The bytes one sample of an encoding takes in a file.
int bytesPerSample(SampleEncoding encoding);
// Whether a WAV file of that many frames (at most) may pass 4 GiB.
bool wavMayPass4GiB(std::int64_t frames, int channels, SampleEncoding encoding);

// The container named by a file's extension (.wav or .flac, any case).
// Answers false for any other.
bool audioFileTypeFor(const std::string& path, AudioFileType* type);

// Whether a container holds an encoding: WAV all three, FLAC 16 and 24 bits.
bool canEncode(AudioFileType type, SampleEncoding encoding);

// The libsndfile format (SF_FORMAT_*) a format is written with.
int sndfileFormatFor(AudioFormat format);
// Sets what a file just opened for writing in that format needs before the
// first sample (the RF64 fall-back to RIFF). False when libsndfile refuses.
bool prepareSoundFile(sf_private_tag* file, AudioFormat format);

// How samples are made ready for the file.
struct SampleOptions {
    double gain = 1.0;    // linear factor
    bool dither = false;  // TPDF, for integer encodings
};

// How the output itself is treated.
struct OutputOptions {
    bool force = false;  // write to a terminal all the same
    // Asked while waiting for a FIFO's reader: true gives up.
    std::function<bool()> stopRequested;
};

class AudioFileWriter {
public:
    // Creates the temporary file (and opens an output written in place).
    // Answers null and fills *error with a message fit for a user when the
    // output cannot be written there.
    static std::unique_ptr<AudioFileWriter> create(const std::string& path, AudioFormat format,
                                                   int channels, int sampleRate,
                                                   std::string* error,
                                                   const SampleOptions& samples = {},
                                                   const OutputOptions& output = {});
    ~AudioFileWriter();

    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Appends frames of planar audio; samples beyond full scale are clipped in
    // integer encodings. Answers false (and keeps the first error) on failure.
    bool write(const float* const* channels, int frames);
    // The same for interleaved frames.
    bool writeInterleaved(const float* samples, std::size_t frames);

    // Changes the gain for the samples written from now on.
    void setGain(double gain) { converter.setGain(gain); }

    // Finishes the file and renames it into place (or copies it out).
    bool commit();

    const std::string& error() const { return firstError; }
    const std::string& temporaryPath() const { return tempPath; }
    // The levels of what the file holds (after the gain, rounding and
    // clipping), of the samples handed to libsndfile so far.
    const LevelMeter& writtenLevels() const { return written; }
    // Samples written beyond full scale, clipped, in integer encodings.
    std::int64_t clippedSamples() const { return converter.clippedSamples(); }

private:
    AudioFileWriter(sf_private_tag* file, AudioFormat format, int channels,
                    const SampleOptions& samples, std::string finalPath, std::string tempPath,
                    std::FILE* anonymous, int destination);
    bool fail(const std::string& reason);
    // Room for count more samples at the end of the staged run, written out
    // first when full; null when that write fails.
    template <typename Sample>
    Sample* stage(std::vector<Sample>& buffer, std::size_t count);
    bool flushIfFull();
    // Hands the staged run to libsndfile; all: with the samples carried.
    bool flush(bool all = false);
    // Of held samples at the staging's start, how many lie past the last
    // write boundary of the file they would fill (0 when unknown, or not a
    // whole number of frames).
    std::size_t samplesPastABoundary(std::size_t held) const;
    void discard();
    bool finishHeader();  // what libsndfile leaves out of a float WAV header
    bool copyOut();

    sf_private_tag* file;
    AudioFormat format;
    int channelCount;
    SampleConverter converter;
    std::string finalPath;  // the name given, for messages
    std::string targetPath;  // the file replaced: the end of the links finalPath names
    std::string tempPath;    // "" when writing to standard output
    std::FILE* anonymous;   // the unnamed file behind an output written in place, else null
    int destination;        // that output's descriptor, else -1
    // libsndfile hands every call to the system as it comes: samples are
    // staged here and written in runs of this many, since a few large writes
    // cost the kernel far less than one small write per block.
    static constexpr std::size_t kStagedSamples = std::size_t{1} << 16;
    // The audio starts after libsndfile's header, off the file's pages: each
    // write of a float file after the first stops at a boundary of 64 KiB of
    // the file, and the samples after it are carried to the front of the
    // next run. The kernel then fills its page cache in large pieces, where a
    // write that starts and ends inside them costs it many small ones (a
    // silent two-channel render of 30 s about 10 % less CPU time, the
    // melody about 2 %). The runs measured for the levels stay as staged.
    static constexpr std::int64_t kWriteBoundaryBytes = 65536;
    static constexpr std::size_t kMostCarriedSamples = kWriteBoundaryBytes / sizeof(float);
    std::size_t runCapacity = 0;    // the samples a staged run holds at most
    std::size_t carriedSamples = 0;  // before the staged run, written with it
    std::int64_t fileBytes = -1;    // of the named temporary file so far; -1 unknown
    std::vector<float> interleaved;
    std::vector<float> floats;           // staged, for float files
    std::vector<std::int32_t> integers;  // staged, for integer files
    std::size_t stagedSamples = 0;
    // Every frame of the staged floats has two equal samples (from blocks
    // whose two channels were equal): their levels are measured from one.
    bool stagedEqualPairs = false;
    LevelMeter written;
    std::string firstError;
    bool committed = false;
};

}  // namespace tbhost
