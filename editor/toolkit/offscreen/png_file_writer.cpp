/*
 * Converts premultiplied pixels to straight RGBA bytes and has libpng write them to a file.
 * writePngFile prepares all rows before it opens the file, then writeRows runs the libpng calls.
 * An error there jumps back into writeRows, which returns false, and writePngFile releases the
 * libpng structures and the file either way.
 */
#include "png_file_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// libpng requires that an error handler does not return, so this one jumps to the setjmp in
// writeRows.
void failWrite(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// Back to straight alpha, as PNG stores it.
std::vector<unsigned char> straightRows(const Pixel* pixels, int width, int height, int stride) {
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixels[static_cast<size_t>(y) * stride + x];
            const unsigned alpha = pixelAlpha(p);
            unsigned char* out = rows.data() + (static_cast<size_t>(y) * width + x) * 4;
            // Adding half of alpha rounds to nearest: c 64 at alpha 128 gives 16384 / 128 = 128.
            // Alpha 0 would divide by zero and yields 0; a colour above its alpha is capped at
            // 255.
            auto unscale = [alpha](unsigned c) {
                return static_cast<unsigned char>(
                    alpha == 0 ? 0 : std::min(255u, (c * 255 + alpha / 2) / alpha));
            };
            out[0] = unscale(pixelRed(p));
            out[1] = unscale(pixelGreen(p));
            out[2] = unscale(pixelBlue(p));
            out[3] = static_cast<unsigned char>(alpha);
        }
    }
    return rows;
}

bool writeRows(png_structp png, png_infop info, std::FILE* file, int width, int height,
               std::vector<png_bytep>& rowPointers) {
    // The vectors belong to the caller, so a jump back to here skips no destructor.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePngFile(const std::string& path, const Pixel* pixels, int width, int height, int stride) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    std::vector<unsigned char> rows = straightRows(pixels, width, height, stride);
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // These rows are packed at width * 4 bytes, whatever the stride of the source was.
        rowPointers[static_cast<size_t>(y)] = rows.data() + static_cast<size_t>(y) * width * 4;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failWrite, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && writeRows(png, info, file, width, height, rowPointers);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes and can fail, so its result counts towards success.
    const bool closed = std::fclose(file) == 0;
    return ok && closed;
}
