// Golden frames drawn from fixture textures, stored as hashes of the picture:
// a quad cut at both screen edges, rope-like bands, and text in the three font
// presets the screens use. Set TAZZLE_GOLDEN_DIR to also write them as PNGs.
// A hash changes only with a drawing change, in a commit that says why.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gfx_fixture.h"
#include "platform/headless/headless.h"
#include "png/png.h"

using namespace gfx_fixture;

namespace {

constexpr int W = 240;
constexpr int H = 320;
constexpr int32_t ONE = 0x10000;

uint16_t rgb(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// A soft vertical gradient, never the key.
Pixels backdrop(int top_r, int top_g, int top_b, int bottom_r, int bottom_g, int bottom_b) {
    Pixels px(size_t(W) * H);
    for (int y = 0; y < H; ++y) {
        uint16_t c = rgb(top_r + (bottom_r - top_r) * y / H, top_g + (bottom_g - top_g) * y / H,
                         top_b + (bottom_b - top_b) * y / H);
        for (int x = 0; x < W; ++x) px[size_t(y) * W + x] = c;
    }
    return px;
}

// A 64 x 64 tile: a checker of warm and cool squares with a keyed hole in the middle.
Pixels tile_texture() {
    Pixels px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            bool warm = ((x / 8) + (y / 8)) % 2 == 0;
            uint16_t c = warm ? rgb(190 + x, 120 + y, 40) : rgb(40, 90 + y, 160 + x);
            int dx = x - 32, dy = y - 32;
            if (dx * dx + dy * dy < 100) c = COLOUR_KEY;
            if (x == 0 || y == 0) c = rgb(255, 255, 255);  // the tile's seam
            px[size_t(y) * 64 + x] = c;
        }
    return px;
}

// A 64 x 64 rope: twisted strands across v, repeating along u; the outer rows are keyed.
Pixels rope_texture() {
    Pixels px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int strand = ((x + y) / 4) % 2;
            uint16_t c = strand ? rgb(170, 120, 60) : rgb(110, 70, 30);
            if (y == 0 || y == 7) c = COLOUR_KEY;
            px[size_t(y) * 64 + x] = c;
        }
    return px;
}

// Glyphs of 3 x 5 pixels for the characters the golden texts use; '#' is ink.
struct Glyph {
    char ch;
    const char* rows;
};

const Glyph GLYPHS[] = {
    {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."}, {'C', ".###..#..#...##"},
    {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"}, {'G', ".###..#.##.#.##"},
    {'I', "###.#..#..#.###"}, {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"},
    {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"}, {'O', ".#.#.##.##.#.#."},
    {'P', "##.#.###.#..#.."}, {'R', "##.#.###.#.##.#"}, {'S', ".###...#...###."},
    {'T', "###.#..#..#..#."}, {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."},
    {'Y', "#.##.#.#..#..#."}, {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"},
    {'2', "##...#.#.#..###"}, {'3', "##...#.#...###."}, {'4', "#.##.####..#..#"},
    {'5', "####..##...###."}, {'6', ".###..####.####"}, {'7', "###..#.#..#..#."},
    {'8', "####.#####.####"}, {'9', "####.####..###."}, {':', "....#.....#...."},
    {'!', ".#..#..#.....#."}, {'-', "......###......"},
};

// A 16-cells-a-row font image of cell x cell pixels, glyphs scaled by `scale` at (1, 1) of each cell.
Pixels font_image(int cell, int scale, uint16_t ink) {
    const int w = cell * 16, h = cell * 8;
    Pixels px(size_t(w) * h, COLOUR_KEY);
    for (const Glyph& g : GLYPHS) {
        EXPECT_EQ(std::strlen(g.rows), 15u) << g.ch;
        for (int code : {int(g.ch), int(std::tolower(g.ch))}) {
            int cx = (code % 16) * cell + 1, cy = (code / 16) * cell + 1;
            for (int i = 0; i < 15; ++i)
                if (g.rows[i] == '#')
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            px[size_t(cy + (i / 3) * scale + sy) * w + cx + (i % 3) * scale + sx] = ink;
        }
    }
    return px;
}

// Writes the picture as a PNG when TAZZLE_GOLDEN_DIR asks for it, and returns its hash.
uint64_t finish(const Pixels& frame, const char* name) {
    if (const char* dir = std::getenv("TAZZLE_GOLDEN_DIR")) {
        std::string path = std::string(dir) + "/" + name + ".png";
        EXPECT_EQ(png_write_rgb565(frame.data(), path.c_str()), 0) << path;
    }
    return frame_hash(frame.data(), W * H);
}

TEST(Golden, QuadCutAtBothEdges) {
    std::unique_ptr<Loaded> tile(texture(64, 64, tile_texture()));
    Pixels frame = backdrop(30, 30, 60, 90, 60, 40);
    const QuadPoint big[4] = {{-60, 40}, {300, 100}, {250, 260}, {-20, 200}};
    const QuadPoint big_uv[4] = {{0, 0}, {3 * ONE, 0}, {3 * ONE, 2 * ONE}, {0, 2 * ONE}};
    lum_drawquad(tile->tex(), big, big_uv, frame.data());
    const QuadPoint low[4] = {{100, 250}, {180, 290}, {150, 360}, {70, 320}};  // runs off the bottom
    lum_drawquad(tile->tex(), low, big_uv, frame.data());
    EXPECT_EQ(finish(frame, "gfx_quad_cut"), 0x9d3e17da6aead0fcull);
}

// The band the world draws for a rope from a to b: 8 px wide, u along it, v across.
void draw_band(const lum_texture* tex, double ax, double ay, double bx, double by, double repeats,
               uint16_t* frame) {
    double dx = ax - bx, dy = ay - by, len = std::sqrt(dx * dx + dy * dy);
    double nx = dx / len * 4, ny = dy / len * 4;
    auto pt = [](double x, double y) { return QuadPoint{int32_t(std::floor(x)), int32_t(std::floor(y))}; };
    const QuadPoint p[4] = {pt(ax + ny, ay - nx), pt(ax - ny, ay + nx), pt(bx - ny, by + nx), pt(bx + ny, by - nx)};
    const int32_t u = int32_t(repeats * ONE);
    const QuadPoint uv[4] = {{0, 0x2000}, {0, 0}, {u, 0}, {u, 0x2000}};
    lum_drawquad(tex, p, uv, frame);
}

TEST(Golden, RopeBands) {
    std::unique_ptr<Loaded> rope(texture(64, 64, rope_texture()));
    Pixels frame = backdrop(120, 170, 220, 220, 230, 200);
    const double ropes[][5] = {
        {20, 30, 220, 250, 4.7},   // steep diagonal
        {120, 10, 120, 200, 3.0},  // vertical
        {10, 120, 300, 128, 4.5},  // nearly level, off the right edge
        {-30, 300, 200, 280, 3.6}, // rising, off the left edge
        {200, 40, 60, 90, 2.2},    // drawn from right to left
    };
    for (const auto& r : ropes) draw_band(rope->tex(), r[0], r[1], r[2], r[3], r[4], frame.data());
    EXPECT_EQ(finish(frame, "gfx_rope_bands"), 0x0e3bc2dbb236472cull);
}

TEST(Golden, TextInTheThreePresets) {
    ko_packwriter pack;
    std::vector<uint8_t> small = imag(image_chunks(128, 64, font_image(8, 1, rgb(20, 20, 20))));
    std::vector<uint8_t> regular = imag(image_chunks(256, 128, font_image(16, 3, 12)));  // shade to 12/32
    pack.add(IMAG, "Font_Small", small.data(), uint32_t(small.size()));
    pack.add(IMAG, "Font_Regular", regular.data(), uint32_t(regular.size()));
    FixturePack fx(pack);
    Pixels frame = backdrop(250, 230, 180, 200, 150, 90);
    for (int y = 250; y < 300; ++y)
        for (int x = 0; x < W; ++x) frame[size_t(y) * W + x] = rgb(40, 50, 90);

    font_set(packsys->getres(IMAG, "Font_Regular"), 16, 16, 16, BLIT_SHADE);
    font_print(120 - font_width("GAME OPTIONS") / 2, 20, frame.data(), "GAME OPTIONS");
    font_print(82, 120, frame.data(), "LEVEL: %d", 37);
    font_print(200, 160, frame.data(), "CLIPPED");
    font_set(packsys->getres(IMAG, "Font_Small"), 8, 8, 16, BLIT_KEY);
    font_print(22, 200, frame.data(), "PLAYER 1");
    font_print(122, 200, frame.data(), "LEVEL %d", 12);
    font_print(220 - font_width("DONE"), 216, frame.data(), "DONE");
    font_set(packsys->getres(IMAG, "Font_Regular"), 16, 16, 16, BLIT_WHITE);
    font_print(65, 265, frame.data(), "Tap To Start");
    EXPECT_EQ(finish(frame, "gfx_text_presets"), 0x087337bb265d8ea9ull);
}

}  // namespace
