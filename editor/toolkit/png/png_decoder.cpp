/*
 * Reads PNG data from memory in two ways. decodePng runs the whole image through libpng, by way of
 * decodeInto, and turns the straight RGBA result into premultiplied pixels. readPngSize takes the
 * size from the header and walks the chunk lengths without libpng, so it decompresses nothing and
 * checks no CRC. Both refuse a side longer than kLargestSide.
 */
#include "png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace {

// Counts every decodePng call, failed ones included; readPngSize leaves it alone.
long decodeCount = 0;  // GUI thread only, as every decode

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kChunkFrame = 12;  // length, type and CRC around the data
constexpr std::size_t kHeaderLength = 13;
// No larger image than the editor could ever show (guards the allocation).
constexpr std::uint32_t kLargestSide = 16384;

std::uint32_t bigEndian32(const unsigned char* p) {
    // Each byte is widened before the shift, so a high top byte cannot reach a sign bit. Bytes 0,
    // 0, 1, 0 give 256.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

struct MemoryReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // position never passes size, so the subtraction cannot wrap. png_error does not return, so
    // the copy below runs only when enough bytes remain.
    if (count > reader->size - reader->position) {
        png_error(png, "truncated image");
    }
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
}

// The library writes no log: libpng's messages are dropped, and an error goes
// back to decodeInto's setjmp.
void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void silentWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; everything it allocated is released by
// png_destroy_read_struct, and the C++ objects here are not touched in between.
bool decodeInto(png_structp png, png_infop info, MemoryReader& reader, DecodedImage& image,
                std::vector<png_bytep>& rows, std::vector<unsigned char>& straight) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);

    // Every colour type and depth becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Only images without alpha get the opaque filler; existing alpha is kept.
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the transformations above, so that the row size asked for below describes the
    // converted rows.
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The buffer is laid out for 4 bytes per pixel, so a row 10 pixels wide must report 40 bytes;
    // longer rows would overrun it.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        return false;
    }
    straight.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = straight.data() + static_cast<std::size_t>(y) * width * 4;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    // Set only after the whole image was read, since an error jumps out before this.
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

}  // namespace

bool decodePng(const unsigned char* data, std::size_t size, DecodedImage& image) {
    image = DecodedImage();
    ++decodeCount;
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Set before the header is read, so an oversized image fails there and no buffer is sized from
    // it.
    png_set_user_limits(png, kLargestSide, kLargestSide);

    MemoryReader reader{data, size, 0};
    std::vector<png_bytep> rows;
    std::vector<unsigned char> straight;
    const bool ok = decodeInto(png, info, reader, image, rows, straight);
    // The decoded bytes live in straight, not in libpng's structures, so they outlast this call.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        image = DecodedImage();
        return false;
    }

    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const unsigned char* p = straight.data() + i * 4;
        const std::uint8_t alpha = p[3];
        image.pixels[i] = makePixel(premultiply(p[0], alpha), premultiply(p[1], alpha),
                                    premultiply(p[2], alpha), alpha);
    }
    return true;
}

bool readPngSize(const unsigned char* data, std::size_t size, int& width, int& height) {
    width = 0;
    height = 0;
    // At least 8 + 12 + 13 = 33 bytes, which covers all the header fields read below.
    if (data == nullptr || size < sizeof kSignature + kChunkFrame + kHeaderLength ||
        std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        return false;
    }
    const unsigned char* header = data + sizeof kSignature;
    if (bigEndian32(header) != kHeaderLength || std::memcmp(header + 4, "IHDR", 4) != 0) {
        return false;
    }
    // Length and type fill the chunk's first 8 bytes; width and height follow.
    const std::uint32_t w = bigEndian32(header + 8);
    const std::uint32_t h = bigEndian32(header + 12);
    if (w == 0 || h == 0 || w > kLargestSide || h > kLargestSide) return false;
    // Every chunk whole, up to the end chunk: a cut-off file shows here.
    std::size_t at = sizeof kSignature;
    for (;;) {
        if (size - at < kChunkFrame) return false;
        const std::uint32_t length = bigEndian32(data + at);
        // Compared by subtraction because adding a huge length to at could wrap. A header chunk of
        // length 13 moves at from 8 to 33, and each pass advances at least 12, so the loop ends.
        if (length > size - at - kChunkFrame) return false;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += kChunkFrame + length;
        if (end) break;
    }
    // Filled in only after the walk succeeds; on failure both stay 0.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

long pngDecodeCount() { return decodeCount; }
