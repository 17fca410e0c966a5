#include <windows.h>

#include <string>

#include "output_file.h"

namespace tbhost {

namespace {

// The system's text for an error code, on one line.
std::string systemMessage(DWORD code) {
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
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

bool isFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string createFileBeside(const std::string& path, std::string* reason) {
    std::size_t separator = path.find_last_of("/\\:");
    std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
    // A unique name in that folder, made as an empty file.
    char name[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "tb", 0, name) == 0) {
        *reason = systemMessage(GetLastError());
        return "";
    }
    return name;
}

bool moveFileOver(const std::string& from, const std::string& to, std::string* reason) {
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *reason = systemMessage(GetLastError());
        return false;
    }
    return true;
}

void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }

}  // namespace tbhost
