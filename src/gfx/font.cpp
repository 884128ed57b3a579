// Bitmap fonts: a grid of equal cells in an "IMAG" image, one per character
// code, laid out proportionally by how far each glyph's opaque pixels reach.
//
// Text is formatted into one shared 1024-byte buffer; longer text is cut.
// Codes of 128 and above draw nothing and advance like an empty cell. The pen
// saturates at INT_MAX instead of wrapping round to the left. A font
// whose texture is missing, or whose cell layout is unusable, draws and
// measures nothing.
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "gfx/gfx.h"
#include "pack/pack.h"

namespace {

constexpr FourCC TAG_IMAG = fourcc("IMAG");
constexpr int TEXT_BUFFER_SIZE = 1024;  // formatted text, NUL included
constexpr int GLYPH_GAP = 2;            // pen advance beyond a glyph's last opaque column
constexpr int DEST_STRIDE = 240;        // text always goes to the back buffer
constexpr int MAX_CELL = 4096;          // larger cells or rows could not address an image

struct Font {
    PackResource* res;  // the glyph image; null while no font is current
    int cell_w;         // cell width in pixels
    int cell_h;         // cell height in pixels
    int cells_per_row;  // cells in one image row
    int mode;           // lum_blit mode of every glyph
};

Font current = {nullptr, 0, 0, 0, 0};
char text_buffer[TEXT_BUFFER_SIZE];

// The current font's texture, or null when it has none or its cells cannot be laid out.
const lum_texture* font_texture() {
    if (!packsys || !current.res) return nullptr;
    if (current.cell_w <= 0 || current.cell_h <= 0 || current.cells_per_row <= 0) return nullptr;
    if (current.cell_w > MAX_CELL || current.cell_h > MAX_CELL || current.cells_per_row > MAX_CELL) return nullptr;
    return static_cast<const lum_texture*>(packsys->getobj(current.res));
}

// The cell of a character; false for codes of 128 and above, which have none.
bool cell_of(char ch, Rect* cell) {
    int code = static_cast<signed char>(ch);
    if (code < 0) return false;
    int column = code % current.cells_per_row;
    int row = code / current.cells_per_row;
    cell->left = current.cell_w * column;
    cell->top = current.cell_h * row;
    cell->right = cell->left + current.cell_w;
    cell->bottom = cell->top + current.cell_h;
    return true;
}

// How far the glyph reaches: its rightmost opaque column minus the cell's left edge, or 0.
int glyph_extent(const lum_texture* tex, const Rect& cell) {
    if (!tex->pixels) return 0;
    const int w = tex->width();
    const int right = cell.right < w ? cell.right : w;
    const int bottom = cell.bottom < tex->height() ? cell.bottom : tex->height();
    for (int c = right - 1; c >= cell.left; --c)
        for (int r = cell.top; r < bottom; ++r)
            if (tex->pixels[r * w + c] != COLOUR_KEY) return c - cell.left;
    return 0;
}

void format_text(const char* format, va_list args) {
    if (std::vsnprintf(text_buffer, sizeof text_buffer, format, args) < 0) text_buffer[0] = '\0';
}

}  // namespace

void font_set(PackResource* res, int cell_w, int cell_h, int cells_per_row, int mode) {
    current = Font{res, cell_w, cell_h, cells_per_row, mode};
}

int font_print(int x, int y, uint16_t* dest, const char* format, ...) {
    if (!current.res) font_set(packsys ? packsys->getres(TAG_IMAG, "font_sys") : nullptr, 8, 8, 16, BLIT_KEY);
    va_list args;
    va_start(args, format);
    format_text(format, args);
    va_end(args);
    const lum_texture* tex = font_texture();
    if (!tex) return x;
    for (const char* p = text_buffer; *p; ++p) {
        Rect cell;
        int extent = cell_of(*p, &cell) ? lum_blit(tex, &cell, x, y, dest, DEST_STRIDE, current.mode) : 0;
        const int64_t next = int64_t(x) + extent + GLYPH_GAP;  // a pen far right stops at INT_MAX
        x = next > INT_MAX ? INT_MAX : int(next);
    }
    return x;
}

int font_width(const char* format, ...) {
    if (!current.res) return -1;
    va_list args;
    va_start(args, format);
    format_text(format, args);
    va_end(args);
    const lum_texture* tex = font_texture();
    if (!tex) return 0;
    int width = 0;
    for (const char* p = text_buffer; *p; ++p) {
        Rect cell;
        width += (cell_of(*p, &cell) ? glyph_extent(tex, cell) : 0) + GLYPH_GAP;
    }
    return width;
}
