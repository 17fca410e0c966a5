#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output_file.h"

namespace tbhost {

namespace {

constexpr mode_t kNewFileMode = 0666;  // before the umask, as for any new file

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

bool isFolder(const std::string& path) {
    struct stat existing {};
    return stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode);
}

std::string createFileBeside(const std::string& path, std::string* reason) {
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    int fd = mkstemp(tempName.data());
    if (fd < 0) {
        *reason = std::strerror(errno);
        return "";
    }
    // mkstemp makes the file readable by its owner only.
    fchmod(fd, kNewFileMode & ~currentUmask());
    close(fd);
    return tempName.data();
}

bool moveFileOver(const std::string& from, const std::string& to, std::string* reason) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace tbhost
