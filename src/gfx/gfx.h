// Graphics: "IMAG" textures, the sprite blitter, bitmap fonts and textured quadrilaterals.
// Every drawing targets a 240x320 RGB565 buffer (the back buffer, stride 240 pixels).
#pragma once

#include <cstdint>

struct PackResource;

constexpr uint16_t COLOUR_KEY = 0x001F;  // pure blue: transparent in every keyed drawing

enum {
    BLIT_COPY = 0,   // d = s for every pixel, key included
    BLIT_KEY = 1,    // d = s unless s is the key
    BLIT_SHADE = 2,  // d scaled by s / 32 unless s is the key
    BLIT_WHITE = 3,  // d = 0xFFFF unless s is the key
};

// A decoded "IMAG" image, owned by its PackResource (resource.object).
struct lum_texture {
    uint8_t header[16];  // the "HEAD" payload as stored: reserved u16, format u16, width u16, height u16, 8 spare bytes
    uint16_t* pixels;    // width x height RGB565, row-major, stride = width; null when the image has none
    bool key_free;       // set at load when no pixel is the colour key: keyed blits then copy whole rows

    int width() const;   // the header's width in pixels
    int height() const;  // the header's height in pixels
};

// A source rectangle in image pixels; right and bottom are exclusive.
struct Rect {
    int32_t left;    // first column
    int32_t top;     // first row
    int32_t right;   // column after the last
    int32_t bottom;  // row after the last
};

// A pair of signed 32-bit values: a screen point in whole pixels, or a 16.16 texture coordinate.
struct QuadPoint {
    int32_t x;  // pixels right, or u (65536 = the texture's full width)
    int32_t y;  // pixels down, or v (65536 = the texture's full height)
};

// The "IMAG" load callback: sets resource.object to a new texture (without pixels when the image is bad); 0.
int lum_tex_load(PackResource* res);
// The "IMAG" unload callback: frees the texture and its pixels, sets resource.object to null; 0.
int lum_tex_unload(PackResource* res);

// Draws rect (null: the whole image) at (x, y), clipped to 240x320; writes the clipped rect back; the extent.
int lum_blit(const lum_texture* tex, Rect* rect, int x, int y, uint16_t* dest, int stride, int mode);

// Makes a font current: its "IMAG" resource, cell size, cells per image row, blit mode; null: no font.
void font_set(PackResource* res, int cell_w, int cell_h, int cells_per_row, int mode);
// Formats and draws text at (x, y) into dest (stride 240); installs "font_sys" when no font is current; the pen x after.
int font_print(int x, int y, uint16_t* dest, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
// The advance in pixels font_print would give the same text; -1 when no font is current.
int font_width(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Draws a clockwise quad from a 64x64 texture, key texels skipped, into the 240x320 dest (stride 240).
void lum_drawquad(const lum_texture* tex, const QuadPoint points[4], const QuadPoint uv[4], uint16_t* dest);
