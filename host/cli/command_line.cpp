/*
 * Sorts a command's words into options and operands in one pass from left to right, matching each
 * against the table the command supplies, and prints messages in a common form. Values stay text,
 * so judging them is left to the command. The failure reports answer an exit status, which lets a
 * caller print and return in one statement. The test for help reads the raw words, so it can be
 * made before a split that might fail.
 */
#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace tbhost {

namespace {

// The whole word must be used up by strtod: "-3.5" passes, "12x" does not. The empty word needs
// its own test, because strtod would stop at its NUL and it would count as a number.
bool isNumber(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return *end == '\0';
}

}  // namespace

bool CommandLine::has(const std::string& name) const {
    for (const GivenOption& option : options) {
        if (option.name == name) {
            return true;
        }
    }
    return false;
}

// Results are appended to *line, and a false answer leaves in it whatever was read before the
// fault.
bool splitCommandLine(const Arguments& args, const std::vector<OptionSpec>& specs,
                      CommandLine* line, std::string* error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // The length is tested first so that word[0] and word[1] exist below.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            line->operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        GivenOption given;
        bool isLong = word[1] == '-';
        std::string shown = word;
        if (isLong) {
            // Only the first '=' divides: "--set=2=0.5" gives "--set" and "2=0.5". Without one,
            // substr takes the whole word.
            std::size_t equals = word.find('=');
            std::string name = word.substr(0, equals);
            shown = name;
            for (const OptionSpec& candidate : specs) {
                spec = name == candidate.name ? &candidate : spec;
            }
            // "--rate=" counts as having a value, an empty one, so the next word is not taken for
            // it.
            if (spec != nullptr && equals != std::string::npos) {
                given.value = word.substr(equals + 1);
                given.hasValue = true;
            }
        } else {
            shown = word.substr(0, 2);
            for (const OptionSpec& candidate : specs) {
                spec = candidate.shortName == word[1] ? &candidate : spec;
            }
            // The rest of the word is the value, as in "-p3", so flags cannot be joined behind one
            // dash.
            if (spec != nullptr && word.size() > 2) {
                if (spec->value == OptionSpec::Value::None) {
                    *error = "option " + shown + " takes no value (in '" + word + "')";
                    return false;
                }
                given.value = word.substr(2);
                given.hasValue = true;
            }
        }
        if (spec == nullptr) {
            *error = "unknown option '" + shown + "'";
            return false;
        }
        given.name = spec->name;
        switch (spec->value) {
            case OptionSpec::Value::None:
                if (given.hasValue) {
                    *error = "option " + given.name + " takes no value";
                    return false;
                }
                break;
            case OptionSpec::Value::Required:
                // The next word is taken whatever it looks like, even "--" or another option's
                // name.
                if (!given.hasValue) {
                    if (i + 1 >= args.size()) {
                        *error = "option " + given.name + " needs a value";
                        return false;
                    }
                    given.value = args[++i];
                    given.hasValue = true;
                }
                break;
            case OptionSpec::Value::Number:
                if (!given.hasValue && i + 1 < args.size() && isNumber(args[i + 1])) {
                    given.value = args[++i];
                    given.hasValue = true;
                }
                break;
        }
        line->options.push_back(given);
    }
    return true;
}

int reportFailure(const std::string& message) {
    std::fprintf(stderr, "tonebird-host: %s\n", message.c_str());
    return 1;
}

int reportUsageError(const std::string& message, const char* usage) {
    // The usage's first line: the command's form; --help gives the rest.
    const char* lineEnd = std::strchr(usage, '\n');
    int length = lineEnd == nullptr ? static_cast<int>(std::strlen(usage))
                                    : static_cast<int>(lineEnd - usage);
    std::fprintf(stderr, "tonebird-host: %s\n\n%.*s\n", message.c_str(), length, usage);
    return 2;
}

void reportWarning(const std::string& message) {
    std::fprintf(stderr, "tonebird-host: warning: %s\n", message.c_str());
}

// An option's value counts as well: "--program -h" asks for help.
bool asksForHelp(const Arguments& args) {
    for (const std::string& word : args) {
        if (word == "--") {
            return false;
        }
        if (word == "--help" || word == "-h") {
            return true;
        }
    }
    return false;
}

}  // namespace tbhost
