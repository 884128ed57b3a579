// Picking a rope under a tap.
#include "fixture.h"

// Both ends sit at x 20 and 120, so x 70 is the middle. A hit needs under 8 px and a tap level
// with the rope's span: 5 px past an end on its line misses, while 3 px over that end hits.
TEST_F(WorldTest, PickFindsTheLowestRopeWithinEightPixels) {
    // 65536 / 10 rounded up, so the 7.9 px cases fall just under 7.9 px.
    const Fixed tenth = 6554;  // 0.1 px
    struct Case {
        const char* name;
        Fixed rope_y;
        int x, y;
        int slot;
    } cases[] = {
        {"7.9 px beside the middle", px(100) + tenth, 70, 108, 0},
        {"8.0 px beside the middle", px(100), 70, 108, -1},
        {"7.9 px above", px(100) - tenth, 70, 92, 0},
        {"on the rope", px(100), 70, 100, 0},
        {"beyond the far end on its line", px(100), 125, 100, -1},
        {"before the near end on its line", px(100), 15, 100, -1},
        {"over the far end", px(100), 120, 103, 0},
    };
    for (const Case& c : cases) {
        LevelWriter level;
        level.node(4, px(20), c.rope_y);
        level.node(4, px(120), c.rope_y);
        level.rope(0, 0, 1, px(100), px(100));
        ASSERT_EQ(level.start(), 0);
        EXPECT_EQ(world_pick_rope(c.x, c.y), c.slot) << c.name;
    }
}

// Ropes 1 and 2 lie on the two diagonals of one 100 px square and cross at (70, 70). Both are 0 px
// from the tap, so the lower slot wins until it is cut.
TEST_F(WorldTest, PickPrefersLowerSlotsAndSkipsShortRopes) {
    LevelWriter level;
    level.node(4, px(20), px(20));
    level.node(4, px(120), px(120));
    level.node(4, px(120), px(20));
    level.node(4, px(20), px(120));
    level.node(4, px(200), px(200));
    level.node(4, px(207), px(200));
    level.rope(0, 4, 5, px(7), px(7));  // 7 px: too short to pick
    level.rope(0, 2, 3, px(141), px(141));
    level.rope(0, 0, 1, px(141), px(141));
    ASSERT_EQ(level.start(), 0);
    EXPECT_EQ(world_pick_rope(70, 70), 1);
    world_cut_rope(1);
    EXPECT_EQ(world_pick_rope(70, 70), 2);
    EXPECT_EQ(world_pick_rope(203, 200), -1);
}
