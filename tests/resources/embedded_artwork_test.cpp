// The library embeds every file that resources/tonebird.rc lists, byte for
// byte under the listed type and id, and CBitmap decodes each PNG at its size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap.h"
#include "editor_layout.h"
#include "platform_resources.h"

namespace {

// One usable entry of the script. Type and id together are the key handed to findResource, id
// alone is what CBitmap is built from, and file is the name under TONEBIRD_RESOURCE_DIR with its
// quotes removed.
struct ScriptLine {
    int id;
    std::string type;
    std::string file;
};

// Lines that do not parse are dropped without a message, and a script that cannot be opened gives
// an empty list. The count check in the first test turns both into a failure.
std::vector<ScriptLine> readScript() {
    std::ifstream in(std::string(TONEBIRD_RESOURCE_DIR) + "/tonebird.rc");
    std::vector<ScriptLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        // "ID TYPE "file""; comment lines start with //.
        std::istringstream fields(text);
        ScriptLine line;
        std::string quoted;
        // A comment line fails at the first extraction, because "//" is no integer. Extraction
        // stops at whitespace, so a file name must contain none. The size test demands at least
        // one character between the quotes.
        if (fields >> line.id >> line.type >> quoted && quoted.size() > 2 &&
            quoted.front() == '"' && quoted.back() == '"') {
            line.file = quoted.substr(1, quoted.size() - 2);
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<unsigned char> fileBytes(const std::string& name) {
    std::ifstream in(std::string(TONEBIRD_RESOURCE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header chunk.
std::pair<int, int> headerSize(const std::vector<unsigned char>& png) {
    // PNG stores integers big-endian: bytes 00 00 02 80 give 640. Nothing here checks the length,
    // so the caller must pass at least 24 bytes.
    auto word = [&png](size_t at) {
        return static_cast<int>((png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) |
                                png[at + 3]);
    };
    // The 8-byte signature and the chunk's length and type fields, 4 bytes each, come first, which
    // puts the width at 16 and the height at 20.
    return {word(16), word(20)};
}

TEST(EmbeddedArtwork, EveryLineOfTheResourceScriptIsEmbeddedAsItsFile) {
    const std::vector<ScriptLine> lines = readScript();
    ASSERT_EQ(lines.size(), 4u);
    for (const ScriptLine& line : lines) {
        const std::vector<unsigned char> expected = fileBytes(line.file);
        ASSERT_GT(expected.size(), 24u) << line.file;
        const ResourceBytes found = findResource(line.type.c_str(), line.id);
        ASSERT_TRUE(found.found()) << line.id;
        // This must stop the test on a mismatch: std::equal below reads expected.size() bytes from
        // found.data and knows no other bound.
        ASSERT_EQ(found.size, expected.size()) << line.file;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), found.data)) << line.file;
    }
}

TEST(EmbeddedArtwork, EachBitmapDecodesAtItsImageSize) {
    for (const ScriptLine& line : readScript()) {
        const auto size = headerSize(fileBytes(line.file));
        CBitmap* bitmap = new CBitmap(line.id);
        EXPECT_EQ(bitmap->getWidth(), size.first) << line.file;
        EXPECT_EQ(bitmap->getHeight(), size.second) << line.file;
        // Bitmaps are reference counted; this gives up the reference that new created.
        bitmap->forget();
    }
}

struct EditorBitmap {
    long id;
    int width;
    int height;
};

// GoogleTest finds this by argument-dependent lookup and prints the id instead of the raw bytes.
void PrintTo(const EditorBitmap& b, std::ostream* out) { *out << "bitmap " << b.id; }

class EditorBitmapTest : public ::testing::TestWithParam<EditorBitmap> {};

TEST_P(EditorBitmapTest, HasTheSizeTheEditorLaysOutWithAndValidPremultipliedPixels) {
    const EditorBitmap expected = GetParam();
    CBitmap* bitmap = new CBitmap(expected.id);
    EXPECT_EQ(bitmap->getWidth(), expected.width);
    EXPECT_EQ(bitmap->getHeight(), expected.height);
    int partlyTransparent = 0;
    for (int y = 0; y < bitmap->getHeight(); ++y) {
        for (int x = 0; x < bitmap->getWidth(); ++x) {
            const Pixel p = bitmap->getPixel(x, y);
            const int alpha = pixelAlpha(p);
            // Premultiplied channels are already scaled by alpha, so at alpha 128 none may exceed
            // 128.
            ASSERT_LE(pixelRed(p), alpha);
            ASSERT_LE(pixelGreen(p), alpha);
            ASSERT_LE(pixelBlue(p), alpha);
            partlyTransparent += alpha < 255 ? 1 : 0;
        }
    }
    // The window artwork is opaque; knob and switch are transparent around the rings.
    if (expected.id == editor_layout::kBackgroundBitmapId ||
        expected.id == editor_layout::kAboutBitmapId) {
        EXPECT_EQ(partlyTransparent, 0);
    } else {
        EXPECT_GT(partlyTransparent, 0);
    }
    bitmap->forget();
}

using namespace editor_layout;
// Frames are stacked vertically: the knob's are square, so the frame height serves as width too,
// and the switch has two.
INSTANTIATE_TEST_SUITE_P(
    Ids, EditorBitmapTest,
    ::testing::Values(EditorBitmap{kBackgroundBitmapId, kWindowWidth, kWindowHeight},
                      EditorBitmap{kKnobBitmapId, kKnobFrameHeight, kKnobFrameHeight* kKnobFrames},
                      EditorBitmap{kSwitchBitmapId, kSwitchSize, 2 * kSwitchSize},
                      EditorBitmap{kAboutBitmapId, kWindowWidth, kWindowHeight}));

}  // namespace
