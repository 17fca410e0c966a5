#include "system_message_win32.h"

#include <windows.h>

namespace tbhost {

// The system's text for an error code, on one line.
std::string systemMessage(unsigned long code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    // Some texts name their subject as an insert, which is not filled in here.
    for (std::string::size_type at; (at = message.find("%1")) != std::string::npos;) {
        message.replace(at, 2, "the file");
    }
    if (message.empty()) {
        message = "error " + std::to_string(code);
    }
    return message;
}

}  // namespace tbhost
