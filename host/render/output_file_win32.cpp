#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <string>

#include "output_file.h"
#include "system_message_win32.h"

namespace tbhost {

// Links on Windows need rights few users have; the name is used as given.
std::string outputTarget(const std::string& path) { return path; }

void useBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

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
