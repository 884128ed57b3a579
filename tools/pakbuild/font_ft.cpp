// The "font" converter: rasterises codes 32..126 of a TrueType font with
// FreeType into a glyph grid "IMAG" of 16 cells a row (codes 0..127).
// Every glyph is moved to its cell's left edge, since text advances by the
// glyph's extent + 2.
//
// Options: cell=N (cell width and height, default 8), px=N (pixel size),
//          baseline=N (cell row of the baseline), mode=key|shade,
//          color=RRGGBB and shadow=RRGGBB or none (mode key),
//          threshold=F (coverage from which a pixel is inked, 0..1),
//          hinting=mono|light (mono: FreeType's crisp one-bit rendering).
// Mode shade stores intensities for shaded drawing: ink 0 (black) .. 30, 31 the key.
// Source: "fontconfig:NAME" for an installed font by PostScript name, or a file under assets/.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pakbuild.h"

namespace {

constexpr int CELLS_PER_ROW = 16;
constexpr int CELL_ROWS = 8;  // codes 0..127
constexpr int FIRST_CODE = 32, LAST_CODE = 126;
constexpr int SHADE_KEY = 31, SHADE_MAX_INK = 30;

int parse_colour(const std::string& text, uint16_t* out) {
    if (text.size() != 6) return -1;
    char* stop = nullptr;
    long v = std::strtol(text.c_str(), &stop, 16);
    if (*stop) return -1;
    int r = int(v >> 16) & 255, g = int(v >> 8) & 255, b = int(v) & 255;
    uint16_t c = uint16_t((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
    *out = c == IMAGE_KEY ? IMAGE_KEY_STAND_IN : c;
    return 0;
}

// A source "fontconfig:NAME" is the installed font whose PostScript name is NAME, found as
// fc-match finds it; any other source is a file under the assets folder.
int find_font_path(const ConvertJob& job, std::string* path, std::string* error) {
    const std::string prefix = "fontconfig:";
    if (job.source.compare(0, prefix.size(), prefix) != 0) {
        *path = job_source_path(job);
        return 0;
    }
    const std::string name = job.source.substr(prefix.size());
    if (!FcInit()) {
        *error = "fontconfig could not start";
        return -1;
    }
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcPatternDestroy(want);
    FcChar8* file = nullptr;
    FcChar8* found = nullptr;
    // fontconfig always offers its best match, so the name is checked.
    if (got && FcPatternGetString(got, FC_POSTSCRIPT_NAME, 0, &found) == FcResultMatch &&
        name == reinterpret_cast<const char*>(found) && FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch) {
        *path = reinterpret_cast<const char*>(file);
    } else {
        *error = "fontconfig has no font named " + name;
        if (found) *error += std::string(" (its nearest is ") + reinterpret_cast<const char*>(found) + ")";
    }
    if (got) FcPatternDestroy(got);
    return path->empty() ? -1 : 0;
}

int convert_font(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    int cell = 0, px = 0, baseline = 0;
    double threshold = 0;
    if (job_option_int(job, "cell", 8, &cell, error) || job_option_int(job, "px", cell, &px, error) ||
        job_option_int(job, "baseline", cell - 2, &baseline, error) ||
        job_option_double(job, "threshold", 0.5, &threshold, error))
        return -1;
    std::string mode = job_option(job, "mode", "key");
    std::string hinting = job_option(job, "hinting", "light");
    if (cell < 4 || cell > 64 || px < 4 || px > 128 || baseline < 0 || baseline >= cell) {
        *error = "cell, px or baseline out of range";
        return -1;
    }
    if ((mode != "key" && mode != "shade") || (hinting != "mono" && hinting != "light")) {
        *error = "mode must be key or shade, hinting mono or light";
        return -1;
    }
    uint16_t ink = 0xFFFF, shadow = 0;
    bool has_shadow = false;
    if (mode == "key") {
        if (parse_colour(job_option(job, "color", "ffffff"), &ink) != 0) {
            *error = "color must be RRGGBB";
            return -1;
        }
        std::string s = job_option(job, "shadow", "none");
        has_shadow = s != "none";
        if (has_shadow && parse_colour(s, &shadow) != 0) {
            *error = "shadow must be RRGGBB or none";
            return -1;
        }
    }

    std::string path;
    if (find_font_path(job, &path, error) != 0) return -1;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        *error = "FreeType could not start";
        return -1;
    }
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        *error = path + ": not a font FreeType can read";
        FT_Done_FreeType(lib);
        return -1;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));

    const int width = cell * CELLS_PER_ROW, height = cell * CELL_ROWS;
    const uint16_t background = mode == "shade" ? SHADE_KEY : IMAGE_KEY;
    std::vector<uint16_t> pixels(size_t(width) * size_t(height), background);
    for (int code = FIRST_CODE; code <= LAST_CODE; ++code) {
        FT_Int32 flags = FT_LOAD_RENDER | (hinting == "mono" ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
        if (FT_Load_Char(face, FT_ULong(code), flags) != 0) {
            *error = path + ": glyph for code " + std::to_string(code) + " failed";
            FT_Done_Face(face);
            FT_Done_FreeType(lib);
            return -1;
        }
        const FT_Bitmap& bm = face->glyph->bitmap;
        auto coverage = [&](int x, int y) -> double {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                return (bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1 ? 1.0 : 0.0;
            return bm.buffer[y * bm.pitch + x] / 255.0;
        };
        const int cx0 = (code % CELLS_PER_ROW) * cell, cy0 = (code / CELLS_PER_ROW) * cell;
        const int room = cell - (has_shadow ? 1 : 0);
        int top = baseline - face->glyph->bitmap_top;
        // A glyph that would fall wholly below the cell (an underscore in a small cell) moves up into it.
        int first_inked = -1, last_inked = -1;
        for (int y = 0; y < int(bm.rows); ++y)
            for (int x = 0; x < int(bm.width); ++x)
                if (coverage(x, y) >= threshold) {
                    if (first_inked < 0) first_inked = y;
                    last_inked = y;
                }
        if (first_inked >= 0 && top + first_inked >= room) top = room - 1 - last_inked;
        // Leftmost inked column among the rows that fit the cell, so the glyph starts at its left edge.
        int first = int(bm.width);
        for (int y = 0; y < int(bm.rows); ++y)
            for (int x = 0; x < int(bm.width); ++x)
                if (top + y >= 0 && top + y < room && coverage(x, y) >= threshold && x < first) first = x;
        if (first == int(bm.width)) continue;  // blank glyph (space): an empty cell
        for (int y = 0; y < int(bm.rows); ++y) {
            for (int x = first; x < int(bm.width); ++x) {
                double c = coverage(x, y);
                if (c < threshold) continue;
                int gx = x - first, gy = top + y;
                if (gx >= room || gy < 0 || gy >= cell - (has_shadow ? 1 : 0)) continue;  // cut at the cell
                uint16_t v;
                if (mode == "shade") {
                    int s = int(std::lround(32.0 * (1.0 - c)));
                    v = uint16_t(s > SHADE_MAX_INK ? SHADE_MAX_INK : s);
                } else {
                    v = ink;
                }
                pixels[size_t(cy0 + gy) * size_t(width) + size_t(cx0 + gx)] = v;
                if (has_shadow) {
                    uint16_t& below = pixels[size_t(cy0 + gy + 1) * size_t(width) + size_t(cx0 + gx + 1)];
                    if (below == IMAGE_KEY) below = shadow;
                }
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!preview_dir().empty()) {
        std::vector<uint16_t> shown = pixels;
        if (mode == "shade")
            for (uint16_t& p : shown)
                p = p == SHADE_KEY ? IMAGE_KEY : uint16_t((p * 31 / 32) << 11 | (p * 63 / 32) << 5 | (p * 31 / 32));
        write_preview_rgb565(job.name, width, height, shown);
    }
    return encode_image(width, height, pixels, payload, error);
}

}  // namespace

PAKBUILD_CONVERTER("font", "IMAG", convert_font);
