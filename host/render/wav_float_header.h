// libsndfile writes the format chunk of a float WAV file in its 16-byte
// form, without the extension size (cbSize) that every format but integer
// PCM carries; sox warns of it on every read ("wave header missing extended
// part of fmt chunk"). This puts the 2 bytes in, in place: the optional PEAK
// chunk after it, or a JUNK chunk holding its place, gives up its room (a
// JUNK chunk fills what is left), so the audio stays where it is.
//
// Used from one thread.
#pragma once

#include <cstdio>
#include <string>

namespace tbhost {

// Rewrites the chunks before "data" of the RIFF WAVE file open in file (read
// and write) as above. True when done or when the header needs nothing (it
// has the size already, or is not a float file); false with the reason when
// it cannot be done.
bool addFloatFormatExtensionSize(std::FILE* file, std::string* reason);

}  // namespace tbhost
