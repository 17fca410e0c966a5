// Windows only: the system's text for an error code (GetLastError), on one
// line, for messages a user reads.
#pragma once

#include <string>

namespace tbhost {

std::string systemMessage(unsigned long code);

}  // namespace tbhost
