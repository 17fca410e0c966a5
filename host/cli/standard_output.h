// Standard output as a command's result: kept from being taken by a file the
// process opens when it was closed at the start, and checked at the end, so
// that output that never arrived is a failure, not a success.
//
// Main thread.
#pragma once

#include <string>

namespace tbhost {

// Called first thing: when standard output was closed, a descriptor that
// takes no writes is put in its place (writes fail as to a closed one) and
// the fact is kept.
void holdClosedStandardOutput();

// Whether standard output was closed when the process started.
bool standardOutputWasClosed();

// Flushes standard output. False with the reason when anything written to
// it failed to arrive.
bool finishStandardOutput(std::string* reason);

}  // namespace tbhost
