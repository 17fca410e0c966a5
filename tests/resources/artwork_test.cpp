// The editor's bitmaps as committed in resources/: the sizes and pixel formats
// the editor's loader and controls rely on, the plain areas the envelope
// controls paint over, and the frames of the knob film strip and the switch.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "editor_layout.h"

namespace {

// The facts the editor builds its window from: ids, sizes, frames, places.
using editor_layout::kWindowHeight;
using editor_layout::kWindowWidth;
constexpr int kBackgroundId = editor_layout::kBackgroundBitmapId;
constexpr int kKnobId = editor_layout::kKnobBitmapId;
constexpr int kSwitchId = editor_layout::kSwitchBitmapId;
constexpr int kAboutId = editor_layout::kAboutBitmapId;
constexpr int kKnobSize = editor_layout::kKnobFrameHeight;
constexpr int kKnobFrames = editor_layout::kKnobFrames;
constexpr double kKnobSweepDegrees = editor_layout::kKnobSweepDegrees;
constexpr int kSwitchSize = editor_layout::kSwitchSize;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kGround{editor_layout::kGroundColor.red, editor_layout::kGroundColor.green,
                      editor_layout::kGroundColor.blue};

// A decoded image: the pixel format stored in the file, and the pixels as
// straight (not premultiplied) 8-bit RGBA.
struct Image {
    int width = 0;
    int height = 0;
    png_uint_32 fileFormat = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    int alpha(int x, int y) const { return at(x, y)[3]; }
};

// File names by resource id, as the resource script lists them.
std::map<int, std::string> resourceFiles() {
    std::map<int, std::string> files;
    std::ifstream script(std::string(TONEBIRD_RESOURCE_DIR) + "/tonebird.rc");
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream fields(line);
        int id = 0;
        std::string type, quoted;
        if (fields >> id >> type >> quoted && type == "PNG" && quoted.size() > 2 &&
            quoted.front() == '"' && quoted.back() == '"') {
            files[id] = quoted.substr(1, quoted.size() - 2);
        }
    }
    return files;
}

// Decodes the bitmap with the given resource id; adds a failure and returns an
// empty image if the script does not name it or libpng cannot read it.
Image loadBitmap(int id) {
    Image out;
    const auto files = resourceFiles();
    const auto found = files.find(id);
    if (found == files.end()) {
        ADD_FAILURE() << "resource script names no PNG with id " << id;
        return out;
    }
    const std::string path = std::string(TONEBIRD_RESOURCE_DIR) + "/" + found->second;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return out;
    }
    out.fileFormat = image.format;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        png_image_free(&image);
        return out;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(pixels);
    return out;
}

struct BitmapFormat {
    int id;
    int width;
    int height;
    png_uint_32 fileFormat;
};

void PrintTo(const BitmapFormat& format, std::ostream* os) { *os << "bitmap" << format.id; }

class BitmapFormatTest : public ::testing::TestWithParam<BitmapFormat> {};

TEST_P(BitmapFormatTest, HasTheSizeAndPixelFormatTheEditorExpects) {
    const BitmapFormat expected = GetParam();
    const Image image = loadBitmap(expected.id);
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    // 8-bit colour without palette; alpha only where the editor blends the bitmap.
    EXPECT_EQ(image.fileFormat, expected.fileFormat);
}

INSTANTIATE_TEST_SUITE_P(
    EditorBitmaps, BitmapFormatTest,
    ::testing::Values(BitmapFormat{kBackgroundId, kWindowWidth, kWindowHeight, PNG_FORMAT_RGB},
                      BitmapFormat{kKnobId, kKnobSize, kKnobSize* kKnobFrames, PNG_FORMAT_RGBA},
                      BitmapFormat{kSwitchId, kSwitchSize, 2 * kSwitchSize, PNG_FORMAT_RGBA},
                      BitmapFormat{kAboutId, kWindowWidth, kWindowHeight, PNG_FORMAT_RGB}),
    [](const auto& info) { return "Bitmap" + std::to_string(info.param.id); });

struct Box {
    const char* what;
    int left, top, right, bottom;  // right and bottom exclusive
};

Box boxOf(const char* what, const CRect& r) { return {what, r.left, r.top, r.right, r.bottom}; }

bool isGround(const uint8_t* p) {
    return p[0] == kGround.r && p[1] == kGround.g && p[2] == kGround.b;
}

TEST(BackgroundArtwork, EnvelopeAreasArePlainGround) {
    // The envelope controls repaint these areas from the background and draw
    // their lines over them; anything drawn here would show under the lines.
    const Image image = loadBitmap(kBackgroundId);
    ASSERT_EQ(image.width, kWindowWidth);
    for (const Box& area : {boxOf("amplitude envelope", editor_layout::kAmpEnvelopeRect),
                            boxOf("pitch envelope", editor_layout::kPitchEnvelopeRect)}) {
        int other = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) other += isGround(image.at(x, y)) ? 0 : 1;
        EXPECT_EQ(other, 0) << area.what;
    }
}

// True if the box holds white lettering: pixels at least 60 % of the way from
// the ground to white (anti-aliased strokes rarely cover a pixel fully).
bool hasWhiteInk(const Image& image, const Box& box) {
    constexpr double kCoverage = 0.6;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const uint8_t* p = image.at(x, y);
            if (p[0] >= kGround.r + kCoverage * (255 - kGround.r) &&
                p[1] >= kGround.g + kCoverage * (255 - kGround.g) &&
                p[2] >= kGround.b + kCoverage * (255 - kGround.b))
                return true;
        }
    return false;
}

TEST(BackgroundArtwork, CaptionsSitWhereTheControlsAre) {
    const Image image = loadBitmap(kBackgroundId);
    ASSERT_EQ(image.width, kWindowWidth);
    // Each octave label on the row of its switch: from 4 rows above the
    // switch's middle row to 4 below.
    auto octaveLabel = [](const char* what, int position) {
        const int middle = editor_layout::centreOf(editor_layout::octaveSwitchRect(position)).y;
        return Box{what, 41, middle - 4, 53, middle + 5};
    };
    const Box captions[] = {
        {"title", 8, 6, 128, 23},
        {"maker line (about screen click area)", 8, 28, 60, 35},
        octaveLabel("octave +2", 0),
        octaveLabel("octave +1", 1),
        octaveLabel("octave 0", 2),
        octaveLabel("octave -1", 3),
        octaveLabel("octave -2", 4),
        {"octave caption", 13, 123, 63, 131},
        {"amplitude length caption", 86, 112, 134, 122},
        {"pitch length caption", 25, 222, 73, 232},
        {"pitch depth caption", 87, 222, 135, 232},
    };
    for (const Box& box : captions) EXPECT_TRUE(hasWhiteInk(image, box)) << box.what;
}

TEST(BackgroundArtwork, MakerLineStaysInsideTheAboutClickArea) {
    // Ink between the title and the panels belongs to the maker line, which
    // must not spill outside the about screen's click area.
    const Image image = loadBitmap(kBackgroundId);
    ASSERT_EQ(image.width, kWindowWidth);
    const CRect area = editor_layout::kAboutClickRect;
    for (int y = 24; y < 40; ++y)
        for (int x = 0; x < 73; ++x) {
            const bool inArea =
                x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            if (!inArea) {
                EXPECT_TRUE(isGround(image.at(x, y))) << x << ", " << y;
            }
        }
}

// The knob film strip: frame k shows the pointer at -150 + 300 k / 78 degrees,
// measured clockwise from straight up.
double expectedKnobAngle(int frame) {
    return -kKnobSweepDegrees / 2 + kKnobSweepDegrees * frame / (kKnobFrames - 1);
}

// Distance of pixel (x, y) of a square frame from the frame's centre.
double radiusInFrame(int x, int yInFrame, int size) {
    return std::hypot(x + 0.5 - size / 2.0, yInFrame + 0.5 - size / 2.0);
}

// The ring is drawn well outside this band, so alpha inside it is the pointer.
constexpr double kPointerBandInner = 3.0;
constexpr double kPointerBandOuter = 12.0;
// Nothing of the knob lies beyond this radius.
constexpr double kKnobClearRadius = 18.0;

struct PointerReading {
    double degrees;  // clockwise from straight up
    double weight;   // summed alpha in the pointer band
};

PointerReading readPointer(const Image& strip, int frame) {
    double sumX = 0, sumY = 0, weight = 0;
    const int top = frame * kKnobSize;
    for (int y = 0; y < kKnobSize; ++y)
        for (int x = 0; x < kKnobSize; ++x) {
            const double r = radiusInFrame(x, y, kKnobSize);
            if (r < kPointerBandInner || r > kPointerBandOuter) continue;
            const double a = strip.alpha(x, top + y);
            sumX += a * (x + 0.5 - kKnobSize / 2.0);
            sumY += a * (y + 0.5 - kKnobSize / 2.0);
            weight += a;
        }
    // y grows downward: "up" is -y, and clockwise turns up toward +x.
    const double degrees = std::atan2(sumX, -sumY) * 180.0 / M_PI;
    return {degrees, weight};
}

class KnobStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        strip = loadBitmap(kKnobId);
        ASSERT_EQ(strip.height, kKnobSize * kKnobFrames);
    }
    Image strip;
};

TEST_F(KnobStripTest, PointerTurnsFromLowerLeftThroughTopToLowerRight) {
    struct Case {
        int frame;
        double degrees;
    };
    for (const Case& c : {Case{0, -150.0}, Case{39, 0.0}, Case{78, 150.0}}) {
        const PointerReading pointer = readPointer(strip, c.frame);
        EXPECT_GT(pointer.weight, 255.0 * 10) << "no pointer in frame " << c.frame;
        EXPECT_NEAR(pointer.degrees, c.degrees, 2.0) << "frame " << c.frame;
    }
}

TEST_F(KnobStripTest, EveryFrameAdvancesThePointerEvenly) {
    for (int frame = 0; frame < kKnobFrames; ++frame) {
        const PointerReading pointer = readPointer(strip, frame);
        EXPECT_GT(pointer.weight, 255.0 * 10) << "no pointer in frame " << frame;
        EXPECT_NEAR(pointer.degrees, expectedKnobAngle(frame), 2.0) << "frame " << frame;
    }
}

TEST_F(KnobStripTest, EveryFrameHasTheRingAndIsClearAroundIt) {
    for (int frame = 0; frame < kKnobFrames; ++frame) {
        const int top = frame * kKnobSize;
        int outside = 0;
        for (int y = 0; y < kKnobSize; ++y)
            for (int x = 0; x < kKnobSize; ++x)
                if (radiusInFrame(x, y, kKnobSize) > kKnobClearRadius && strip.alpha(x, top + y))
                    ++outside;
        EXPECT_EQ(outside, 0) << "frame " << frame;
        // The ring: opaque at twelve points around its middle line (radius 15.5).
        for (int step = 0; step < 12; ++step) {
            const double a = step * M_PI / 6;
            const int x = static_cast<int>(std::floor(kKnobSize / 2.0 + 15.5 * std::sin(a)));
            const int y = static_cast<int>(std::floor(kKnobSize / 2.0 - 15.5 * std::cos(a)));
            EXPECT_GT(strip.alpha(x, top + y), 96) << "frame " << frame << " step " << step;
        }
    }
}

// Per-pixel alpha must be straight: a white drawing stays white at every
// coverage; premultiplied data would show as grey at the anti-aliased edges.
void expectWhiteWhereverVisible(const Image& image) {
    int wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            if (p[3] != 0 && (p[0] != 255 || p[1] != 255 || p[2] != 255)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(KnobStripTest, VisiblePixelsAreWhiteWithStraightAlpha) { expectWhiteWhereverVisible(strip); }

class SwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        bitmap = loadBitmap(kSwitchId);
        ASSERT_EQ(bitmap.height, 2 * kSwitchSize);
    }
    int alpha(int frame, int x, int y) const { return bitmap.alpha(x, frame * kSwitchSize + y); }
    Image bitmap;
};

constexpr int kOffFrame = 0;
constexpr int kOnFrame = 1;

TEST_F(SwitchTest, OnlyTheLowerFrameHasTheDot) {
    const int c = kSwitchSize / 2;
    for (int y = c - 1; y <= c; ++y)
        for (int x = c - 1; x <= c; ++x) {
            EXPECT_EQ(alpha(kOffFrame, x, y), 0) << x << ", " << y;
            EXPECT_EQ(alpha(kOnFrame, x, y), 255) << x << ", " << y;
        }
}

TEST_F(SwitchTest, BothFramesShareTheRingAndAreClearAroundIt) {
    for (int y = 0; y < kSwitchSize; ++y)
        for (int x = 0; x < kSwitchSize; ++x) {
            const double r = radiusInFrame(x, y, kSwitchSize);
            if (r > 6.5) {
                EXPECT_EQ(alpha(kOffFrame, x, y), 0) << x << ", " << y;
                EXPECT_EQ(alpha(kOnFrame, x, y), 0) << x << ", " << y;
            } else if (r > 4.0) {
                EXPECT_EQ(alpha(kOffFrame, x, y), alpha(kOnFrame, x, y)) << x << ", " << y;
            }
        }
    // The ring itself: opaque where its middle line crosses the frame's axes.
    const int c = kSwitchSize / 2;
    for (int frame : {kOffFrame, kOnFrame}) {
        EXPECT_GT(alpha(frame, c, c - 5 - 1) + alpha(frame, c, c - 5), 192) << frame;
        EXPECT_GT(alpha(frame, c + 4, c) + alpha(frame, c + 5, c), 192) << frame;
    }
}

TEST_F(SwitchTest, VisiblePixelsAreWhiteWithStraightAlpha) { expectWhiteWhereverVisible(bitmap); }

}  // namespace
