// Fixed point, vectors, the rig transform, impulses and removal.
#include "fixture.h"

TEST(FixedPoint, MulRoundsDownAndDivTruncates) {
    struct Case {
        Fixed a, b, mul, div;
    } cases[] = {
        {-1, 1, -1, -65536},                     // product rounds toward minus infinity
        {-1, 0x20000, -2, 0},                    // quotient truncates toward zero
        {0x10000, 0x10000, 0x10000, 0x10000},
        {0x18000, -0x20000, -0x30000, -0xC000},
        {0x30000, 0x50000, 0xF0000, 0x9999},
        {0x10000, 0, 0, 0},                      // division by zero is defined as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixed_mul(c.a, c.b), c.mul) << c.a << " * " << c.b;
        EXPECT_EQ(fixed_div(c.a, c.b), c.div) << c.a << " / " << c.b;
    }
}

// The length is taken from the sum of squares, so (3, 4) px gives 5 px. The two INT32_MIN
// components saturate the result at INT32_MAX.
TEST(FixedPoint, VectorLengthUsesSingleSquaresAndTruncates) {
    struct Case {
        Vec2 v;
        Fixed length;
    } cases[] = {
        {{px(3), px(4)}, px(5)},
        {{px(-3), px(-4)}, px(5)},
        {{0, 0}, 0},
        {{0x100001, 0}, 0x100000},  // the single-precision square drops the last unit
        {{1, 1}, 1},                 // sqrt(2) truncated
        {{INT32_MIN, INT32_MIN}, INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(vec_length(c.v), c.length) << c.v.x << "," << c.v.y;
}

// (2, 3)·(5, −1) = 10 − 3 = 7, and the cross product is 2·(−1) − 3·5 = −17. Scaling by 0x8000
// halves each component.
TEST(FixedPoint, VectorOperations) {
    Vec2 a{px(2), px(3)}, b{px(5), -px(1)};
    EXPECT_EQ(vec_dot(a, b), px(7));
    EXPECT_EQ(vec_cross(a, b), -px(17));
    Vec2 s = vec_scale(a, 0x8000);
    EXPECT_EQ(s.x, px(1));
    EXPECT_EQ(s.y, 0x18000);
    Vec2 d = vec_divide(a, px(2));
    EXPECT_EQ(d.x, px(1));
    EXPECT_EQ(d.y, 0x18000);
    // (3, 4) / 5 = (0.6, 0.8), truncated to 0x9999 and 0xCCCC. A zero vector comes back as zero
    // rather than being divided by its zero length.
    Vec2 n = vec_normalise(Vec2{px(3), px(4)});
    EXPECT_EQ(n.x, 0x9999);
    EXPECT_EQ(n.y, 0xCCCC);
    Vec2 z = vec_normalise(Vec2{0, 0});
    EXPECT_EQ(z.x, 0);
    EXPECT_EQ(z.y, 0);
}

// Sine and cosine are scaled by 65535 and truncated toward zero. Angle 0x10000 is one radian: cos
// 1 × 65535 ≈ 35408.3 and sin 1 × 65535 ≈ 55145.8. Near a half turn, a cosine just above −1
// becomes −65534.
TEST(RigTransform, AngleGivesTruncatedSineAndCosine) {
    struct Case {
        Fixed angle, cos, sin;
    } cases[] = {
        {0, 65535, 0},
        {0x19220, 0, 65534},  // just past a quarter turn
        {0x3243F, -65534, 0},
        {0x6487E, 65534, 0},
        {0x10000, 35408, 55145},
    };
    for (const Case& c : cases) {
        Rig rig{};
        rig.angle = c.angle;
        rig_set_angle(&rig);
        EXPECT_EQ(rig.cos_angle, c.cos) << c.angle;
        EXPECT_EQ(rig.sin_angle, c.sin) << c.angle;
    }
}

// At angle 0 the cosine is 65535, not 65536, so 32 px (0x200000) comes out as 0x200000 × 65535 /
// 65536 = 0x1FFFE0.
TEST(RigTransform, LocalPointsComeOutOneUnitInSixtyFiveThousandShort) {
    Rig rig{};
    rig.pos = Vec2{px(100), px(50)};
    rig_set_angle(&rig);
    Vec2 p = rig_local_to_world(&rig, Vec2{px(32), 0});
    EXPECT_EQ(p.x, px(100) + 0x1FFFE0);
    EXPECT_EQ(p.y, px(50));
    Vec2 q = rig_local_to_world(&rig, Vec2{0, -px(32)});
    EXPECT_EQ(q.x, px(100));
    EXPECT_EQ(q.y, px(50) - 0x1FFFE0);
}

TEST_F(WorldTest, ImpulsesGoToTheNodeOrItsRig) {
    LevelWriter level;
    level.rig(0, px(100), px(100), 0, RIG_PINNED);
    level.node(1, px(10), px(10));
    level.node(1, px(32), 0, 0);
    ASSERT_EQ(level.start(), 0);
    // Mass is read when the impulse is applied, so setting it after start() still takes effect:
    // (1, −3) / 2 = (0.5, −1.5).
    node_kinds[1].mass = px(2);
    node_apply_impulse(world.nodes[0], Vec2{px(1), -px(3)});
    EXPECT_EQ(world.nodes[0]->vel.x, 0x8000);
    EXPECT_EQ(world.nodes[0]->vel.y, -0x18000);

    // On a rig: velocity by the rig's mass, spin by the cross product over the inertia.
    node_apply_impulse(world.nodes[1], Vec2{0, px(1)});
    Rig* rig = world.rigs[0];
    EXPECT_EQ(rig->vel.x, 0);
    EXPECT_EQ(rig->vel.y, 0x2000);
    // The lever arm is the node's world offset of 0x1FFFE0 along x. It is crossed with the impulse
    // (0, 1), then integer-divided by 16384.
    EXPECT_EQ(rig->spin, fixed_mul(0x1FFFE0, px(1)) / 16384);
    // The node on the rig keeps its own velocity, because the impulse goes to the rig alone.
    EXPECT_EQ(world.nodes[1]->vel.y, 0);
}

// With an arm of (1 px, 0) the cross product equals jy, so spin is jy / 16384 under C++ integer
// division: −16383 gives 0 rather than −1, and 49152 gives 3.
TEST(RigImpulse, SpinUsesIntegerDivisionTowardZero) {
    RigKind kind{};
    kind.mass = px(8);
    kind.inertia = 16384;
    struct Case {
        Fixed jy;
        Fixed spin;
    } cases[] = {{16383, 0}, {16384, 1}, {-16383, 0}, {-16384, -1}, {49152, 3}};
    for (const Case& c : cases) {
        Rig rig{};
        rig.kind = &kind;
        rig_apply_impulse(&rig, Vec2{0, c.jy}, Vec2{px(1), 0});
        EXPECT_EQ(rig.spin, c.spin) << c.jy;
    }
}

// Removing an unmatched node of type 1, 2, 3, 6 or 7 while the outcome is 0 sets the outcome to
// −1. Types 0, 4 and 5, a matched node, or an outcome already at 1 leave it unchanged.
TEST_F(WorldTest, RemovingANodeAppliesTheLostBallRule) {
    struct Case {
        int type;
        int matched;
        int outcome_before;
        int outcome_after;
    } cases[] = {
        {6, 0, 0, -1}, {1, 0, 0, -1}, {2, 0, 0, -1}, {3, 0, 0, -1}, {7, 0, 0, -1},
        {4, 0, 0, 0},  {5, 0, 0, 0},  {0, 0, 0, 0},  {1, 1, 0, 0},  {1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        LevelWriter level;
        level.node(c.type, px(10), px(10));
        ASSERT_EQ(level.start(), 0);
        world.nodes[0]->matched = c.matched;
        level_outcome = c.outcome_before;
        node_remove(0);
        // Removal empties the slot in place rather than compacting the array.
        EXPECT_EQ(world.nodes[0], nullptr);
        EXPECT_EQ(level_outcome, c.outcome_after) << "type " << c.type;
    }
}

TEST_F(WorldTest, RemovalTakesRopesAndRigNodesAlong) {
    LevelWriter level;
    level.rig(0, px(100), px(100), 0, RIG_PINNED);
    level.rig(0, px(200), px(100), 0, RIG_PINNED);
    int on_rig = level.node(4, px(5), 0, 0);
    int far = level.node(4, px(10), px(300));
    int other_rig = level.node(4, px(5), 0, 1);
    int near = level.node(4, px(20), px(20));
    level.rope(0, on_rig, far, px(10), px(10));
    level.rope(0, near, far, px(10), px(10));
    level.rope(0, near, other_rig, px(10), px(10));
    ASSERT_EQ(level.start(), 0);

    node_remove(far);  // both ropes naming it go, however far the other end
    EXPECT_EQ(world.ropes[0], nullptr);
    EXPECT_EQ(world.ropes[1], nullptr);
    ASSERT_NE(world.ropes[2], nullptr);

    // rig_remove takes the nodes on that rig and the ropes tied to them. Nodes on another rig and
    // free nodes stay.
    rig_remove(1);
    EXPECT_EQ(world.rigs[1], nullptr);
    EXPECT_EQ(world.nodes[other_rig], nullptr);
    EXPECT_EQ(world.ropes[2], nullptr);
    EXPECT_NE(world.nodes[on_rig], nullptr);
    EXPECT_NE(world.nodes[near], nullptr);
    EXPECT_EQ(world.rope_count, 3);  // used counts never shrink
}

TEST_F(WorldTest, CutClearAndRopeLookup) {
    LevelWriter level;
    level.node(3, px(10), px(10));
    level.node(4, px(10), px(40));
    level.rope(0, 0, 1, px(30), px(30));
    ASSERT_EQ(level.start(), 0);
    EXPECT_EQ(world_rope(0), world.ropes[0]);
    EXPECT_EQ(world_rope(1), nullptr);
    // Negative and out-of-range indices give null instead of reading outside the array.
    EXPECT_EQ(world_rope(-1), nullptr);
    // Cutting returns −1 for a slot past the used count or one already emptied, and 0 when it
    // removes a rope.
    EXPECT_EQ(world_cut_rope(1), -1);
    EXPECT_EQ(world_cut_rope(0), 0);
    EXPECT_EQ(world_rope(0), nullptr);
    EXPECT_EQ(world_cut_rope(0), -1);

    world_clear();  // destroys the red ball: lost
    EXPECT_EQ(level_outcome, -1);
    EXPECT_EQ(world.node_count + world.rope_count + world.rig_count + world.image_count, 0);
}
