// Scenes shared by the content tests and the world benchmark, built from the
// catalogue's kinds (content_build must have run).
#pragma once

#include "../world/level_writer.h"
#include "content/content.h"

// (a) A typical level: 6 balls on 8 ropes from 4 anchors, 2 pots, 2 platforms and a theme.
inline LevelWriter typical_scene() {
    LevelWriter w;
    w.image(IMAGE_FOREST_BACKGROUND, px(120), px(160), 0, 0, 0, 0, 0);
    w.image(IMAGE_FOREST_LAYER2, px(120), px(290), 0, 0, 0, 0, 1);
    w.image(IMAGE_PLATFORM1, px(70), px(170), 0, 0, 0, 0, 2);
    w.image(IMAGE_PLATFORM2, px(180), px(130), 0, 0, 0, 0, 2);
    w.rig(RIG_POT_RED, px(60), px(255), 0, RIG_FIXED);
    w.rig(RIG_POT_BLUE, px(180), px(255), 0, RIG_FIXED);
    int a0 = w.node(BALL_ANCHOR, px(40), px(20));
    int a1 = w.node(BALL_ANCHOR, px(100), px(20));
    int a2 = w.node(BALL_ANCHOR, px(160), px(20));
    int a3 = w.node(BALL_ANCHOR, px(210), px(20));
    int red0 = w.node(BALL_RED, px(40), px(80));
    int red1 = w.node(BALL_RED, px(100), px(90));
    int blue0 = w.node(BALL_BLUE, px(160), px(60));
    int blue1 = w.node(BALL_BLUE, px(210), px(70));
    int steel = w.node(BALL_STEEL, px(130), px(100));
    int heavy = w.node(BALL_HEAVY, px(70), px(120));
    w.taut_rope(ROPE_HEMP, a0, red0);
    w.taut_rope(ROPE_CHAIN, a1, red1);
    w.taut_rope(ROPE_HEMP, a2, blue0);
    w.taut_rope(ROPE_STRONG, a3, blue1);
    w.taut_rope(ROPE_HEMP, red1, steel);
    w.taut_rope(ROPE_POLE, blue0, steel);
    w.taut_rope(ROPE_HEMP, red0, heavy);
    w.taut_rope(ROPE_CHAIN, a1, heavy);
    return w;
}

// (b) A stress level: 256 balls heaped between two walls of 10 rigs, 100 ropes, 20 scene images.
inline LevelWriter stress_scene() {
    LevelWriter w;
    w.image(IMAGE_FOREST_BACKGROUND, px(120), px(160), 0, 0, 0, 0, 0);
    w.image(IMAGE_FOREST_LAYER2, px(120), px(300), 0, 0, 0, 0, 1);
    for (int k = 0; k < 9; ++k) {
        w.image(IMAGE_PLATFORM2, -px(14), px(310 - 16 * k), 0, 0, 0, 0, 2);
        w.image(IMAGE_PLATFORM2, px(254), px(310 - 16 * k), 0, 0, 0, 0, 2);
    }
    // Walls of planks turned upright, five a side, from the ground to above the heap.
    for (int k = 0; k < 5; ++k) {
        w.rig(RIG_SLING2_FIRST, 0x38000, px(290 - 64 * k), 0x19220, RIG_FIXED);
        w.rig(RIG_SLING2_SECOND, px(236) + 0x8000, px(290 - 64 * k), 0x19220, RIG_FIXED);
    }
    // Thirteen columns, 17 px apart, of light balls: the heap starts without overlaps and settles.
    for (int i = 0; i < 256; ++i) w.node(1 + i % 4, px(18 + 17 * (i % 13)), px(300 - 17 * (i / 13)));
    for (int i = 0; i < 100; ++i) w.taut_rope(i % 4, i, i + 13);
    return w;
}

// A busy level for the golden run: ropes, a pinned seesaw, a free pot on ropes and a drifting platform.
inline LevelWriter busy_scene() {
    LevelWriter w;
    w.image(IMAGE_FOREST_LAYER2, px(120), px(300), 0, 0, 0, 0, 1);
    w.image(IMAGE_PLATFORM1, px(170), px(220), -0x800, 0, 0, 100000, 2);  // drifts left
    w.image(IMAGE_PLATFORM2, px(40), px(180), 0, 0, 0, 0, 2);
    int seesaw = w.rig(RIG_SLING2_FIRST, px(120), px(200), 0, RIG_PINNED);
    int pot = w.rig(RIG_POT_RED, px(60), px(110), 0, RIG_FREE);
    w.rig(RIG_POT_BLUE, px(200), px(270), 0, RIG_FIXED);
    int a0 = w.node(BALL_ANCHOR, px(30), px(20));
    int a1 = w.node(BALL_ANCHOR, px(90), px(20));
    int left = w.node(BALL_ANCHOR, -px(27), -px(23), pot);  // nodes carried by rigs are anchors
    int right = w.node(BALL_ANCHOR, px(27), -px(23), pot);
    int red = w.node(BALL_RED, px(100), px(150));
    int heavy = w.node(BALL_HEAVY, px(150), px(60));
    int a2 = w.node(BALL_ANCHOR, px(150), px(20));
    int blue = w.node(BALL_BLUE, px(200), px(100));
    int a3 = w.node(BALL_ANCHOR, px(200), px(20));
    w.node(BALL_STEEL, px(120), px(185));
    int green = w.node(BALL_GREEN, px(60), px(60));
    int peg = w.node(BALL_ANCHOR, px(28), 0, seesaw);
    int weight = w.node(BALL_STEEL, px(150), px(240));
    w.rope(ROPE_CHAIN, a0, left, px(70), px(70));
    w.rope(ROPE_CHAIN, a1, right, px(70), px(70));
    w.taut_rope(ROPE_HEMP, a2, heavy);
    w.taut_rope(ROPE_HEMP, a3, blue);
    w.taut_rope(ROPE_STRONG, blue, red);
    w.taut_rope(ROPE_HEMP, a0, green);
    w.rope(ROPE_POLE, a1, red, px(120), px(120));
    w.rope(ROPE_HEMP, peg, weight, px(40), px(40));  // hangs from the seesaw's right arm
    return w;
}

// Rope cuts of the golden run: {step, rope slot}.
struct ScheduledCut {
    int step;
    int slot;
};
constexpr ScheduledCut BUSY_CUTS[] = {{200, 2}, {500, 3}, {700, 6}, {900, 0}, {1500, 1}, {2000, 5}, {2400, 4}};
