// The output file alone: writes the float WAV file of a silent render of
// FRAMES frames and CHANNELS channels to OUT, nothing else. With --writer,
// through the host's own writer (AudioFileWriter: staging, interleaving, the
// file's levels, libsndfile, the temporary file renamed into place), handed
// blocks of 512 frames; with --raw, only the bytes such a file holds (a
// header of the same length, the audio), with plain writes of 256 KiB ending
// on the writer's 64 KiB boundaries, to a temporary file renamed over OUT.
// Timed as a whole process by bench/peer_bench.py: a one- and a
// two-channel file show what the second channel's bytes cost the system.
//
// Usage: tonebird-file-write-bench --writer|--raw FRAMES CHANNELS OUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_file_writer.h"

namespace {

constexpr int kBlock = 512;

int writeThroughTheHost(long frames, int channels, const std::string& out) {
    tbhost::AudioFormat format{tbhost::AudioFileType::Wav, tbhost::SampleEncoding::Float32, false};
    std::string error;
    auto writer = tbhost::AudioFileWriter::create(out, format, channels, 44100, &error);
    if (!writer) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Separate silent buffers, as a plug-in's outputs are.
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels),
                                            std::vector<float>(kBlock, 0.0f));
    std::vector<const float*> pointers;
    for (const auto& buffer : buffers) pointers.push_back(buffer.data());
    for (long done = 0; done < frames; done += kBlock) {
        const int length = static_cast<int>(frames - done < kBlock ? frames - done : kBlock);
        if (!writer->write(pointers.data(), length)) {
            std::fprintf(stderr, "%s\n", writer->error().c_str());
            return 1;
        }
    }
    if (!writer->commit()) {
        std::fprintf(stderr, "%s\n", writer->error().c_str());
        return 1;
    }
    return 0;
}

int writeTheBytes(long frames, int channels, const std::string& out) {
    const long header = 72 + 8L * channels;  // as the writer's float WAV header
    const long bytes = header + frames * channels * 4L;
    std::string name = out + ".XXXXXX";
    std::vector<char> temporary(name.begin(), name.end());
    temporary.push_back('\0');
    int file = mkstemp(temporary.data());
    if (file < 0) {
        std::perror("mkstemp");
        return 1;
    }
    static char zeros[1 << 18];
    constexpr long kBoundary = 65536;
    long done = 0;
    while (done < bytes) {
        long piece = bytes - done < static_cast<long>(sizeof zeros) ? bytes - done
                                                                  : static_cast<long>(sizeof zeros);
        if (done > 0 && done + piece < bytes) {
            piece -= (done + piece) % kBoundary;
        } else if (done == 0) {
            piece = header;  // the header first, as libsndfile writes it
        }
        if (write(file, zeros, static_cast<std::size_t>(piece)) != piece) {
            std::perror("write");
            return 1;
        }
        done += piece;
    }
    close(file);
    if (std::rename(temporary.data(), out.c_str()) != 0) {
        std::perror("rename");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "--writer") != 0 && std::strcmp(argv[1], "--raw") != 0)) {
        std::fprintf(stderr, "usage: tonebird-file-write-bench --writer|--raw FRAMES CHANNELS OUT\n");
        return 2;
    }
    const long frames = std::atol(argv[2]);
    const int channels = std::atoi(argv[3]);
    if (frames < 0 || channels < 1 || channels > 8) {
        std::fprintf(stderr, "FRAMES must be 0 or more, CHANNELS 1 to 8\n");
        return 2;
    }
    return std::strcmp(argv[1], "--writer") == 0 ? writeThroughTheHost(frames, channels, argv[4])
                                                 : writeTheBytes(frames, channels, argv[4]);
}
