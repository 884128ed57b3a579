// The physics step: integration order, ropes, rig modes, angle wrap and the world band.
#include "fixture.h"

// Gravity adds 3276 units of velocity a step. A node moves by its old velocity before gravity, so
// it stands still in step 1 and then falls 3276, 9828, 19656. A rig takes gravity first and keeps
// one step ahead.
TEST_F(WorldTest, NodesMoveBeforeGravityAndRigsAfter) {
    LevelWriter level;
    level.rig(0, px(100), px(100), 0, RIG_FREE);
    level.node(4, px(20), px(50));
    ASSERT_EQ(level.start(), 0);
    const Fixed node_falls[] = {0, 3276, 9828, 19656};
    const Fixed rig_falls[] = {3276, 9828, 19656, 32760};
    for (int step = 0; step < 4; ++step) {
        world_step(0);
        EXPECT_EQ(world.nodes[0]->pos.y - px(50), node_falls[step]) << "step " << step + 1;
        EXPECT_EQ(world.rigs[0]->pos.y - px(100), rig_falls[step]) << "step " << step + 1;
    }
}

// The cases make 0x6487E one turn. A negative angle gains a turn, so -0x10000 becomes 0x5487E, and
// one unit over a turn drops to 1. Spin is clamped to 6862 either way before it is added, and the
// sum is then wrapped.
TEST_F(WorldTest, AngleWrapsIntoOneTurn) {
    struct Case {
        Fixed angle, spin, wrapped;
    } cases[] = {
        {-0x10000, 0, 0x5487E},
        {0x6487F, 0, 1},
        {0x6487E, 0, 0x6487E},  // exactly one turn stays
        {0x64000, 8000, 0x64000 + 6862 - 0x6487E},  // spin clamped before the advance
        {0x100, -8000, 0x100 - 6862 + 0x6487E},
    };
    for (const Case& c : cases) {
        LevelWriter level;
        level.rig(0, px(100), px(100), c.angle, RIG_PINNED);
        ASSERT_EQ(level.start(), 0);
        world.rigs[0]->spin = c.spin;
        world_step(0);
        EXPECT_EQ(world.rigs[0]->angle, c.wrapped) << c.angle;
    }
}

TEST_F(WorldTest, RigModesDecideWhatAnImpulseDoes) {
    struct Case {
        int mode;
        bool moves;
        bool turns;
    } cases[] = {{RIG_FREE, true, true}, {RIG_PINNED, false, true}, {-3, false, true}, {RIG_FIXED, false, false}, {7, false, false}};
    for (const Case& c : cases) {
        LevelWriter level;
        level.rig(0, px(100), px(100), 0, c.mode);
        ASSERT_EQ(level.start(), 0);
        Rig* rig = world.rigs[0];
        // The impulse lands 10 px right of the centre, so it gives spin in every mode, fixed
        // included. Only the step decides what moves. Mode -3 acts as pinned and 7 acts as fixed.
        rig_apply_impulse(rig, Vec2{px(1), px(1)}, Vec2{px(110), px(100)});
        ASSERT_NE(rig->spin, 0);
        world_step(0);
        EXPECT_EQ(rig->pos.x != px(100), c.moves) << c.mode;
        EXPECT_EQ(rig->angle != 0, c.turns) << c.mode;
        // The step also clears the velocity of a rig that may not move.
        if (!c.moves) {
            EXPECT_EQ(rig->vel.x, 0);
        }
    }
}

TEST_F(WorldTest, WorkedRopeCase) {
    LevelWriter level;
    level.node(4, 0, 0);
    level.node(4, 0, px(50));
    level.rope(1, 0, 1, px(40), px(50));
    ASSERT_EQ(level.start(), 0);
    // Replaced after start, before the update. The 10 px stretch (50 against a rest of 40) times
    // 0x8000 gives 5 px, which each end takes toward the other. The last field is 0 and the length
    // is unchanged, so nothing more is added.
    rope_kinds[1] = RopeKind{0, nullptr, 0x8000, 0};
    rope_update(world.ropes[0]);
    EXPECT_EQ(world.nodes[0]->vel.y, px(5));
    EXPECT_EQ(world.nodes[1]->vel.y, -px(5));
    EXPECT_EQ(world.nodes[0]->vel.x, 0);
    EXPECT_EQ(world.ropes[0]->last_length, px(50));
}

// A slack rope pulls nothing, but a rigid one pushes its ends apart by its compression times
// 0x8000. The 0x1000 factor scales the change since last_length, 32 to 30 px, and pushes even a
// slack rope's ends apart by 0.125 px. Ends under a pixel apart get no push.
TEST_F(WorldTest, SlackRigidAndShortRopes) {
    struct Case {
        const char* name;
        int flags;
        Fixed distance, rest, last;
        Fixed push;  // velocity of end b along y
    } cases[] = {
        {"slack rope", 0, px(30), px(40), px(30), 0},
        {"slack pole", ROPE_RIGID, px(30), px(40), px(30), fixed_mul(-px(10), 0x8000) * -1},
        {"damped shortening", 0, px(30), px(40), px(32), fixed_mul(-px(2), 0x1000) * -1},
        {"shorter than a pixel", ROPE_RIGID, 0x8000, px(40), px(3), 0},
    };
    for (const Case& c : cases) {
        LevelWriter level;
        level.node(4, px(10), px(10));
        level.node(4, px(10), px(10) + c.distance);
        level.rope(1, 0, 1, c.rest, c.last);
        ASSERT_EQ(level.start(), 0);
        rope_kinds[1] = RopeKind{c.flags, nullptr, 0x8000, 0x1000};
        rope_update(world.ropes[0]);
        EXPECT_EQ(world.nodes[1]->vel.y, c.push) << c.name;
        EXPECT_EQ(world.nodes[0]->vel.y, -c.push) << c.name;
        EXPECT_EQ(world.ropes[0]->last_length, c.distance) << c.name;
    }
}

// Only a position past 500 px removes. Node 0 sits exactly at 500 with no velocity, does not move
// in its first step, and so stays.
TEST_F(WorldTest, LeavingTheBandRemovesNodesWithTheirRopesAndRigsWithTheirNodes) {
    LevelWriter level;
    level.rig(0, px(100), px(500) - 3275, 0, RIG_FREE);  // one unit past 500 after its first update
    level.node(4, px(10), px(500));
    level.node(3, px(10), px(500) + 1);
    level.node(4, px(30), px(10));
    level.node(4, 0, 0, 0);
    level.rope(0, 1, 2, px(300), px(300));
    level.rope(0, 0, 1, px(300), px(300));
    ASSERT_EQ(level.start(), 0);
    world.nodes[1]->pos.y = px(500) + 1;
    world_step(0);
    EXPECT_NE(world.nodes[0], nullptr);  // exactly 500.0 stays
    EXPECT_EQ(world.nodes[1], nullptr);
    EXPECT_EQ(world.ropes[0], nullptr);
    EXPECT_EQ(world.ropes[1], nullptr);  // went with its end, node 1
    EXPECT_EQ(level_outcome, -1);        // a red ball left the world
    EXPECT_EQ(world.rigs[0], nullptr);
    EXPECT_EQ(world.nodes[3], nullptr);  // carried away by its rig
    EXPECT_NE(world.nodes[2], nullptr);
}

// The image moves only on the steps with scene time 3 and 4, so the window's start is included and
// its end excluded. Over those two steps y goes from 10 to 6.
TEST_F(WorldTest, ScenesDriftOnlyInsideTheirWindow) {
    LevelWriter level;
    level.image(0, px(10), px(10), px(1), -px(2), 3, 5, 0);
    ASSERT_EQ(level.start(), 0);
    const int expected_x[] = {10, 10, 10, 11, 12, 12};
    for (int t = 0; t < 6; ++t) {
        world_step(t);
        EXPECT_EQ(world.images[0]->pos.x, px(expected_x[t])) << t;
    }
    EXPECT_EQ(world.images[0]->pos.y, px(6));
}

TEST_F(WorldTest, StaticNodesNeverMove) {
    node_kinds[0].flags = NODE_STATIC;
    LevelWriter level;
    level.node(0, px(50), px(50));
    level.node(4, px(50), px(58));  // overlapping, but a static node takes part in no collision
    ASSERT_EQ(level.start(), 0);
    world.nodes[0]->vel = Vec2{px(3), px(3)};
    world_step(0);
    EXPECT_EQ(world.nodes[0]->pos.x, px(50));
    EXPECT_EQ(world.nodes[0]->pos.y, px(50));
    // A static node has its velocity cleared as well.
    EXPECT_EQ(world.nodes[0]->vel.x, 0);
    // Nodes move before gravity, so node 1 stays at 58 px through its first step unless a
    // collision pushes it.
    EXPECT_EQ(world.nodes[1]->pos.y, px(58));
}
