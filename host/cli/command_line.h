// The words after a command's name split into options and operands, the way
// every tonebird-host command reads them: "--name VALUE", "--name=VALUE",
// "-n VALUE" and "-nVALUE" for options that take a value; "--name" or "-n" for
// those that do not; "--" ends the options; "-" alone is an operand (standard
// output, where a command takes it). An option nobody declared is named in the
// error as given.
//
// Also the messages every command prints the same way: "tonebird-host: ..." on
// standard error, usage faults (exit status 2) followed by the usage.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace tbhost {

struct OptionSpec {
    enum class Value {
        None,      // a flag
        Required,  // always takes a value
        Number,    // takes the next word as its value only when that is a number
    };
    const char* name;       // "--rate"
    char shortName;         // 'r', or 0 for none
    Value value;
};

struct GivenOption {
    std::string name;  // the long name, whichever form was used
    std::string value;
    bool hasValue = false;
};

struct CommandLine {
    std::vector<GivenOption> options;  // in order given
    std::vector<std::string> operands;

    bool has(const std::string& name) const;
};

// False with *error ("unknown option '-x'", "option --rate needs a value")
// when the words do not fit the specs.
bool splitCommandLine(const Arguments& args, const std::vector<OptionSpec>& specs,
                      CommandLine* line, std::string* error);

// Prints "tonebird-host: message" on standard error and answers 1.
int reportFailure(const std::string& message);
// Prints "tonebird-host: message", a blank line and the first line of usage
// (the command's form) on standard error, and answers 2.
int reportUsageError(const std::string& message, const char* usage);
// Prints "tonebird-host: warning: message" on standard error.
void reportWarning(const std::string& message);

// Whether args ask for help ("--help" or "-h" anywhere before "--").
bool asksForHelp(const Arguments& args);

}  // namespace tbhost
