// Bitmap fonts: the default font, proportional advances, formatting, codes of
// 128 and above, clipping at the screen edge, and missing or unusable fonts.
#include <climits>
#include <memory>
#include <string>

#include "gfx_fixture.h"

using namespace gfx_fixture;

namespace {

constexpr int W = 240;
constexpr int H = 320;
constexpr uint16_t BG = 0x5555;

// How many columns, from the cell's left edge, a glyph of the test font fills.
int glyph_cols(int code) {
    if (code >= 'a' && code <= 'z') return 6;
    if (code >= 'A' && code <= 'Z') return 7;
    if (code >= '0' && code <= '9') return 5;
    if (code <= ' ') return 0;
    return 3;
}

// A 16 x 8 grid of 8 x 8 cells; each glyph fills rows 1 to 6 of its columns with its own colour.
Pixels test_font() {
    Pixels px(128 * 64, COLOUR_KEY);
    for (int code = 0; code < 128; ++code)
        for (int r = 1; r < 7; ++r)
            for (int c = 0; c < glyph_cols(code); ++c)
                px[size_t((code / 16) * 8 + r) * 128 + (code % 16) * 8 + c] = uint16_t(0x0400 + code);
    return px;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ko_packwriter pack;
        std::vector<uint8_t> font = imag(image_chunks(128, 64, test_font()));
        pack.add(IMAG, "font_sys", font.data(), uint32_t(font.size()));
        pack.add(fourcc("RAWD"), "no_texture", font.data(), uint32_t(font.size()));
        fx.reset(new FixturePack(pack));
        font_sys = packsys->getres(IMAG, "font_sys");
        ASSERT_NE(font_sys, nullptr);
        screen.assign(size_t(W) * H, BG);
    }
    void TearDown() override { fx.reset(); }
    void use_font_sys() { font_set(font_sys, 8, 8, 16, BLIT_KEY); }
    int changed() const {
        int n = 0;
        for (uint16_t p : screen) n += p != BG;
        return n;
    }

    std::unique_ptr<FixturePack> fx;
    PackResource* font_sys = nullptr;
    Pixels screen;
};

TEST_F(FontTest, NoFontMeasuresMinusOneAndPrintInstallsFontSys) {
    font_set(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(font_width("a"), -1);
    EXPECT_EQ(font_width("a"), -1);  // measuring installs nothing
    EXPECT_EQ(font_print(0, 0, screen.data(), "a"), 7);
    EXPECT_EQ(changed(), 6 * 6);
    EXPECT_EQ(font_width("a"), 7);  // "font_sys" stays current
}

struct AdvanceCase {
    const char* text;
    int width;
};

const AdvanceCase ADVANCE_CASES[] = {
    {"", 0},
    {"a", 7},          // opaque columns 0 to 5
    {"ab", 14},
    {" ", 2},          // an empty cell
    {"A1.", 8 + 6 + 4},
    {"\x80", 2},       // codes of 128 and above have no cell
    {"\xff", 2},
    {"a\xc3\xa9z", 7 + 2 + 2 + 7},
};

TEST_F(FontTest, AdvancesOfPrintAndWidthAgreeOnScreen) {
    use_font_sys();
    for (const AdvanceCase& c : ADVANCE_CASES) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(font_width("%s", c.text), c.width);
        EXPECT_EQ(font_print(20, 30, screen.data(), "%s", c.text), 20 + c.width);
    }
}

TEST_F(FontTest, GlyphIsItsCellDrawnKeyed) {
    use_font_sys();
    font_print(50, 60, screen.data(), "a");
    // 'a' is 97: column 1, row 6 of the grid.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            bool opaque = r >= 1 && r <= 6 && c < 6;
            EXPECT_EQ(screen[size_t(60 + r) * W + 50 + c], opaque ? 0x0400 + 'a' : BG) << c << "," << r;
        }
}

TEST_F(FontTest, EmptyTextAndHighCodesDrawNothing) {
    use_font_sys();
    EXPECT_EQ(font_print(5, 5, screen.data(), "%s", ""), 5);
    EXPECT_EQ(font_print(5, 5, screen.data(), "\x80\x90\xff"), 11);
    EXPECT_EQ(changed(), 0);
}

TEST_F(FontTest, FormatsIntoTheText) {
    use_font_sys();
    Pixels direct(size_t(W) * H, BG);
    EXPECT_EQ(font_print(10, 10, screen.data(), "%d-%s", 42, "ok"),
              font_print(10, 10, direct.data(), "42-ok"));
    EXPECT_EQ(screen, direct);
    EXPECT_EQ(font_width("%d", 42), 12);
}

TEST_F(FontTest, GlyphsPastTheRightEdgeAreClipped) {
    use_font_sys();
    // 230: all six columns, 237: three left, then nothing and 2 each.
    EXPECT_EQ(font_print(230, 0, screen.data(), "aaaa"), 237 + 4 + 2 + 2);
    EXPECT_EQ(changed(), (6 + 3) * 6);
    EXPECT_EQ(font_width("aaaa"), 28);  // measuring does not clip
    // A pen near INT_MAX stops there instead of wrapping round to the left edge.
    EXPECT_EQ(font_print(INT_MAX - 3, 0, screen.data(), "aaaa"), INT_MAX);
    EXPECT_EQ(changed(), (6 + 3) * 6);
}

TEST_F(FontTest, TextLongerThanTheBufferIsCut) {
    use_font_sys();
    std::string text(5000, 'a');
    EXPECT_EQ(font_width("%s", text.c_str()), 1023 * 7);
    EXPECT_EQ(font_width("%s%s", text.c_str(), "zzz"), 1023 * 7);
}

TEST_F(FontTest, MissingTextureDrawsAndMeasuresNothing) {
    font_set(packsys->getres(fourcc("RAWD"), "no_texture"), 8, 8, 16, BLIT_KEY);
    EXPECT_EQ(font_print(3, 3, screen.data(), "abc"), 3);
    EXPECT_EQ(font_width("abc"), 0);
    EXPECT_EQ(changed(), 0);
}

struct LayoutCase {
    const char* what;
    int cell_w, cell_h, per_row;
    int width;  // of "a~" (~ is 126)
};

const LayoutCase LAYOUT_CASES[] = {
    {"no cells a row", 8, 8, 0, 0},
    {"negative cells", -8, 8, 16, 0},
    {"huge cells", 1 << 30, 8, 16, 0},
    {"cells beyond the image", 8, 8, 64, 2 + 2},  // both land outside the 128 x 64 image
    {"cells partly outside", 8, 10, 16, 7 + 2},   // the cut cell of "a" holds part of "q"; "~" lies below
};

TEST_F(FontTest, UnusableLayoutsReadNothingOutside) {
    for (const LayoutCase& c : LAYOUT_CASES) {
        SCOPED_TRACE(c.what);
        font_set(font_sys, c.cell_w, c.cell_h, c.per_row, BLIT_KEY);
        EXPECT_EQ(font_width("a~"), c.width);
        EXPECT_EQ(font_print(0, 0, screen.data(), "a~"), c.width);
    }
}

}  // namespace
