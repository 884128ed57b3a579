// Textured quadrilaterals: coverage, winding, clipping with interpolated texture
// coordinates, wrapping, key texels, and textures that cannot be drawn.
#include <climits>
#include <memory>

#include "gfx_fixture.h"

using namespace gfx_fixture;

namespace {

// Screen size in pixels. The target holds this many columns per row, and `Target::at` indexes rows
// by it.
constexpr int W = 240;
constexpr int H = 320;
constexpr int GUARD_ROWS = 8;  // rows below the screen that must stay untouched
constexpr uint16_t BG = 0x0001;
constexpr int32_t ONE = 0x10000;  // 1.0 in 16.16

// Every texel names its row and column; none is the key.
Pixels numbered64() {
    // Texel (r, c) holds 0x8000 | r << 6 | c, so row 2, column 5 is 0x8085. The top bit keeps even
    // texel (0, 1) from equalling BG, so `drawn` is true for every texel written.
    Pixels px(64 * 64);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) px[size_t(r) * 64 + c] = uint16_t(0x8000 | r << 6 | c);
    return px;
}
// These invert `numbered64`. For 0x8085, (0x8085 >> 6) & 63 is 2 and 0x8085 & 63 is 5.
int texel_row(uint16_t p) { return (p >> 6) & 63; }
int texel_col(uint16_t p) { return p & 63; }

struct Target {
    // The rows below H are guard rows. `lum_drawquad` gets only the buffer pointer, so any write
    // past row 319 lands there and shows up in `count` and `rows`.
    Target() : px(size_t(W) * (H + GUARD_ROWS), BG) {}
    uint16_t at(int x, int y) const { return px[size_t(y) * W + x]; }
    bool drawn(int x, int y) const { return at(x, y) != BG; }
    // Counts over the guard rows too, so a stray write below the screen changes the total.
    int count() const {
        int n = 0;
        for (uint16_t p : px) n += p != BG;
        return n;
    }
    // Rows with anything drawn, as [first, last]; {-1, -1} when none.
    std::pair<int, int> rows() const {
        // Scans top to bottom, so `first` is the topmost drawn row and `last` ends as the
        // bottommost.
        int first = -1, last = -1;
        for (int y = 0; y < H + GUARD_ROWS; ++y)
            for (int x = 0; x < W; ++x)
                if (drawn(x, y)) {
                    if (first < 0) first = y;
                    last = y;
                }
        return {first, last};
    }
    Pixels px;
};

class QuadTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts with a fresh texture and an
    // all-BG target.
    void SetUp() override { tex.reset(texture(64, 64, numbered64())); }
    // `lum_drawquad` reads four points from each pointer, so both lists must hold exactly four
    // entries.
    void draw(std::initializer_list<QuadPoint> p, std::initializer_list<QuadPoint> uv) {
        lum_drawquad(tex->tex(), p.begin(), uv.begin(), target.px.data());
    }
    std::unique_ptr<Loaded> tex;
    Target target;
};

// 16.16 texture coordinates of the four corners, clockwise from top-left, in the same order as the
// points the tests pass.
const std::initializer_list<QuadPoint> UNIT_UV = {{0, 0}, {ONE, 0}, {ONE, ONE}, {0, ONE}};

// Texel columns (and rows) that ten steps of 1.0 / 10 reach, truncated.
const int TENTHS[10] = {0, 6, 12, 19, 25, 31, 38, 44, 51, 57};

// The bottom row y = 10 is filled but the right column x = 10 is not, which gives 11 rows of 10
// pixels.
TEST_F(QuadTest, ClockwiseSquareFillsRowsZeroToTenAndColumnsZeroToNine) {
    draw({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, UNIT_UV);
    EXPECT_EQ(target.count(), 11 * 10);
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x < 10; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_TRUE(target.drawn(x, y));
            EXPECT_EQ(texel_col(target.at(x, y)), TENTHS[x]);
            EXPECT_EQ(texel_row(target.at(x, y)), y < 10 ? TENTHS[y] : 0);  // v = 1.0 wraps to row 0
        }
}

// A named quad that must leave the target untouched. The same texture coordinates are used for
// every case.
struct NothingCase {
    const char* what;
    QuadPoint p[4];
};

// The first case is the clockwise test square listed in reverse order. The last one also puts
// every coordinate at the int limits.
const NothingCase NOTHING_CASES[] = {
    {"counter-clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
    {"entirely left of the screen", {{-20, 0}, {-10, 0}, {-10, 10}, {-20, 10}}},
    {"entirely right of the screen", {{241, 0}, {250, 0}, {250, 10}, {241, 10}}},
    {"entirely above the screen", {{0, -20}, {10, -20}, {10, -1}, {0, -1}}},
    {"entirely below the screen", {{0, 321}, {10, 321}, {10, 330}, {0, 330}}},
    {"all four points on one row", {{0, 5}, {10, 5}, {20, 5}, {30, 5}}},
    {"all four points in one place", {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
    {"huge and counter-clockwise", {{INT_MIN, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}}},
};

// One target is shared by all cases, so a zero count after each draw means no case has drawn
// anything so far.
TEST_F(QuadTest, DrawsNothing) {
    for (const NothingCase& c : NOTHING_CASES) {
        SCOPED_TRACE(c.what);
        lum_drawquad(tex->tex(), c.p, UNIT_UV.begin(), target.px.data());
        EXPECT_EQ(target.count(), 0);
    }
}

TEST_F(QuadTest, StraddlingLeftEdgeIsCutWithInterpolatedUV) {
    // The cut at x = 0 gets u = 0.5; the span starts there, not at the clipped edge's extension.
    draw({{-5, 0}, {5, 0}, {5, 10}, {-5, 10}}, UNIT_UV);
    // At x = 0 the span starts at u = 0.5, which is column 32. Each pixel adds a tenth, so x = 1
    // reaches 0.6 of 64, which is 38.4, truncated to 38.
    const int cols[5] = {32, 38, 44, 51, 57};
    EXPECT_EQ(target.count(), 11 * 5);
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(texel_col(target.at(x, y)), cols[x]);
            EXPECT_EQ(texel_row(target.at(x, y)), y < 10 ? TENTHS[y] : 0);
        }
}

TEST_F(QuadTest, CutAtBothEdges) {
    // u runs 0 to 1.0 from x = -100 to x = 400: the cuts get u = 13107 at x = 0 and 44564 at x = 240
    // (the right cut is interpolated from the left cut's vertex, with 24-bit fractions).
    draw({{-100, 10}, {400, 10}, {400, 50}, {-100, 50}}, UNIT_UV);
    // Rows 10 through 50 inclusive give 41 rows. Each covers the full 240 columns, because both
    // cuts fall on the screen edges.
    EXPECT_EQ(target.rows(), std::make_pair(10, 50));
    EXPECT_EQ(target.count(), 41 * 240);
    // x = 0 gets u = 13107, and 13107 * 64 / 65536 = 12.8 gives column 12. x = 239 is near 44564,
    // which gives 43.5, so column 43.
    struct { int x, col; } expect[] = {{0, 12}, {1, 12}, {2, 13}, {119, 28}, {120, 28}, {238, 43}, {239, 43}};
    for (auto& e : expect) EXPECT_EQ(texel_col(target.at(e.x, 30)), e.col) << e.x;
    EXPECT_EQ(texel_row(target.at(100, 10)), 0);
    EXPECT_EQ(texel_row(target.at(100, 30)), 31);  // 20 rows of 2^20 / 40, truncated
}

TEST_F(QuadTest, ChainStepsPastAVertexOnItsOwnRow) {
    // The right chain runs (10,0) -> (20,10) -> (30,10) -> (0,20): at row 10 it must
    // continue from (30,10), not along the flat step between the two.
    draw({{10, 0}, {20, 10}, {30, 10}, {0, 20}}, UNIT_UV);
    // Returns the first drawn column on row y (or -1) and the number of drawn pixels on it.
    auto span = [&](int y) {
        int first = -1, n = 0;
        for (int x = 0; x < W; ++x)
            if (target.drawn(x, y)) {
                if (first < 0) first = x;
                ++n;
            }
        return std::make_pair(first, n);
    };
    EXPECT_EQ(span(0), std::make_pair(-1, 0));  // [10, 10)
    EXPECT_EQ(span(9), std::make_pair(5, 14));  // [5, 19)
    EXPECT_EQ(span(10), std::make_pair(5, 25)); // [5, 30)
    EXPECT_EQ(span(19), std::make_pair(0, 3));  // [0, 3)
    // Rows 0 and 20 are the zero-width spans at the single top and bottom vertices, so neither is
    // drawn.
    EXPECT_EQ(target.rows(), std::make_pair(1, 19));
}

TEST_F(QuadTest, BelowTheScreenStopsAtRow319) {
    // The quad spans rows 300 to 400. Only rows 300 to 319 may be drawn, and the guard rows must
    // stay BG.
    draw({{0, 300}, {10, 300}, {10, 400}, {0, 400}}, UNIT_UV);
    EXPECT_EQ(target.rows(), std::make_pair(300, 319));
    EXPECT_EQ(target.count(), 20 * 10);
}

TEST_F(QuadTest, RangeZeroToTwoShowsTheTextureTwice) {
    // u spans 2.0 over 128 pixels, one texel per pixel, so column = x & 63. v spans 1.0 over 64
    // rows, and row 64 wraps to texel row 0, which makes 65 rows.
    draw({{0, 0}, {128, 0}, {128, 64}, {0, 64}}, {{0, 0}, {2 * ONE, 0}, {2 * ONE, ONE}, {0, ONE}});
    EXPECT_EQ(target.count(), 65 * 128);
    for (int y = 0; y <= 64; ++y)
        for (int x = 0; x < 128; ++x) {
            ASSERT_EQ(texel_col(target.at(x, y)), x & 63) << x << "," << y;
            ASSERT_EQ(texel_row(target.at(x, y)), y & 63) << x << "," << y;
        }
}

TEST_F(QuadTest, NegativeAndWrappedCoordinatesGiveTheSameTexels) {
    // Shifting u by -1 and v by +3, both whole numbers, must pick the same texels as 0 to 1. So
    // the two targets must match pixel for pixel.
    Target other;
    draw({{0, 0}, {64, 0}, {64, 64}, {0, 64}}, {{-ONE, 3 * ONE}, {0, 3 * ONE}, {0, 4 * ONE}, {-ONE, 4 * ONE}});
    lum_drawquad(tex->tex(), std::initializer_list<QuadPoint>{{0, 0}, {64, 0}, {64, 64}, {0, 64}}.begin(),
                 UNIT_UV.begin(), other.px.data());
    EXPECT_EQ(target.px, other.px);
}

TEST_F(QuadTest, KeyTexelsLeaveTheTarget) {
    // Keys every texel with (r + c) % 3 == 0. The pattern is symmetric in r and c, so the
    // transposed layout does not matter.
    Pixels px = numbered64();
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            if ((r + c) % 3 == 0) px[size_t(r) * 64 + c] = COLOUR_KEY;
    std::unique_ptr<Loaded> keyed(texture(64, 64, px));
    // The quad is 64 wide and 63 tall, and v runs to 63/64. Each pixel row and column then hits
    // its own texel, and the included bottom row 63 lands on texel row 63.
    lum_drawquad(keyed->tex(), std::initializer_list<QuadPoint>{{0, 0}, {64, 0}, {64, 63}, {0, 63}}.begin(),
                 std::initializer_list<QuadPoint>{{0, 0}, {ONE, 0}, {ONE, 63 * ONE / 64}, {0, 63 * ONE / 64}}.begin(),
                 target.px.data());
    // Only key texels leave BG; every other texel lands on the target.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(target.drawn(x, y), (x + y) % 3 != 0) << x << "," << y;
}

TEST_F(QuadTest, OnlySixtyFourSquareTexturesAreDrawn) {
    std::unique_ptr<Loaded> small(texture(32, 32, Pixels(32 * 32, 0x1234)));
    std::unique_ptr<Loaded> low(texture(64, 32, Pixels(64 * 32, 0x1234)));
    std::unique_ptr<Loaded> wide(texture(128, 64, Pixels(128 * 64, 0x1234)));
    // An empty DATA chunk leaves this 64 x 64 texture without pixels.
    Loaded none(imag(image_chunks(64, 64, {})));
    // Covers a small, a short, a wide, a pixel-less and a null texture. All share one target, so
    // none may draw.
    const lum_texture* cases[] = {small->tex(), low->tex(), wide->tex(), none.tex(), nullptr};
    for (const lum_texture* t : cases) {
        lum_drawquad(t, std::initializer_list<QuadPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}.begin(),
                     UNIT_UV.begin(), target.px.data());
        EXPECT_EQ(target.count(), 0);
    }
}

TEST_F(QuadTest, ExtremeInputsStayOnTheScreen) {
    // The texture coordinates sit at the int limits in a mixed order. Each quad is drawn with them
    // and again with `UNIT_UV`.
    const QuadPoint huge_uv[4] = {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    const QuadPoint cases[][4] = {
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
        {{-1000000, 5}, {1000000, 6}, {1000000, 300}, {-1000000, 301}},
        {{120, -5000000}, {5000000, 160}, {120, 5000000}, {-5000000, 160}},
        {{-50, -50}, {290, 370}, {-50, 370}, {290, -50}},  // crossed
    };
    for (const auto& p : cases) {
        lum_drawquad(tex->tex(), p, huge_uv, target.px.data());
        lum_drawquad(tex->tex(), p, UNIT_UV.begin(), target.px.data());
    }
    // No case may write into the guard rows.
    for (int y = H; y < H + GUARD_ROWS; ++y)
        for (int x = 0; x < W; ++x) ASSERT_FALSE(target.drawn(x, y));
    // The test expects these quads to cover both corners of the screen.
    EXPECT_TRUE(target.drawn(0, 0));
    EXPECT_TRUE(target.drawn(239, 319));
}

}  // namespace
