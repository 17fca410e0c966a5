// The build embeds every file of the resource script, byte for byte, and
// findResource finds it by type and id.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform_resources.h"
#include "toolkit_test_support.h"

namespace {

// Each parameter row names a type, an id and a fixture file; the parameterized test reads that
// file from disk and compares it with what findResource returns for the pair. The two plain tests
// probe the lookup itself, with type names in other cases and with pairs that must miss.
std::vector<unsigned char> fileBytes(const std::string& name) {
    std::ifstream in(std::string(TONEBIRD_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Listed {
    const char* type;
    int id;
    const char* file;
};

void PrintTo(const Listed& l, std::ostream* out) { *out << l.type << " " << l.id << " " << l.file; }

class EmbeddedResourceTest : public ::testing::TestWithParam<Listed> {};

TEST_P(EmbeddedResourceTest, HoldsTheFileBytesUnderItsTypeAndId) {
    const Listed listed = GetParam();
    const std::vector<unsigned char> expected = fileBytes(listed.file);
    // A file that cannot be opened reads as empty, so this stops a wrong name from being compared
    // as a resource of length zero.
    ASSERT_FALSE(expected.empty()) << listed.file;
    const ResourceBytes found = findResource(listed.type, listed.id);
    ASSERT_TRUE(found.found());
    // This has to stop the test on a mismatch, because std::equal below reads expected.size()
    // bytes from found.data without knowing where they end.
    ASSERT_EQ(found.size, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), found.data));
}

INSTANTIATE_TEST_SUITE_P(
    EveryLineOfTheScript, EmbeddedResourceTest,
    ::testing::Values(Listed{"PNG", 1, "pixels.png"}, Listed{"PNG", 2, "rgb.png"},
                      Listed{"PNG", 5, "strip.png"}, Listed{"PNG", 8, "background.png"},
                      Listed{"PNG", 9, "broken.png"}, Listed{"PNG", 10, "truncated.png"},
                      Listed{"DATA", 11, "rgb.png"}));

TEST(EmbeddedResourceLookup, TypeNamesIgnoreCase) {
    // Compares addresses, not contents; the next check rules out that both are null.
    EXPECT_EQ(findResource("png", 2).data, findResource("PNG", 2).data);
    EXPECT_TRUE(findResource("Png", 2).found());
}

TEST(EmbeddedResourceLookup, FindsNothingForAnotherTypeOrAnUnknownId) {
    EXPECT_FALSE(findResource("PNG", 11).found());  // listed as DATA only
    EXPECT_FALSE(findResource("DATA", 2).found());  // listed as PNG only
    EXPECT_FALSE(findResource("PNG", 0).found());
    EXPECT_FALSE(findResource("PNG", 128).found());
    EXPECT_FALSE(findResource("PN", 2).found());
    EXPECT_FALSE(findResource("PNGX", 2).found());
    EXPECT_FALSE(findResource(nullptr, 2).found());
    EXPECT_EQ(findResource("PNG", 128).size, 0u);
}

}  // namespace
