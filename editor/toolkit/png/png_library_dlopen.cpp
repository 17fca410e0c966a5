// The libpng functions the decoder calls, each looking up libpng's own on
// first use: the library is loaded when the editor first draws an image, not
// with the plug-in, so that a host which loads the plug-in only to play it
// (or to scan it) pays nothing for it. Where libpng cannot be loaded, no read
// structure is made and no image decodes.
//
// Threads: the decoder's; the lookups are made once, under the static
// initialisation's own lock.
//
// A new libpng call of the decoder needs its line here: the toolkit links no
// PNG library for its reading, and loading the plug-in would fail on the
// missing symbol.
#include <dlfcn.h>
#include <png.h>

#include <cstdlib>

namespace {

void* pngLibrary() {
    static void* const library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function>
Function pngFunction(const char* name) {
    void* const library = pngLibrary();
    return library == nullptr ? nullptr : reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

// Calls libpng's function `name` with `args`, or answers `fallback` when the
// library is missing (no call but png_sig_cmp's and png_create_read_struct's
// comes before a read structure).
#define TONEBIRD_PNG_FORWARD(name, fallback, args)                                   \
    static const auto real = pngFunction<decltype(&name)>(#name);                    \
    return real != nullptr ? real args : fallback
#define TONEBIRD_PNG_FORWARD_VOID(name, args)                                        \
    static const auto real = pngFunction<decltype(&name)>(#name);                    \
    if (real != nullptr) real args

extern "C" {

int png_sig_cmp(png_const_bytep signature, size_t start, size_t count) {
    TONEBIRD_PNG_FORWARD(png_sig_cmp, -1, (signature, start, count));
}
png_structp png_create_read_struct(png_const_charp version, png_voidp errorPointer,
                                   png_error_ptr errorFunction, png_error_ptr warningFunction) {
    TONEBIRD_PNG_FORWARD(png_create_read_struct, nullptr,
                         (version, errorPointer, errorFunction, warningFunction));
}
png_infop png_create_info_struct(png_const_structrp png) {
    TONEBIRD_PNG_FORWARD(png_create_info_struct, nullptr, (png));
}
void png_destroy_read_struct(png_structpp png, png_infopp info, png_infopp endInfo) {
    TONEBIRD_PNG_FORWARD_VOID(png_destroy_read_struct, (png, info, endInfo));
}
jmp_buf* png_set_longjmp_fn(png_structrp png, png_longjmp_ptr longjmpFunction, size_t size) {
    TONEBIRD_PNG_FORWARD(png_set_longjmp_fn, nullptr, (png, longjmpFunction, size));
}
void png_error(png_const_structrp png, png_const_charp message) {
    static const auto real = pngFunction<decltype(&png_error)>("png_error");
    if (real != nullptr) real(png, message);
    std::abort();  // a read structure exists only where libpng was loaded
}
void png_longjmp(png_const_structrp png, int value) {
    static const auto real = pngFunction<decltype(&png_longjmp)>("png_longjmp");
    if (real != nullptr) real(png, value);
    std::abort();
}
void png_set_read_fn(png_structrp png, png_voidp io, png_rw_ptr readFunction) {
    TONEBIRD_PNG_FORWARD_VOID(png_set_read_fn, (png, io, readFunction));
}
png_voidp png_get_io_ptr(png_const_structrp png) {
    TONEBIRD_PNG_FORWARD(png_get_io_ptr, nullptr, (png));
}
void png_set_user_limits(png_structrp png, png_uint_32 width, png_uint_32 height) {
    TONEBIRD_PNG_FORWARD_VOID(png_set_user_limits, (png, width, height));
}
void png_read_info(png_structrp png, png_inforp info) {
    TONEBIRD_PNG_FORWARD_VOID(png_read_info, (png, info));
}
png_uint_32 png_get_image_width(png_const_structrp png, png_const_inforp info) {
    TONEBIRD_PNG_FORWARD(png_get_image_width, 0, (png, info));
}
png_uint_32 png_get_image_height(png_const_structrp png, png_const_inforp info) {
    TONEBIRD_PNG_FORWARD(png_get_image_height, 0, (png, info));
}
void png_set_expand(png_structrp png) { TONEBIRD_PNG_FORWARD_VOID(png_set_expand, (png)); }
void png_set_strip_16(png_structrp png) { TONEBIRD_PNG_FORWARD_VOID(png_set_strip_16, (png)); }
void png_set_gray_to_rgb(png_structrp png) { TONEBIRD_PNG_FORWARD_VOID(png_set_gray_to_rgb, (png)); }
void png_set_add_alpha(png_structrp png, png_uint_32 filler, int flags) {
    TONEBIRD_PNG_FORWARD_VOID(png_set_add_alpha, (png, filler, flags));
}
int png_set_interlace_handling(png_structrp png) {
    TONEBIRD_PNG_FORWARD(png_set_interlace_handling, 1, (png));
}
void png_read_update_info(png_structrp png, png_inforp info) {
    TONEBIRD_PNG_FORWARD_VOID(png_read_update_info, (png, info));
}
size_t png_get_rowbytes(png_const_structrp png, png_const_inforp info) {
    TONEBIRD_PNG_FORWARD(png_get_rowbytes, 0, (png, info));
}
void png_read_image(png_structrp png, png_bytepp rows) {
    TONEBIRD_PNG_FORWARD_VOID(png_read_image, (png, rows));
}
void png_read_end(png_structrp png, png_inforp info) {
    TONEBIRD_PNG_FORWARD_VOID(png_read_end, (png, info));
}

}  // extern "C"
