/*
 * Measures a bounded prefix of a string, then copies it and terminates it in the caller's buffer.
 */
#include "text_copy.h"

#include <cstring>

void copyText(char* dest, const char* source, std::size_t maxChars) {
    if (dest == nullptr) {
        return;
    }
    if (source == nullptr) {
        dest[0] = '\0';
        return;
    }
    std::size_t length = 0;
    // The bound is tested first, so source[maxChars] is never read.
    while (length < maxChars && source[length] != '\0') {
        ++length;
    }
    std::memcpy(dest, source, length);
    dest[length] = '\0';
}
