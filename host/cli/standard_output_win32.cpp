#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standard_output.h"

namespace tbhost {

// A Windows process started without standard output gets none to write to;
// writes to it fail and are caught at the end.
void holdClosedStandardOutput() {}

bool standardOutputWasClosed() { return false; }

bool finishStandardOutput(std::string* reason) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        *reason = errno != 0 ? std::strerror(errno) : "a write failed";
        return false;
    }
    return true;
}

}  // namespace tbhost
