// The "svg" converter: renders an SVG picture with librsvg and cairo and turns
// it into an RGB565 "IMAG" with the colour key for transparent pixels.
//
// Options: size=WxH (render size; default the picture's own size),
//          region=X,Y,W,H (render only that rectangle of the picture, in its units),
//          dither=ordered|none (default ordered: 4x4 Bayer, so gradients do not band).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "pakbuild.h"
#include "svg_render.h"

namespace {

// Premultiplied alpha 128..255 keeps the pixel and 0..127 writes IMAGE_KEY, so a half-covered
// antialiased edge becomes either opaque or fully transparent.
constexpr int ALPHA_OPAQUE_FROM = 128;  // alpha below one half becomes the colour key

// 4x4 Bayer thresholds, 0..15.
const int BAYER4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// An 8-bit channel reduced to `levels` - 1 steps; t in [0, 1) is the dither threshold.
int quantise(int v, int levels, double t) {
    // Scales v onto 0..levels-1 and adds the threshold before flooring: v=128 with levels=32 gives
    // 15.56, which floors to 16 with t=0.5 and to 15 with the Bayer cell-0 threshold 0.03125. The
    // clamp keeps any input inside 0..levels-1.
    double x = v * double(levels - 1) / 255.0 + t;
    int q = int(std::floor(x));
    return q < 0 ? 0 : (q > levels - 1 ? levels - 1 : q);
}

// Reads count decimal numbers from 0 to 8192 split by sep, the last one taking the rest of the
// text: "10,20,32,32" gives 10, 20, 32, 32. A missing separator, an empty or non-numeric part, or
// a value out of range gives -1.
int parse_ints(const std::string& text, char sep, int* out, int count) {
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        size_t end = text.find(i + 1 < count ? sep : '\0', pos);
        if (i + 1 < count && end == std::string::npos) return -1;
        std::string part = text.substr(pos, i + 1 < count ? end - pos : std::string::npos);
        char* stop = nullptr;
        long v = std::strtol(part.c_str(), &stop, 10);
        if (part.empty() || *stop || v < 0 || v > 8192) return -1;
        out[i] = int(v);
        pos = end + 1;
    }
    return 0;
}

// "path: message", or "path:LINE: message" when librsvg names the line of the fault.
std::string svg_error(const std::string& path, const char* message) {
    std::string m = message ? message : "cannot read SVG";
    size_t at = m.find("on line ");
    if (at != std::string::npos) {
        int line = std::atoi(m.c_str() + at + 8);
        if (line > 0) return path + ":" + std::to_string(line) + ": " + m;
    }
    return path + ": " + m;
}

int convert_svg(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    std::string path = job_source_path(job);
    std::string dither = job_option(job, "dither", "ordered");
    if (dither != "ordered" && dither != "none") {
        *error = "dither must be ordered or none";
        return -1;
    }
    // From here on, each failure path must release svg. render_svg_surface releases svg itself, so
    // no unref follows that call.
    RsvgHandle* svg = open_svg(path, error);
    if (!svg) return -1;
    double doc_w = 0, doc_h = 0;
    // Fails when the <svg> size cannot be turned into pixels. The rounded size is the default
    // output size.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &doc_w, &doc_h) || doc_w <= 0 || doc_h <= 0) {
        *error = path + ": the <svg> element needs a width and a height in pixels";
        g_object_unref(svg);
        return -1;
    }
    int width = int(std::lround(doc_w)), height = int(std::lround(doc_h));
    RsvgRectangle viewport = {0, 0, doc_w, doc_h};
    auto region = job.options.find("region");
    auto size = job.options.find("size");
    if (region != job.options.end()) {
        int r[4];
        if (parse_ints(region->second, ',', r, 4) != 0 || r[2] == 0 || r[3] == 0) {
            *error = "region must be X,Y,W,H";
            g_object_unref(svg);
            return -1;
        }
        // Shifting the viewport by -X,-Y at the picture's own size renders at 1:1 and puts point
        // (X,Y) at the surface's top left, so the W x H surface keeps just that rectangle:
        // region=10,20,32,32 shows picture units 10..42 by 20..52.
        viewport = {-double(r[0]), -double(r[1]), doc_w, doc_h};
        width = r[2];
        height = r[3];
    } else if (size != job.options.end()) {
        int s[2];
        if (parse_ints(size->second, 'x', s, 2) != 0 || s[0] == 0 || s[1] == 0) {
            *error = "size must be WxH";
            g_object_unref(svg);
            return -1;
        }
        width = s[0];
        height = s[1];
        viewport = {0, 0, double(width), double(height)};
    }

    cairo_surface_t* surface = render_svg_surface(svg, viewport, width, height, path, error);
    if (!surface) return -1;
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint16_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart, which can exceed width*4, so each row is addressed from
        // data.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            uint32_t argb = row[x];  // premultiplied, native byte order
            int a = int(argb >> 24);
            uint16_t out = IMAGE_KEY;
            if (a >= ALPHA_OPAQUE_FROM) {
                int r = int((argb >> 16) & 255), g = int((argb >> 8) & 255), b = int(argb & 255);
                if (a < 255) {
                    // Undoes premultiplication with rounding: a=128 and a stored red of 64 give
                    // (16320+64)/128 = 128. The min caps the result at 255.
                    r = std::min(255, (r * 255 + a / 2) / a);
                    g = std::min(255, (g * 255 + a / 2) / a);
                    b = std::min(255, (b * 255 + a / 2) / a);
                }
                // Without dither the threshold is 0.5, which rounds to the nearest level. Ordered
                // dither varies the threshold over a repeating 4x4 tile.
                double t = dither == "ordered" ? (BAYER4[y & 3][x & 3] + 0.5) / 16.0 : 0.5;
                out = uint16_t(quantise(r, 32, t) << 11 | quantise(g, 64, t) << 5 | quantise(b, 32, t));
                // An opaque pixel that lands exactly on the key (red 0, green 0, blue 31) moves
                // one blue step so it does not turn transparent.
                if (out == IMAGE_KEY) out = IMAGE_KEY_STAND_IN;
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = out;
        }
    }
    cairo_surface_destroy(surface);
    write_preview_rgb565(job.name, width, height, pixels);
    return encode_image(width, height, pixels, payload, error);
}

}  // namespace

RsvgHandle* open_svg(const std::string& path, std::string* error) {
    GError* gerr = nullptr;
    RsvgHandle* svg = rsvg_handle_new_from_file(path.c_str(), &gerr);
    // The GError message is copied into *error before the GError is freed.
    if (!svg) {
        *error = svg_error(path, gerr ? gerr->message : nullptr);
        if (gerr) g_error_free(gerr);
    }
    return svg;
}

cairo_surface_t* render_svg_surface(RsvgHandle* svg, const RsvgRectangle& viewport, int width, int height,
                                    const std::string& path, std::string* error) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    GError* gerr = nullptr;
    const bool ok = rsvg_handle_render_document(svg, cr, &viewport, &gerr);
    // The context is destroyed and svg released on both outcomes, so callers must not use or unref
    // svg after this call.
    cairo_destroy(cr);
    g_object_unref(svg);
    if (!ok) {
        *error = svg_error(path, gerr ? gerr->message : "render failed");
        if (gerr) g_error_free(gerr);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Flushes pending drawing so the caller can read the pixels through
    // cairo_image_surface_get_data.
    cairo_surface_flush(surface);
    return surface;
}

PAKBUILD_CONVERTER("svg", "IMAG", convert_svg);
