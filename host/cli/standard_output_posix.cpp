/*
 * Probes descriptor 1 before a later open can land on it, keeps the answer in one flag, and lets
 * the final flush name that cause.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standard_output.h"

namespace tbhost {

namespace {
bool closedAtStart = false;
}

void holdClosedStandardOutput() {
    if (fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF) {
        return;
    }
    closedAtStart = true;
    // Read-only: every write to it fails with EBADF, as to a closed one.
    int placeholder = open("/dev/null", O_RDONLY);
    // open takes the lowest free number, so this is usually 1 already. With standard input closed
    // too it is 0, and has to be moved to 1.
    if (placeholder >= 0 && placeholder != STDOUT_FILENO) {
        dup2(placeholder, STDOUT_FILENO);
        close(placeholder);
    }
}

bool standardOutputWasClosed() { return closedAtStart; }

bool finishStandardOutput(std::string* reason) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        *reason = closedAtStart ? std::strerror(EBADF)
                  : errno != 0  ? std::strerror(errno)
                                : "a write failed";
        return false;
    }
    return true;
}

}  // namespace tbhost
