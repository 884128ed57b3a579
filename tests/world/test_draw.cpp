// World drawing: layers, sprite placement, animation frames, rope bands.
#include <vector>

#include "gfx/gfx.h"
#include "fixture.h"

namespace {

// A solid texture, or one whose right half (columns 32 and up) has a second colour.
struct FakeImage {
    // Header bytes 4 to 7 hold the width and then the height, each as a little-endian 16-bit
    // value. tex.pixels points into the vector below and res.object points at tex, so a copied or
    // moved FakeImage leaves its res aimed at the original.
    lum_texture tex{};
    std::vector<uint16_t> pixels;
    PackResource res{};

    // A right_half of 0 means no second colour, and it only shows once the width passes 32: a
    // 40-wide image gets columns 32 to 39 recoloured, and a 10-wide one gets none.
    FakeImage(int w, int h, uint16_t colour, uint16_t right_half = 0) : pixels(size_t(w) * h, colour) {
        tex.header[4] = uint8_t(w);
        tex.header[5] = uint8_t(w >> 8);
        tex.header[6] = uint8_t(h);
        tex.header[7] = uint8_t(h >> 8);
        if (right_half)
            for (int y = 0; y < h; ++y)
                for (int x = 32; x < w; ++x) pixels[size_t(y) * w + x] = right_half;
        tex.pixels = pixels.data();
        res.object = &tex;
    }
};

constexpr uint16_t BLANK = 0x0000;

struct Screen {
    // 240 columns by 320 rows, stored row-major. at() has no bounds check, so x must stay below
    // 240 and y below 320.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(240 * 320, BLANK);
    uint16_t at(int x, int y) const { return pixels[size_t(y) * 240 + x]; }
    uint16_t* data() { return pixels.data(); }
};

}  // namespace

// The last argument of image() is the layer. Layer 9 is expected over node sprites, layer 7 under
// them, and layer 8 not drawn at all.
TEST_F(WorldTest, LayersAndSpritePlacement) {
    FakeImage back(40, 40, 0x1111), hidden(40, 40, 0x2222), front(10, 10, 0x3333), ball(32, 32, 0x4444);
    image_kinds[0].image = &back.res;
    image_kinds[1].image = &hidden.res;
    image_kinds[2].image = &front.res;
    node_kinds[4].frames[0] = &ball.res;
    LevelWriter level;
    level.image(2, px(100), px(200), 0, 0, 0, 0, 9);
    level.image(0, px(100), px(200), 0, 0, 0, 0, 7);
    level.image(1, px(50), px(50), 0, 0, 0, 0, 8);
    level.node(4, px(100) + 0x8000, px(200));  // x = 100.5
    ASSERT_EQ(level.start(), 0);
    Screen screen;
    world_draw(screen.data(), 0);
    EXPECT_EQ(screen.at(100, 200), 0x3333);  // layer 9 in front of the ball
    // The sprite's left edge is 100.5 − 16 = 84.5, which lands on column 84, so its 32 columns run
    // from 84 to 115.
    EXPECT_EQ(screen.at(84, 200), 0x4444);   // a 32-px sprite at 100.5 starts at column 84
    EXPECT_EQ(screen.at(115, 200), 0x4444);
    EXPECT_EQ(screen.at(116, 200), 0x1111);  // layer 7 behind
    EXPECT_EQ(screen.at(83, 200), 0x1111);
    EXPECT_EQ(screen.at(50, 50), BLANK);     // layer 8 is never drawn
}

TEST_F(WorldTest, AnimationFrameSelection) {
    FakeImage frames[4] = {{8, 8, 0x0100}, {8, 8, 0x0200}, {8, 8, 0x0300}, {8, 8, 0x0400}};
    node_kinds[4].frame_count = 4;
    for (int i = 0; i < 4; ++i) node_kinds[4].frames[i] = &frames[i].res;
    node_kinds[5].flags = NODE_HIDDEN;
    node_kinds[5].frames[0] = &frames[0].res;
    LevelWriter level;
    level.node(4, px(20), px(20));
    level.node(5, px(60), px(20));
    ASSERT_EQ(level.start(), 0);
    struct Case {
        int frame;
        uint16_t colour;
    } cases[] = {{0, 0x0100}, {1, 0x0100}, {2, 0x0200}, {6, 0x0400}, {9, 0x0100}, {-3, BLANK}};
    for (const Case& c : cases) {
        Screen screen;
        world_draw(screen.data(), c.frame);
        EXPECT_EQ(screen.at(20, 20), c.colour) << c.frame;
        EXPECT_EQ(screen.at(60, 20), BLANK) << "hidden kinds are not drawn";
    }
}

TEST_F(WorldTest, RopeBandsAndRigQuads) {
    // The rope texture's columns 32 and up carry 0x0BB0, so the colour at x = 50 shows which
    // texture column was sampled: column 19 is in the left half and column 38 in the right.
    FakeImage rope(64, 64, 0x0AA0, 0x0BB0), pot(64, 64, 0x0CC0), selection(64, 64, 0x0DD0);
    rope_kinds[0].image = &rope.res;
    rig_kinds[0].parts[0] = RigPart{&pot.res,
                                    {{-px(32), -px(32)}, {px(32), -px(32)}, {px(32), px(32)}, {-px(32), px(32)}},
                                    {{0, 0}, {FIXED_ONE, 0}, {FIXED_ONE, FIXED_ONE}, {0, FIXED_ONE}}};
    struct Case {
        const char* name;
        Fixed rest;
        uint16_t at_50;  // 30 px along: texture column 19 once per 64 px of rest length, 38 twice
    } cases[] = {{"rest 64: once along", px(64), 0x0AA0}, {"rest 128: twice along", px(128), 0x0BB0}};
    for (const Case& c : cases) {
        LevelWriter level;
        level.rig(0, px(150), px(250), 0, RIG_FIXED);
        // With the other node at x = 120, the rope spans 100 px, which puts x = 50 at 30 px along
        // it.
        level.node(4, px(20), px(100));
        level.node(4, px(120), px(100));
        level.rope(0, 0, 1, c.rest, c.rest);
        ASSERT_EQ(level.start(), 0);
        Screen screen;
        world_draw(screen.data(), 0);
        EXPECT_EQ(screen.at(50, 100), c.at_50) << c.name;
        // Row 103 is still inside the rope band and row 106 is outside it, which bounds the band's
        // thickness from both sides.
        EXPECT_EQ(screen.at(50, 103), c.at_50) << c.name;
        EXPECT_EQ(screen.at(50, 106), BLANK) << c.name;
        // The pot quad spans ±32 px around the rig, with UVs covering the whole texture, so the
        // rig's own position shows the pot colour.
        EXPECT_EQ(screen.at(150, 250), 0x0CC0) << c.name;

        Screen selected;
        world_draw_rope_selection(world.ropes[0], selected.data(), &selection.res);
        EXPECT_EQ(selected.at(45, 100), 0x0DD0) << c.name;
        world_draw_rope_selection(world.ropes[0], selected.data(), nullptr);  // no picture: nothing
        // A null rope must be accepted as well.
        world_draw_rope_selection(nullptr, selected.data(), &selection.res);
    }
}

// The second node sits straight below the first, so the rope's length equals c.length. Exactly one
// pixel is drawn, and one unit less is not.
TEST_F(WorldTest, RopesShorterThanOnePixelAreNotDrawn) {
    FakeImage rope(64, 64, 0x0AA0);
    rope_kinds[0].image = &rope.res;
    struct Case {
        Fixed length;
        bool drawn;
    } cases[] = {{FIXED_ONE, true}, {FIXED_ONE - 1, false}};
    for (const Case& c : cases) {
        LevelWriter level;
        level.node(4, px(100), px(100));
        level.node(4, px(100), px(100) + c.length);
        level.rope(0, 0, 1, px(1), px(1));
        ASSERT_EQ(level.start(), 0);
        // This is set after start(), so node sprites are skipped at draw time and the pixel at
        // (100, 100) can only come from the rope.
        node_kinds[4].flags = NODE_HIDDEN;
        Screen screen;
        world_draw(screen.data(), 0);
        EXPECT_EQ(screen.at(100, 100) == 0x0AA0, c.drawn) << c.length;
    }
}

// Nothing is asserted here. Fifty rounds of stepping, drawing, picking and selection drawing, with
// records at the integer limits, must simply run without crashing or tripping the sanitizer.
TEST_F(WorldTest, ExtremeRecordValuesRunDrawAndPick) {
    FakeImage ball(32, 32, 0x1111), quad(64, 64, 0x2222), plate(88, 16, 0x3333);
    for (int k = 0; k < 8; ++k) node_kinds[k].frames[0] = &ball.res;
    rope_kinds[2].image = &quad.res;
    build_pot(1, &quad.res, 0x02);
    rig_kinds[1].reach = INT32_MAX;
    build_platform(2, &plate.res, -40, -8, 40, 8);
    image_kinds[2].reach = INT32_MAX;
    LevelWriter level;
    level.rig(1, INT32_MAX, INT32_MIN + 5, INT32_MIN, INT32_MIN);
    level.rig(1, INT32_MIN, px(100), INT32_MAX, RIG_FREE);
    level.node(3, INT32_MAX, INT32_MAX - px(600));
    level.node(3, INT32_MIN, -px(499));
    level.node(4, INT32_MAX, INT32_MIN, 0);
    level.node(4, -px(1), px(1), 1);
    level.rope(2, 0, 1, INT32_MIN, INT32_MAX);
    level.rope(2, 2, 3, INT32_MAX, INT32_MIN);
    // A rope whose two ends are the same node, with zero rest and last lengths.
    level.rope(2, 1, 1, 0, 0);
    level.image(2, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN);
    ASSERT_EQ(level.start(), 0);
    std::vector<uint16_t> screen(240 * 320);
    for (int step = 0; step < 50; ++step) {
        world_step(step);
        world_draw(screen.data(), step);
        world_pick_rope(step * 5, step * 7);
        // Every used slot is passed, including any that have been emptied, which relies on the
        // null-rope case being accepted.
        for (int r = 0; r < world.rope_count; ++r) world_draw_rope_selection(world.ropes[r], screen.data(), &quad.res);
    }
}
