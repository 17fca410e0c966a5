// Interleaved float frames kept in an unnamed temporary file, for a second
// pass over a render (normalising it once its peak is known) without holding
// hours of audio in memory. The file has no name: nothing is left behind,
// whatever ends the process.
//
// Used from one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tbhost {

class FloatSpool {
public:
    explicit FloatSpool(int channels) : channelCount(channels) {}
    ~FloatSpool();

    FloatSpool(const FloatSpool&) = delete;
    FloatSpool& operator=(const FloatSpool&) = delete;

    // Makes the file. False with the system's text in error().
    bool open();
    // Appends planar frames. False (keeping the first error) on failure.
    bool append(const float* const* channels, int frames);
    // Hands the frames back in order, in pieces of at most maxFrames; stops
    // when read answers false. False on a read error.
    bool replay(std::size_t maxFrames,
                const std::function<bool(const float* interleaved, std::size_t frames)>& read);

    const std::string& error() const { return firstError; }

private:
    bool fail(const std::string& what);

    int channelCount;
    std::FILE* file = nullptr;
    std::vector<float> buffer;
    std::string firstError;
};

}  // namespace tbhost
