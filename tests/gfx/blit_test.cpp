// The sprite blitter: clipping against the 240x320 screen, the extent result,
// and the four pixel modes, bit for bit.
#include <memory>

#include "gfx_fixture.h"

using namespace gfx_fixture;

namespace {

constexpr int W = 240;
constexpr int H = 320;
constexpr uint16_t BG = 0x5555;  // the screen before each blit

// A picture of w x h where every pixel names its place and none is the key.
Pixels numbered(int w, int h) {
    Pixels px(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) px[size_t(r) * w + c] = uint16_t(0x4000 + r * 256 + c);
    return px;
}

struct Screen {
    Screen() : px(size_t(W) * H, BG) {}
    uint16_t at(int x, int y) const { return px[size_t(y) * W + x]; }
    int changed() const {
        int n = 0;
        for (uint16_t p : px) n += p != BG;
        return n;
    }
    Pixels px;
};

struct ClipCase {
    int x, y;          // where the 30 x 4 image goes
    int mode;
    int result;        // lum_blit's result
    int first_col;     // first image column drawn, at screen x max(x, 0)
    int cols;          // columns drawn (0: nothing)
    int first_row;     // first image row drawn
    int rows;          // rows drawn
};

const ClipCase CLIP_CASES[] = {
    {0, 0, BLIT_KEY, 29, 0, 30, 0, 4},
    {-10, 0, BLIT_KEY, 19, 10, 20, 0, 4},     // columns 10 to 29 at screen x 0 to 19
    {230, 0, BLIT_KEY, 9, 0, 10, 0, 4},       // 10 columns left
    {240, 0, BLIT_KEY, 0, 0, 0, 0, 0},        // off the right edge
    {1000, 0, BLIT_KEY, 0, 0, 0, 0, 0},
    {-30, 0, BLIT_KEY, 0, 0, 0, 0, 0},        // off the left edge
    {-29, 0, BLIT_KEY, 0, 29, 1, 0, 4},       // one column, the extent is 0
    {0, -2, BLIT_KEY, 29, 0, 30, 2, 2},
    {0, 318, BLIT_KEY, 29, 0, 30, 0, 2},
    {0, 320, BLIT_KEY, 0, 0, 0, 0, 0},
    {-10, 0, BLIT_COPY, 0, 10, 20, 0, 4},     // mode 0 always gives 0
    {230, 0, BLIT_WHITE, 9, 0, 10, 0, 4},
    {230, 0, BLIT_SHADE, 9, 0, 10, 0, 4},
    {-10, 0, 4, 0, 0, 0, 0, 0},               // unknown mode: nothing
    {-2147483647 - 1, -2147483647 - 1, BLIT_KEY, 0, 0, 0, 0, 0},
    {2147483647, 2147483647, BLIT_KEY, 0, 0, 0, 0, 0},
};

TEST(Blit, ClippingAndExtent) {
    const Pixels img = numbered(30, 4);
    std::unique_ptr<Loaded> t(texture(30, 4, img));
    for (const ClipCase& c : CLIP_CASES) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " mode " << c.mode);
        Screen s;
        EXPECT_EQ(lum_blit(t->tex(), nullptr, c.x, c.y, s.px.data(), W, c.mode), c.result);
        EXPECT_EQ(s.changed(), c.cols * c.rows);
        if (c.cols == 0 || c.mode != BLIT_KEY) continue;
        int sx = c.x < 0 ? 0 : c.x;
        int sy = c.y < 0 ? 0 : c.y;
        for (int r = 0; r < c.rows; ++r)
            for (int k = 0; k < c.cols; ++k)
                EXPECT_EQ(s.at(sx + k, sy + r), img[size_t(c.first_row + r) * 30 + c.first_col + k]);
    }
}

TEST(Blit, FullWidthImageIsNotClipped) {
    std::unique_ptr<Loaded> t(texture(240, 2, numbered(240, 2)));
    Screen s;
    Rect r = {0, 0, 240, 2};
    EXPECT_EQ(lum_blit(t->tex(), &r, 0, 5, s.px.data(), W, BLIT_KEY), 239);
    EXPECT_EQ(s.changed(), 480);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 240);
    Screen copied;
    EXPECT_EQ(lum_blit(t->tex(), nullptr, 0, 318, copied.px.data(), W, BLIT_COPY), 0);
    EXPECT_EQ(Pixels(copied.px.begin() + 318 * W, copied.px.end()), numbered(240, 2));
    EXPECT_EQ(Pixels(copied.px.begin() + 318 * W, copied.px.end()),
              Pixels(s.px.begin() + 5 * W, s.px.begin() + 7 * W));
}

struct RectCase {
    Rect in;       // the rectangle passed
    int x;         // where it goes
    Rect out;      // what is written back
    int screen_x;  // screen column of the first pixel drawn
    int result;
};

const RectCase RECT_CASES[] = {
    {{0, 0, 30, 4}, -10, {10, 0, 30, 4}, 0, 19},
    {{5, 1, 15, 3}, 230, {5, 1, 15, 3}, 230, 9},
    {{5, 1, 25, 3}, 230, {5, 1, 15, 3}, 230, 9},
    {{-5, 0, 40, 4}, 0, {0, 0, 30, 4}, 5, 29},      // cut to the image, the pixels keep their place
    {{-5, 0, 40, 4}, -7, {2, 0, 30, 4}, 0, 27},
    {{20, -3, 10, 9}, 0, {20, 0, 10, 4}, -1, 0},    // reversed: nothing
    {{0, 0, 30, 4}, 240, {0, 0, 0, 4}, -1, 0},
};

TEST(Blit, RectangleIsClippedAndWrittenBack) {
    const Pixels img = numbered(30, 4);
    std::unique_ptr<Loaded> t(texture(30, 4, img));
    for (const RectCase& c : RECT_CASES) {
        SCOPED_TRACE(testing::Message() << "rect " << c.in.left << "," << c.in.top << " at " << c.x);
        Screen s;
        Rect r = c.in;
        EXPECT_EQ(lum_blit(t->tex(), &r, c.x, 10, s.px.data(), W, BLIT_KEY), c.result);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
        if (c.screen_x < 0) {
            EXPECT_EQ(s.changed(), 0);
            continue;
        }
        int rows = c.out.bottom - c.out.top;
        int cols = c.out.right - c.out.left;
        EXPECT_EQ(s.changed(), rows * cols);
        EXPECT_EQ(s.at(c.screen_x, 10 + (c.in.top < 0 ? -c.in.top : 0)),
                  img[size_t(c.out.top) * 30 + c.out.left]);
    }
}

struct ExtentCase {
    const char* what;
    std::vector<std::pair<int, int>> opaque;  // (column, row) of the only non-key pixels in an 8 x 3 image
    int x;
    int result;
};

const ExtentCase EXTENT_CASES[] = {
    {"all key", {}, 0, 0},
    {"only column 0", {{0, 0}, {0, 2}}, 0, 0},
    {"furthest column over all rows", {{3, 0}, {7, 1}, {5, 2}}, 0, 7},
    {"measured from the clipped left edge", {{3, 0}, {6, 2}}, -2, 4},
    {"clipped off columns do not count", {{1, 0}, {7, 1}}, 236, 1},
};

TEST(Blit, ExtentOfKeyedModes) {
    for (const ExtentCase& c : EXTENT_CASES) {
        SCOPED_TRACE(c.what);
        Pixels px(24, COLOUR_KEY);
        for (auto& p : c.opaque) px[size_t(p.second) * 8 + p.first] = 0x0123;
        std::unique_ptr<Loaded> t(texture(8, 3, px));
        for (int mode : {BLIT_KEY, BLIT_SHADE, BLIT_WHITE}) {
            Screen s;
            EXPECT_EQ(lum_blit(t->tex(), nullptr, c.x, 0, s.px.data(), W, mode), c.result) << "mode " << mode;
            if (c.opaque.empty()) {
                EXPECT_EQ(s.changed(), 0);
            }
        }
    }
}

// A loaded image knows whether any pixel is the key; without one a keyed blit copies,
// and must leave the screen, the result and the written-back rectangle as the keyed path would.
TEST(Blit, KeyFreeImagesDrawAsTheKeyedPathWould) {
    struct Case {
        const char* what;
        Pixels px;  // 30 x 4
        bool key_free;
    };
    Pixels keyed_last = numbered(30, 4);
    keyed_last.back() = COLOUR_KEY;
    const Case cases[] = {{"no key pixel", numbered(30, 4), true}, {"the key in the last pixel", keyed_last, false}};
    const struct {
        int x, y;
        Rect rect;  // right 0: the whole image
    } draws[] = {{0, 0, {0, 0, 0, 0}},       {-10, 2, {0, 0, 0, 0}},     {225, 318, {0, 0, 0, 0}},
                 {5, 5, {8, 1, 16, 3}},      {-3, -1, {8, 0, 16, 4}},    {236, 0, {-4, -2, 40, 9}},
                 {300, 0, {0, 0, 30, 4}},    {0, 0, {20, 0, 10, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Loaded> t(texture(30, 4, c.px));
        EXPECT_EQ(t->tex()->key_free, c.key_free);
        lum_texture keyed = *t->tex();
        keyed.key_free = false;
        for (const auto& d : draws) {
            SCOPED_TRACE(testing::Message() << "at " << d.x << "," << d.y << " rect right " << d.rect.right);
            Screen fast, plain;
            Rect r1 = d.rect, r2 = d.rect;
            Rect* a = d.rect.right ? &r1 : nullptr;
            Rect* b = d.rect.right ? &r2 : nullptr;
            EXPECT_EQ(lum_blit(t->tex(), a, d.x, d.y, fast.px.data(), W, BLIT_KEY),
                      lum_blit(&keyed, b, d.x, d.y, plain.px.data(), W, BLIT_KEY));
            EXPECT_EQ(fast.px, plain.px);
            EXPECT_TRUE(r1.left == r2.left && r1.top == r2.top && r1.right == r2.right && r1.bottom == r2.bottom);
        }
    }
}

struct PixelCase {
    int mode;
    uint16_t s, d, expect;
};

const PixelCase PIXEL_CASES[] = {
    {BLIT_COPY, 0x001F, 0xFFFF, 0x001F},   // the key is copied too
    {BLIT_COPY, 0x1234, 0xFFFF, 0x1234},
    {BLIT_KEY, 0x001F, 0xABCD, 0xABCD},
    {BLIT_KEY, 0x001E, 0xABCD, 0x001E},
    {BLIT_KEY, 0x0000, 0xABCD, 0x0000},
    {BLIT_SHADE, 32, 0xFFFF, 0xFFFF},
    {BLIT_SHADE, 16, 0xFFFF, 0x7BEF},
    {BLIT_SHADE, 8, 0xFFFF, 0x39E7},
    {BLIT_SHADE, 0, 0xFFFF, 0x0000},
    {BLIT_SHADE, 31, 0xFFFF, 0xFFFF},      // 31 is the key
    {BLIT_SHADE, 16, 0x0821, 0x0000},      // 1/2 of one step rounds down in every channel
    {BLIT_SHADE, 16, 0xF800, 0x7800},
    {BLIT_SHADE, 16, 0x07E0, 0x03E0},
    {BLIT_SHADE, 30, 0x8410, 0x7BCF},
    {BLIT_SHADE, 64, 0xFFFF, 0xFFFE},      // above 32 the channels spill; the low 16 bits stay
    {BLIT_SHADE, 0xFFFF, 0x0001, 0x07FF},
    {BLIT_WHITE, 0x0000, 0x1234, 0xFFFF},
    {BLIT_WHITE, 0xF800, 0x1234, 0xFFFF},
    {BLIT_WHITE, 0x001F, 0x1234, 0x1234},
};

TEST(Blit, PixelModes) {
    for (const PixelCase& c : PIXEL_CASES) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " s " << std::hex << c.s << " d " << c.d);
        std::unique_ptr<Loaded> t(texture(1, 1, {c.s}));
        Pixels d(size_t(W) * H, c.d);
        lum_blit(t->tex(), nullptr, 3, 4, d.data(), W, c.mode);
        EXPECT_EQ(d[4 * W + 3], c.expect);
        EXPECT_EQ(d[4 * W + 4], c.d);
    }
}

TEST(Blit, StrideSetsTheRowStep) {
    std::unique_ptr<Loaded> t(texture(2, 2, {1, 2, 3, 4}));
    Pixels d(size_t(300) * H, 0);
    lum_blit(t->tex(), nullptr, 238, 0, d.data(), 300, BLIT_COPY);
    EXPECT_EQ(d[238], 1);
    EXPECT_EQ(d[300 + 239], 4);
    EXPECT_EQ(d[240], 0);  // still clipped at 240, whatever the stride
}

TEST(Blit, NoTextureOrNoPixelsDrawsNothing) {
    Screen s;
    Rect r = {0, 0, 4, 4};
    EXPECT_EQ(lum_blit(nullptr, &r, 0, 0, s.px.data(), W, BLIT_COPY), 0);
    Loaded bad(imag(image_chunks(0, 0, {})));
    ASSERT_NE(bad.tex(), nullptr);
    EXPECT_EQ(lum_blit(bad.tex(), &r, 0, 0, s.px.data(), W, BLIT_COPY), 0);
    EXPECT_EQ(s.changed(), 0);
}

}  // namespace
