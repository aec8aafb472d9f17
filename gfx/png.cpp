/*
 * Converts between the kit's one-byte colour numbers and indexed PNG files through libpng. Both
 * directions prepare their buffers and row pointers first, then set the error return point, then
 * make the libpng calls that do the work. A libpng error jumps back to that point, where the
 * libpng structures are freed and false is returned.
 */
#include "gfx/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace gfx {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool WritePng(const std::string& path, const Pixels& pixels, const Palette& palette) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Stays null when the first allocation failed, so one check covers both.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Two pixels per byte, the first in the high nibble.
    std::vector<png_byte> packed(size_t(kWidth / 2) * kHeight);
    // Colours 4 and 15 side by side become the byte 0x4F; a row of 640 pixels takes 320 bytes.
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = png_byte((pixels[2 * i] & 0x0F) << 4 | (pixels[2 * i + 1] & 0x0F));
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[y] = &packed[size_t(y) * (kWidth / 2)];
    png_color colours[kColors];
    for (int i = 0; i < kColors; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};

    // Errors in the calls below come back here by longjmp, which runs no destructors. The vectors
    // are therefore built before this point, and they and the file are released by the normal
    // return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, kWidth, kHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, kColors);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing brings out write errors that were still hidden in the stdio buffer.
    return std::fflush(file.get()) == 0;
}

bool ReadPng(const std::string& path, Pixels& pixels) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    std::vector<png_byte> unpacked(size_t(kWidth) * kHeight);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[y] = &unpacked[size_t(y) * kWidth];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    bool fits = png_get_image_width(png, info) == kWidth && png_get_image_height(png, info) == kHeight &&
                png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) <= 8 &&
                png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    if (!fits) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Depths below 8 bits are widened to one byte per pixel, which the 640-byte rows need; it must
    // be requested before png_read_update_info.
    png_set_packing(png);  // one colour number per byte
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // The caller's picture is touched only after the whole file was read, so a failure leaves it
    // as it was.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = unpacked[i];
    return true;
}

}  // namespace gfx
