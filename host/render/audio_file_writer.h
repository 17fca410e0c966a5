// Writes rendered audio to a WAV or FLAC file through libsndfile, without ever
// leaving a half-written file: the audio goes to a temporary file in the
// output's folder, which commit() renames into place and the destructor
// removes when it was not committed.
//
// Used from one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

namespace tbhost {

enum class AudioFileType { Wav, Flac };
enum class SampleEncoding { Pcm16, Pcm24, Float32 };

struct AudioFormat {
    AudioFileType type = AudioFileType::Wav;
    SampleEncoding encoding = SampleEncoding::Pcm16;
};

// The container named by a file's extension (.wav or .flac, any case).
// Answers false for any other.
bool audioFileTypeFor(const std::string& path, AudioFileType* type);

// Whether a container holds an encoding: WAV all three, FLAC 16 and 24 bits.
bool canEncode(AudioFileType type, SampleEncoding encoding);

class AudioFileWriter {
public:
    // Creates the temporary file. Answers null and fills *error with a message
    // fit for a user when the output cannot be written there.
    static std::unique_ptr<AudioFileWriter> create(const std::string& path, AudioFormat format,
                                                   int channels, int sampleRate,
                                                   std::string* error);
    ~AudioFileWriter();

    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Appends frames of planar audio; samples beyond full scale are clipped in
    // integer encodings. Answers false (and keeps the first error) on failure.
    bool write(const float* const* channels, int frames);

    // Finishes the file and renames it into place.
    bool commit();

    const std::string& error() const { return firstError; }
    const std::string& temporaryPath() const { return tempPath; }

private:
    AudioFileWriter(sf_private_tag* file, int channels, std::string finalPath,
                    std::string tempPath);
    bool fail(const std::string& reason);
    void discard();

    sf_private_tag* file;
    int channelCount;
    std::string finalPath;
    std::string tempPath;
    std::vector<float> interleaved;
    std::string firstError;
    bool committed = false;
};

}  // namespace tbhost
