#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output_file.h"

namespace tbhost {

namespace {

constexpr mode_t kNewFileMode = 0666;  // before the umask, as for any new file

// The longest name a folder entry takes on the systems the host runs on.
constexpr std::size_t kMaxNameBytes = NAME_MAX;

// The temporary name's part taken from the output's name: all of it when the
// temporary name fits, else its start, cut before a UTF-8 sequence.
std::string temporaryStem(const std::string& name) {
    constexpr std::size_t kAdded = 8;  // "." before, ".XXXXXX" after
    if (name.size() + kAdded <= kMaxNameBytes) {
        return name;
    }
    std::size_t length = kMaxNameBytes - kAdded;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    return name.substr(0, length);
}

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

std::string outputTarget(const std::string& path) {
    constexpr int kMaxLinks = 40;  // as the kernel allows in one path
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return current;
        }
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        ssize_t length = readlink(current.c_str(), target.data(), target.size() - 1);
        if (length < 0) {
            return current;
        }
        std::string next(target.data(), static_cast<std::size_t>(length));
        std::size_t slash = current.find_last_of('/');
        if (next[0] != '/' && slash != std::string::npos) {
            next = current.substr(0, slash + 1) + next;
        }
        current = next;
    }
    return current;  // a loop of links, which findOutputPlace refuses first
}

void useBinaryStandardOutput() {}

bool isFolder(const std::string& path) {
    struct stat existing {};
    return stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode);
}

std::string createFileBeside(const std::string& path, std::string* reason) {
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + temporaryStem(name) + ".XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    int fd = mkstemp(tempName.data());
    if (fd < 0) {
        *reason = std::strerror(errno);
        return "";
    }
    // mkstemp makes the file readable by its owner only.
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        // As the file it replaces. Giving it away may be refused: then it
        // stays the user's, as with any tool that replaces a file.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            (void)!fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        }
        fchmod(fd, existing.st_mode & 07777);
    } else {
        fchmod(fd, kNewFileMode & ~currentUmask());
    }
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
