// Copying names into fixed buffers that belong to someone else.
#pragma once

#include <cstddef>

// Copies at most maxChars characters of source into dest and always ends it with
// a NUL, so dest needs room for maxChars + 1 bytes. A null pointer writes nothing.
void copyText(char* dest, const char* source, std::size_t maxChars);
