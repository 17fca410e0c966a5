/*
 * Decides whether a path leads to a file to be replaced, a name to be written in place or a
 * descriptor already open, and opens the last two for writing. findOutputPlace fills an
 * OutputPlace, openOutputDescriptor makes from it a descriptor the caller must close, and writeAll
 * and closeDescriptor finish the work. Nothing is kept between calls, and a failure leaves its
 * text in *reason.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "output_file.h"
#include "output_place.h"

namespace tbhost {

namespace {

// The descriptor a name of the system's stands for (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1), or -1.
int namedDescriptor(const std::string& path) {
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        std::size_t length = std::strlen(folder);
        // At most nine digits pass, so atoi cannot overflow an int: "/dev/fd/12" gives 12, while a
        // bare folder or a longer number ends in -1.
        if (path.compare(0, length, folder) != 0 || path.size() == length ||
            path.size() > length + 9) {
            continue;
        }
        std::string number = path.substr(length);
        if (number.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        return std::atoi(number.c_str());
    }
    return -1;
}

// The next name in a chain of symbolic links, or "" when path is none.
std::string linkTarget(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return "";
    }
    std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
    ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    if (length <= 0) {
        return "";
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    std::size_t slash = path.find_last_of('/');
    if (next[0] != '/' && slash != std::string::npos) {
        next = path.substr(0, slash + 1) + next;
    }
    return next;
}

}  // namespace

bool findOutputPlace(const std::string& path, OutputPlace* place, std::string* reason) {
    // The links are followed here (as the system would, at most 40) to see
    // whether one of them names a descriptor.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    // The path itself and up to 40 link targets are tested, each before it is followed: on Linux
    // /proc/self/fd/1 is itself a link, and going past it would lose the descriptor.
    for (int i = 0; i <= kMaxLinks && !current.empty(); ++i) {
        int descriptor = namedDescriptor(current);
        if (descriptor >= 0) {
            place->kind = OutputPlace::Kind::Descriptor;
            place->descriptor = descriptor;
            place->target = path;
            return true;
        }
        current = linkTarget(current);
    }
    struct stat existing {};
    // stat follows links, so a dangling link counts as missing too, and outputTarget then finds
    // the name it points to.
    if (stat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            *reason = std::strerror(errno);  // ELOOP for a loop of links
            return false;
        }
        place->kind = OutputPlace::Kind::File;
        place->target = outputTarget(path);
        return true;
    }
    if (S_ISDIR(existing.st_mode)) {
        *reason = std::strerror(EISDIR);
        return false;
    }
    place->kind = S_ISREG(existing.st_mode) ? OutputPlace::Kind::File : OutputPlace::Kind::InPlace;
    place->target = S_ISREG(existing.st_mode) ? outputTarget(path) : path;
    return true;
}

int openOutputDescriptor(const OutputPlace& place, const std::function<bool()>& stop,
                         std::string* reason) {
    if (place.kind == OutputPlace::Kind::Descriptor) {
        // A descriptor that is closed or open only for reading is refused here, before any audio
        // is sent to it.
        int flags = fcntl(place.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            *reason = std::strerror(flags < 0 ? errno : EBADF);
            return -1;
        }
        // The copy can be closed without closing the original, and numbers from 3 up keep it off
        // the standard streams even when one of those is closed.
        int copy = fcntl(place.descriptor, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) {
            *reason = std::strerror(errno);
        }
        return copy;
    }
    struct stat existing {};
    bool fifo = stat(place.target.c_str(), &existing) == 0 && S_ISFIFO(existing.st_mode);
    if (!fifo) {
        int descriptor = open(place.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            *reason = std::strerror(errno);
        }
        return descriptor;
    }
    // Opening a FIFO blocks until a reader comes; asked without blocking, the
    // wait can end when the user asks to stop.
    for (;;) {
        // Without a reader this open fails with ENXIO, which means try again; other errors except
        // EINTR end the wait.
        int descriptor = open(place.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor >= 0) {
            int flags = fcntl(descriptor, F_GETFL);
            // Back to blocking writes: otherwise a full pipe would fail with EAGAIN, which
            // writeAll reports as an error.
            fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
            return descriptor;
        }
        if (errno != ENXIO && errno != EINTR) {
            *reason = std::strerror(errno);
            return -1;
        }
        if (stop && stop()) {
            *reason = "stopped while waiting for a reader";
            return -1;
        }
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

bool isTerminal(int descriptor) { return isatty(descriptor) == 1; }

bool writeAll(int descriptor, const char* bytes, std::size_t count, std::string* reason) {
    while (count > 0) {
        ssize_t written = write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            *reason = std::strerror(errno);
            return false;
        }
        // After a short write the rest follows: 1000 of 4096 bytes taken leaves 3096.
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool closeDescriptor(int descriptor, std::string* reason) {
    // An interrupted close counts as done: Linux has released the number by then, and a second
    // close could hit a descriptor opened since.
    if (close(descriptor) != 0 && errno != EINTR) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tbhost
