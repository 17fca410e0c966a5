// The Windows plug-in libraries and host programs as files: what they export,
// which DLLs they need, what machine they are for, and the bitmaps they carry.
// Read with the cross binutils' objdump, as a host's loader would see them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "windows_build.h"

namespace tbwin {
namespace {

// The helpers read objdump's text output, so the patterns below depend on its exact wording and
// spacing. Each call runs the tool afresh.
class WindowsFiles : public ::testing::TestWithParam<WindowsBuild> {
protected:
    std::string objdump(const std::string& option, const std::string& file) {
        CommandResult r = runCommand({GetParam().triple + "-objdump", option, file});
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The caller goes on with whatever was printed.
        EXPECT_EQ(r.status, 0) << r.errors;
        return r.output;
    }

    // The name table of the export directory: name -> address.
    std::map<std::string, std::string> exports(const std::string& file) {
        // Two tables have to be joined. The address table gives an address per index, the name
        // table an index per name. With "[ 0] +base[ 1] 1234 Export RVA" and "[ 0] main", the
        // result maps main to 1234.
        std::map<std::string, std::string> byName;
        std::vector<std::string> addresses;
        bool inAddresses = false;
        bool inNames = false;
        std::vector<std::pair<int, std::string>> names;
        static const std::regex addressRow(
            R"(^\s*\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-f]+) Export RVA)");
        static const std::regex nameRow(R"(^\s*\[\s*(\d+)\] (\S+)$)");
        for (const std::string& line : textLines(objdump("-p", file))) {
            std::smatch m;
            if (line.find("Export Address Table -- Ordinal Base") != std::string::npos) {
                inAddresses = true;
                continue;
            }
            // This heading ends the address rows and starts the name rows. Both kinds begin with
            // an index in brackets, so the flags decide which pattern is tried.
            if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
                inAddresses = false;
                inNames = true;
                continue;
            }
            // A blank line closes the name table, so bracketed rows later in the dump are not
            // taken for names. The address table is closed by the next heading instead.
            if (line.empty()) {
                inNames = false;
                continue;
            }
            if (inAddresses && std::regex_search(line, m, addressRow)) {
                // The place in the list stands for the index, which relies on the rows being
                // printed in order from 0 without gaps.
                addresses.push_back(m[2]);
            } else if (inNames && std::regex_search(line, m, nameRow)) {
                names.emplace_back(std::stoi(m[1]), m[2]);
            }
        }
        // Done after the whole dump is read, when all addresses are known. A name whose index lies
        // past the list gets "?" for its address.
        for (const auto& [index, name] : names) {
            byName[name] = index < static_cast<int>(addresses.size()) ? addresses[index] : "?";
        }
        return byName;
    }

    std::set<std::string> importedLibraries(const std::string& file) {
        std::set<std::string> libraries;
        static const std::regex dllName(R"(^\s*DLL Name: (\S+))");
        for (const std::string& line : textLines(objdump("-p", file))) {
            std::smatch m;
            if (std::regex_search(line, m, dllName)) {
                // Windows ignores case in DLL names, and files spell them differently.
                // "KERNEL32.dll" becomes "kernel32.dll", the form kSystemLibraries uses.
                std::string name = m[1];
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                libraries.insert(name);
            }
        }
        return libraries;
    }
};

TEST_P(WindowsFiles, LibraryExportsExactlyTheEntryPointUnderBothNames) {
    auto names = exports(GetParam().plugin);
    // Exactly two names, and the two checks below find both of them, so nothing else is exported.
    ASSERT_EQ(names.size(), 2u) << objdump("-p", GetParam().plugin);
    ASSERT_TRUE(names.count("main")) << "main must be exported undecorated";
    ASSERT_TRUE(names.count("VSTPluginMain"));
    // Equal addresses mean that a host gets the same code whichever name it looks up.
    EXPECT_EQ(names["main"], names["VSTPluginMain"]) << "both names must reach one function";
}

// What every Windows system has; no runtime DLL of the compiler may be needed.
const std::set<std::string> kSystemLibraries = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                                "msvcrt.dll"};

TEST_P(WindowsFiles, LibraryAndHostNeedOnlySystemDlls) {
    for (const std::string& file : {GetParam().plugin, GetParam().host}) {
        std::set<std::string> imports = importedLibraries(file);
        // Without this check, an import list that could not be read would pass the loop below with
        // nothing tested.
        EXPECT_FALSE(imports.empty()) << file;
        for (const std::string& library : imports) {
            EXPECT_TRUE(kSystemLibraries.count(library)) << file << " needs " << library;
        }
    }
}

TEST_P(WindowsFiles, BuiltForTheTargetMachine) {
    // Any target other than i686 is expected to be 64-bit x86.
    const std::string format = GetParam().target == "i686" ? "pei-i386" : "pei-x86-64";
    for (const std::string& file : {GetParam().plugin, GetParam().host}) {
        EXPECT_NE(objdump("-f", file).find("file format " + format), std::string::npos) << file;
    }
    // The Characteristics lines of the file header name the DLL flag.
    auto isDll = [this](const std::string& file) {
        for (const std::string& line : textLines(objdump("-p", file))) {
            // The whole line must match, tab included, so the "DLL Name:" lines of the import
            // table do not count.
            if (line == "\tDLL") {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(isDll(GetParam().plugin)) << "the plug-in must be a DLL";
    EXPECT_FALSE(isDll(GetParam().host)) << "the host must be a program";
}

// Gives -1 when the file cannot be examined. No resource has that size, so a missing bitmap fails
// the comparison.
long fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// The resource script's entries: id -> file beside the script.
std::map<int, std::string> scriptEntries(const std::string& scriptPath) {
    // Lines such as 128 PNG "name.png" become entries, and other lines are skipped. A script that
    // cannot be opened gives an empty map, which the caller's count rejects.
    std::map<int, std::string> entries;
    // Keeps the final slash. For a path without one, rfind gives npos, npos + 1 wraps to 0, and
    // the folder is empty, meaning the current one.
    std::string folder = scriptPath.substr(0, scriptPath.rfind('/') + 1);
    std::ifstream script(scriptPath);
    // The pattern itself contains )" and would end a plain raw string early, hence the re
    // delimiter.
    static const std::regex entry(R"re(^\s*(\d+)\s+PNG\s+"([^"]+)")re");
    std::string line;
    while (std::getline(script, line)) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) {
            entries[std::stoi(m[1])] = folder + std::string(m[2]);
        }
    }
    return entries;
}

TEST_P(WindowsFiles, LibraryCarriesEveryScriptBitmapAsAPngResource) {
    auto entries = scriptEntries(TONEBIRD_RESOURCE_SCRIPT);
    ASSERT_EQ(entries.size(), 4u) << "ids 128 to 131 in " << TONEBIRD_RESOURCE_SCRIPT;

    // The resource directory: a type named PNG, then one id entry per
    // resource, each leading (through its language entry) to a leaf with the
    // data's size.
    std::map<int, long> sizes;
    bool inPng = false;
    int currentId = -1;
    // objdump indents each level of the directory by two more spaces.
    static const std::regex typeName(R"(^[0-9a-f]+ {3}Entry: name: .*\]: (\S+), Value)");
    // Exactly five spaces, which picks the resource ids. The language entries one level deeper
    // also have ids, but are indented by seven.
    static const std::regex idEntry(R"(^[0-9a-f]+ {5}Entry: ID: 0x([0-9a-f]+), Value)");
    static const std::regex leaf(R"(Leaf: Addr: 0x[0-9a-f]+, Size: 0x([0-9a-f]+))");
    for (const std::string& line : textLines(objdump("-p", GetParam().plugin))) {
        std::smatch m;
        if (std::regex_search(line, m, typeName)) {
            inPng = m[1] == "PNG";
        } else if (inPng && std::regex_search(line, m, idEntry)) {
            // The dump writes ids in hexadecimal and the script in decimal: 0x80 is 128.
            currentId = std::stoi(m[1], nullptr, 16);
        } else if (inPng && currentId >= 0 && std::regex_search(line, m, leaf)) {
            sizes[currentId] = std::stol(m[1], nullptr, 16);
            // The id is used up, so only the first leaf after an id entry gives its size.
            currentId = -1;
        }
    }
    for (const auto& [id, path] : entries) {
        ASSERT_TRUE(sizes.count(id)) << "no PNG resource " << id;
        // The resource is matched to its file by size alone; the bytes are not compared.
        EXPECT_EQ(sizes[id], fileSize(path)) << "resource " << id << " is not " << path;
    }
    // The loop showed that every script entry is there. Equal counts show that the library has no
    // further PNG resource.
    EXPECT_EQ(sizes.size(), entries.size());
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsFiles, ::testing::ValuesIn(windowsBuilds()),
                         [](const auto& info) { return buildName(info.param); });

}  // namespace
}  // namespace tbwin
