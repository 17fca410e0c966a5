// The libraries a host loads with dlopen (the bundle's two and the VST 2
// library) keep no thread-local storage. Such a library's thread-local
// variables live in blocks the C library allocates on each thread's first
// touch, so a callback reaching one on the audio thread would allocate there;
// and the leak checker of a sanitized host scans those blocks at exit, which
// GCC 12's runtime misreads when one lands on a 4 KiB boundary plus 16 bytes
// (it takes the allocator's chunk header for the C library's block header and
// scans a range that is not memory). Read from the files' program headers.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lv2_bundle_layout.h"

namespace {

struct Segments {
    std::string fault;  // empty when the headers were read
    std::vector<Elf64_Word> types;
};

// The types of a 64-bit ELF file's program headers.
Segments segmentsOf(const std::string& path) {
    Segments segments;
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof(header))) {
        segments.fault = "cannot read " + path;
        return segments;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
        segments.fault = path + " is not a 64-bit ELF file";
        return segments;
    }
    for (Elf64_Half i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof(Elf64_Phdr)));
        if (!file.read(reinterpret_cast<char*>(&program), sizeof(program))) {
            segments.fault = path + ": program header " + std::to_string(i) + " is cut short";
            return segments;
        }
        segments.types.push_back(program.p_type);
    }
    return segments;
}

bool has(const Segments& segments, Elf64_Word type) {
    for (Elf64_Word t : segments.types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

TEST(PluginLibraryTls, NoLibraryAHostLoadsKeepsThreadLocalStorage) {
    const std::string bundle = std::string(TONEBIRD_LV2_FOLDER) + "/" + tblv2::kBundleFolder + "/";
    for (const std::string& path : {bundle + tblv2::kDspBinary, bundle + tblv2::kUiBinary,
                                    std::string(TONEBIRD_PLUGIN_PATH)}) {
        SCOPED_TRACE(path);
        const Segments segments = segmentsOf(path);
        ASSERT_EQ(segments.fault, "");
        EXPECT_TRUE(has(segments, PT_DYNAMIC));  // the reading finds a shared library's headers
        EXPECT_FALSE(has(segments, PT_TLS));
    }
}

// The reading itself: a library known to keep thread-local storage (the C
// library's errno is one) shows its TLS segment.
TEST(PluginLibraryTls, TheReadingFindsTheCLibrarysSegment) {
    const Segments segments = segmentsOf(TONEBIRD_TEST_LIBC_PATH);
    ASSERT_EQ(segments.fault, "");
    EXPECT_TRUE(has(segments, PT_TLS));
}

}  // namespace
