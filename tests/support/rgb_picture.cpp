/*
 * Reads a PNG file or grabs a window's contents into the same packed RGB layout, three bytes per
 * pixel with rows top down and no padding, so tests can compare the two directly. PNG decoding
 * goes through libpng's simplified API. The window grab asks the server for an image and converts
 * it pixel by pixel, using the channel masks the image reports. X errors during the grab set a
 * flag shared by the whole process, so captures must not overlap.
 */
#include "rgb_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstring>

namespace tbtest {

namespace {

bool trappedError = false;

// Stands in for Xlib's default handler, which would end the process on a refused request. Xlib
// ignores the return value.
int trapError(Display*, XErrorEvent*) {
    trappedError = true;
    return 0;
}

// Counts the zero bits below a channel mask: 0xFF0000 gives 16, 0xFF gives 0. The test for zero
// keeps an empty mask from looping forever.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

bool readPngFile(const std::string& path, RgbPicture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const png_color black{0, 0, 0};
    const bool read = png_image_finish_read(&image, &black, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

bool captureWindow(_XDisplay* display, unsigned long window, int width, int height,
                   RgbPicture& picture) {
    // Flushes out errors of earlier requests while the old handler is still in place, so they are
    // not blamed on this capture.
    XSync(display, False);
    trappedError = false;
    XErrorHandler previous = XSetErrorHandler(trapError);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr || trappedError) {
        if (image != nullptr) {
            XDestroyImage(image);
        }
        return false;
    }
    // A 24-bit TrueColor screen: 8 bits per channel.
    const int red = shiftOf(image->red_mask);
    const int green = shiftOf(image->green_mask);
    const int blue = shiftOf(image->blue_mask);
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    std::uint8_t* out = picture.rgb.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            *out++ = static_cast<std::uint8_t>(pixel >> red);
            *out++ = static_cast<std::uint8_t>(pixel >> green);
            *out++ = static_cast<std::uint8_t>(pixel >> blue);
        }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace tbtest
