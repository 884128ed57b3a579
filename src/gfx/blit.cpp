// The sprite blitter: an axis-aligned rectangle of a texture onto the 240x320
// screen in one of four pixel modes, clipped once per call, never per pixel.
//
// The source rectangle is first cut to the image (moving the destination with
// it), so no pixel outside the image is read whatever the caller passes. The
// clipping runs in 64 bits so that no position or rectangle can overflow.
#include <cstring>

#include "gfx/gfx.h"

namespace {

constexpr int64_t SCREEN_WIDTH = 240;   // clipping ignores the stride: the screen is fixed
constexpr int64_t SCREEN_HEIGHT = 320;
constexpr uint32_t SHADE_G_MASK = ~uint32_t(31);  // keeps the green product in bits 5..10 and above
constexpr int SHADE_SHIFT = 5;                    // intensities are in 32nds
constexpr uint32_t RED_ONE = 1u << 11;            // red channel starts at bit 11

int32_t saturate(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// d scaled channel by channel by s / 32, rounded down; exact for every 16-bit s.
uint16_t shade(uint16_t d, uint32_t s) {
    uint32_t r = (d >> 11) & 31;
    uint32_t g = (d >> 5) & 63;
    uint32_t b = d & 31;
    return uint16_t(((s * g) & SHADE_G_MASK) + ((s * b) >> SHADE_SHIFT) + ((s * r) >> SHADE_SHIFT) * RED_ONE);
}

// The last column in [from, to) holding a non-key pixel, or -1.
int last_opaque(const uint16_t* src, int from, int to) {
    for (int c = to - 1; c >= from; --c)
        if (src[c] != COLOUR_KEY) return c;
    return -1;
}

// Copies rows of cols pixels; whole rows of a screen-wide image into the screen lie back to back: one block.
void copy_rows(const uint16_t* src, uint16_t* dst, int rows, int cols, int src_stride, int dst_stride) {
    if (cols == src_stride && src_stride == dst_stride) {
        std::memcpy(dst, src, size_t(rows) * size_t(cols) * sizeof(uint16_t));
        return;
    }
    for (int row = 0; row < rows; ++row, src += src_stride, dst += dst_stride)
        std::memcpy(dst, src, size_t(cols) * sizeof(uint16_t));
}

}  // namespace

int lum_blit(const lum_texture* tex, Rect* rect, int x, int y, uint16_t* dest, int stride, int mode) {
    if (!tex || !tex->pixels) return 0;
    const int64_t w = tex->width();
    const int64_t h = tex->height();
    int64_t left = rect ? rect->left : 0;
    int64_t top = rect ? rect->top : 0;
    int64_t right = rect ? rect->right : w;
    int64_t bottom = rect ? rect->bottom : h;
    int64_t dx = x;
    int64_t dy = y;

    // The rectangle inside the image; the pixels that remain keep their screen place.
    if (left < 0) {
        dx -= left;
        left = 0;
    }
    if (top < 0) {
        dy -= top;
        top = 0;
    }
    if (right > w) right = w;
    if (bottom > h) bottom = h;

    // Then the screen.
    if (dx < 0) {
        left -= dx;
        dx = 0;
    }
    if (dy < 0) {
        top -= dy;
        dy = 0;
    }
    if (dx + (right - left) > SCREEN_WIDTH) right = left - dx + SCREEN_WIDTH;
    if (dy + (bottom - top) > SCREEN_HEIGHT) bottom = top - dy + SCREEN_HEIGHT;
    if (rect) {
        rect->left = saturate(left);
        rect->top = saturate(top);
        rect->right = saturate(right);
        rect->bottom = saturate(bottom);
    }
    if (left >= right || top >= bottom) return 0;

    const int cols = int(right - left);
    const uint16_t* src = tex->pixels + top * w + left;
    uint16_t* dst = dest + dy * stride + dx;
    // A keyed blit of an image without key pixels is the copy, with every column written.
    if (mode == BLIT_COPY || (mode == BLIT_KEY && tex->key_free)) {
        copy_rows(src, dst, int(bottom - top), cols, int(w), stride);
        return mode == BLIT_COPY ? 0 : cols - 1;
    }
    int mark = -1;  // the furthest written column, relative to left
    switch (mode) {
    case BLIT_KEY:
        for (int64_t row = top; row < bottom; ++row, src += w, dst += stride) {
            // Branch-free so that it vectorises; a keyed pixel writes back what was there.
            for (int c = 0; c < cols; ++c) {
                uint16_t s = src[c];
                dst[c] = s == COLOUR_KEY ? dst[c] : s;
            }
            if (mark < cols - 1) {
                int last = last_opaque(src, mark + 1, cols);
                if (last > mark) mark = last;
            }
        }
        break;
    case BLIT_SHADE:
        for (int64_t row = top; row < bottom; ++row, src += w, dst += stride)
            for (int c = 0; c < cols; ++c) {
                uint16_t s = src[c];
                if (s == COLOUR_KEY) continue;
                dst[c] = shade(dst[c], s);
                if (c > mark) mark = c;
            }
        break;
    case BLIT_WHITE:
        for (int64_t row = top; row < bottom; ++row, src += w, dst += stride)
            for (int c = 0; c < cols; ++c) {
                if (src[c] == COLOUR_KEY) continue;
                dst[c] = 0xFFFF;
                if (c > mark) mark = c;
            }
        break;
    default:
        return 0;
    }
    return mark < 0 ? 0 : mark;
}
