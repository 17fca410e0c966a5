// The subcommands of tonebird-host. Each takes the words after its own name and
// answers the process exit status.
#pragma once

#include <string>
#include <vector>

namespace tbhost {

using Arguments = std::vector<std::string>;

int runInfoCommand(const Arguments& args);
int runListCommand(const Arguments& args);
int runEditCommand(const Arguments& args);
int runRenderCommand(const Arguments& args);
// Built on Linux with JACK only (TONEBIRD_HAVE_PLAY).
int runPlayCommand(const Arguments& args);

}  // namespace tbhost
