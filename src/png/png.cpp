/*
 * Widens each RGB565 pixel to three 8-bit channels in a scratch buffer, then hands that buffer to
 * libpng's simplified writer; 0 on success, -1 otherwise.
 */
#include "png/png.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"

int png_write_rgb565(const uint16_t* pixels, const char* path) {
    return png_write_rgb565_sized(pixels, PLAT_SCREEN_W, PLAT_SCREEN_H, path);
}

int png_write_rgb565_sized(const uint16_t* pixels, int width, int height, const char* path) {
    // A zero or negative size is refused before any buffer is sized.
    if (width <= 0 || height <= 0) return -1;
    const int count = width * height;
    std::vector<uint8_t> rgb(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        const int p = pixels[i];
        const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        // Replicating the top bits fills the low ones, so the full 5-bit 31 becomes 248|7 = 255.
        rgb[size_t(i) * 3 + 0] = uint8_t((r << 3) | (r >> 2));
        rgb[size_t(i) * 3 + 1] = uint8_t((g << 2) | (g >> 4));
        rgb[size_t(i) * 3 + 2] = uint8_t((b << 3) | (b >> 2));
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng take rows as width*3 bytes.
    const int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? 0 : -1;
}
