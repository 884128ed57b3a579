// Icons: the game's SVG icon rendered as straight-alpha RGBA pictures, for the PNG
// files of the icon theme and for the picture the desktop window shows.
#include <algorithm>
#include <cstdio>

#include "pakbuild.h"
#include "svg_render.h"

// Renders the SVG into a size by size cairo surface, then turns each pixel from cairo's
// premultiplied native-order ARGB into straight-alpha RGBA bytes. Returns -1 when the size is out
// of range or the SVG cannot be opened or rendered.
int render_svg_rgba(const std::string& path, int size, std::vector<uint8_t>* rgba, std::string* error) {
    if (size < 1 || size > 1024) {
        *error = "icon size must be 1 to 1024";
        return -1;
    }
    RsvgHandle* svg = open_svg(path, error);
    if (!svg) return -1;
    const RsvgRectangle viewport = {0, 0, double(size), double(size)};
    cairo_surface_t* surface = render_svg_surface(svg, viewport, size, size, path, error);
    if (!surface) return -1;
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Starting from all zeros means a fully transparent pixel needs no work, and the loop skips it
    // before any division by alpha.
    rgba->assign(size_t(size) * size_t(size) * 4, 0);
    for (int y = 0; y < size; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < size; ++x) {
            const uint32_t argb = row[x];  // premultiplied, native byte order
            const uint32_t a = argb >> 24;
            uint8_t* out = rgba->data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
            if (a == 0) continue;
            for (int c = 0; c < 3; ++c) {
                // Channel c=0 takes bits 16..23 (red), c=1 bits 8..15 (green), c=2 bits 0..7
                // (blue), so the output is in R, G, B order.
                const uint32_t v = (argb >> (16 - 8 * c)) & 255;
                // Un-premultiplies with rounding and clamps at 255; for example v=64, a=128 gives
                // (16320+64)/128 = 128.
                out[c] = uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
            }
            out[3] = uint8_t(a);
        }
    }
    cairo_surface_destroy(surface);
    return 0;
}

// Writes the pixels as a C++ header: a size constant and a decimal byte array, sixteen values to a
// line, each followed by a comma.
int write_icon_header(const std::string& path, int size, const std::vector<uint8_t>& rgba, std::string* error) {
    std::string text = "// Made by pakbuild --icon-header from the game's SVG icon.\n#pragma once\n\n";
    text += "constexpr int GAME_ICON_SIZE = " + std::to_string(size) + ";  // pixels a side\n";
    text += "// RGBA, 4 bytes a pixel, rows top down, straight alpha.\n";
    text += "const unsigned char GAME_ICON_RGBA[] = {";
    for (size_t i = 0; i < rgba.size(); ++i) {
        text += (i % 16 == 0) ? "\n    " : " ";
        text += std::to_string(rgba[i]) + ",";
    }
    text += "\n};\n";
    return write_file(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}
