/*
 * Turns counts and lists of strings into short text for messages; shortList uses countText for the
 * number of items it leaves out.
 */
#include "list_text.h"

namespace tbhost {

std::string countText(std::size_t count) {
    std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three: in "3574", before
        // the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

std::string shortList(const std::vector<std::string>& items, std::size_t shown,
                      const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < shown; ++i) {
        text += (i > 0 ? separator : "") + items[i];
    }
    if (items.size() > shown) {
        text += " and " + countText(items.size() - shown) + " more";
    }
    return text;
}

}  // namespace tbhost
