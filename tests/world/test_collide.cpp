// Collisions and the delivery rules, with the worked cases.
#include <cmath>

#include "fixture.h"

namespace {

// Reach as the catalogue computes it: farthest segment end plus 8 px.
Fixed reach_of(const Segment* segments, int count) {
    // Takes the largest distance from the local origin to any segment end. For the 80x16 platform
    // the corner gives sqrt(40² + 8²) ≈ 40.79 px, so the reach is about 48.79 px.
    Fixed largest = 0;
    for (int i = 0; i < count; ++i) {
        largest = std::max(largest, vec_length(segments[i].from));
        largest = std::max(largest, vec_length(segments[i].to));
    }
    return largest + px(8);
}

// Counts only the recorded sounds whose sample is pot_sound. Hit sounds from the same contact are
// ignored.
int pot_sounds() {
    int n = 0;
    for (const HeardSound& s : heard()) n += s.sample == pot_sound;
    return n;
}

}  // namespace

// Both nodes are kind 4: radius 8, mass 1 and bounce 1. With centres 15 px apart, each is pushed
// 0x8200, which is half of 0x10400. The impulse swaps their velocities whichever way `a` moves.
// The volume is J/8, for example 1.0/8 = 0x2000. A sound plays only when J/8 exceeds 0x1000: J =
// 0x8006 gives no sound, and J = 0x8008 gives 0x1001.
TEST_F(WorldTest, NodePairsPushApartAndExchangeImpulses) {
    struct Case {
        const char* name;
        Vec2 a_pos, a_vel;
        Vec2 a_pos_after, a_vel_after, b_pos_after, b_vel_after;
        Fixed volume;  // 0: no sound
    } cases[] = {
        {"worked case", {px(100), px(100)}, {-px(1), 0},
         {px(100) + 0x8200, px(100)}, {0, 0}, {px(85) - 0x8200, px(100)}, {-px(1), 0}, 0x2000},
        {"separating still pulls together", {px(100), px(100)}, {px(1), 0},
         {px(100) + 0x8200, px(100)}, {0, 0}, {px(85) - 0x8200, px(100)}, {px(1), 0}, 0x2000},
        {"J/8 exactly at the threshold", {px(100), px(100)}, {-0x8007, 0},
         {px(100) + 0x8200, px(100)}, {-0x8007 + 0x8006, 0}, {px(85) - 0x8200, px(100)}, {-0x8006, 0}, 0},
        {"one unit over the threshold", {px(100), px(100)}, {-0x8008, 0},
         {px(100) + 0x8200, px(100)}, {0, 0}, {px(85) - 0x8200, px(100)}, {-0x8008, 0}, 0x1001},
        {"same point: no push, no impulse", {px(85), px(100)}, {-px(1), 0},
         {px(85), px(100)}, {-px(1), 0}, {px(85), px(100)}, {0, 0}, 0},
        {"16 px apart: no contact", {px(101), px(100)}, {-px(1), 0},
         {px(101), px(100)}, {-px(1), 0}, {px(85), px(100)}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        LevelWriter level;
        level.node(4, px(85), px(100));
        level.node(4, c.a_pos.x, c.a_pos.y);
        ASSERT_EQ(level.start(), 0);
        // Clears the sounds from loading, so only sounds from collide_nodes are counted.
        heard().clear();
        // Nodes are numbered in the order they were written, so the moving node `a` is index 1.
        Node* a = world.nodes[1];
        Node* b = world.nodes[0];
        a->vel = c.a_vel;
        collide_nodes(a, b);
        EXPECT_EQ(a->pos.x, c.a_pos_after.x) << c.name;
        EXPECT_EQ(a->pos.y, c.a_pos_after.y) << c.name;
        EXPECT_EQ(a->vel.x, c.a_vel_after.x) << c.name;
        EXPECT_EQ(a->vel.y, c.a_vel_after.y) << c.name;
        EXPECT_EQ(b->pos.x, c.b_pos_after.x) << c.name;
        EXPECT_EQ(b->vel.x, c.b_vel_after.x) << c.name;
        EXPECT_EQ(b->vel.y, c.b_vel_after.y) << c.name;
        if (c.volume == 0) {
            EXPECT_TRUE(heard().empty()) << c.name;
        } else {
            ASSERT_EQ(heard().size(), 1u) << c.name;
            EXPECT_EQ(heard()[0].sample, node_kinds[4].hit_sound);
            EXPECT_EQ(heard()[0].volume, c.volume) << c.name;
            EXPECT_EQ(heard()[0].rate, SOUND_RATE);
        }
    }
}

TEST_F(WorldTest, HeavierNodesMoveLess) {
    // px(3) is used as a mass of 3.0, because px only multiplies by FIXED_ONE.
    node_kinds[5].mass = px(3);
    LevelWriter level;
    level.node(5, px(85), px(100));
    level.node(4, px(100), px(100));
    ASSERT_EQ(level.start(), 0);
    collide_nodes(world.nodes[1], world.nodes[0]);
    // pen 0x10400 split by the other's share: 3/4 to the light node, 1/4 to the heavy one.
    EXPECT_EQ(world.nodes[1]->pos.x, px(100) + fixed_mul(0x10400, 0xC000));
    EXPECT_EQ(world.nodes[0]->pos.x, px(85) - fixed_mul(0x10400, 0x4000));
}

TEST_F(WorldTest, WorkedOutlineCase) {
    // Outline of an 80x16 box centred on the image: segment 0 is the top edge, and segment 3 runs
    // up the left side.
    build_platform(3, fake_resource(3), -40, -8, 40, 8);
    EXPECT_EQ(image_kinds[3].segments[0].from.x, -px(40));
    EXPECT_EQ(image_kinds[3].segments[0].from.y, -px(8));
    EXPECT_EQ(image_kinds[3].segments[0].to.x, px(40));
    EXPECT_EQ(image_kinds[3].segments[3].from.x, -px(40));
    EXPECT_EQ(image_kinds[3].segments[3].from.y, px(8));
    EXPECT_EQ(image_kinds[3].segments[3].to.y, -px(8));
    image_kinds[3].reach = reach_of(image_kinds[3].segments, 4);
    for (int i = 0; i < 4; ++i) image_kinds[3].segments[i].hit_sound = fake_resource(2);

    LevelWriter level;
    level.node(4, px(120), px(185));
    // The image at (120, 200) puts the top edge at y = 192 from x = 80 to 160. The node at y = 185
    // with radius 8 overlaps it by 1 px.
    level.image(3, px(120), px(200), 0, 0, 0, 0, 0);
    ASSERT_EQ(level.start(), 0);
    Node* node = world.nodes[0];
    node->vel = Vec2{0, px(2)};
    Vec2 x = closest_point_on_segment(Vec2{px(80), px(192)}, Vec2{px(160), px(192)}, node->pos);
    EXPECT_EQ(x.x, px(120));
    EXPECT_EQ(x.y, px(192));

    // The node is pushed up 1.0625 px to 183.9375. Its velocity of 2 down becomes 1 up, and the
    // volume is 3.0/8 = 0x6000.
    collide_image_outline(world.images[0]);
    EXPECT_EQ(node->pos.x, px(120));
    EXPECT_EQ(node->pos.y, px(183) + 0xF000);  // 183.9375
    EXPECT_EQ(node->vel.x, 0);
    EXPECT_EQ(node->vel.y, -px(1));  // J = -3.0
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0].sample, fake_resource(2));
    EXPECT_EQ(heard()[0].volume, 0x6000);
    EXPECT_EQ(heard()[0].rate, SOUND_RATE);
}

// Projections that fall before the start or past the end of the segment clamp to that endpoint.
TEST_F(WorldTest, ClosestPointClampsToTheEnds) {
    struct Case {
        Vec2 point, expected;
    } cases[] = {
        {{px(50), px(10)}, {px(50), 0}},
        {{-px(5), px(10)}, {0, 0}},
        {{px(130), -px(3)}, {px(100), 0}},
    };
    for (const Case& c : cases) {
        Vec2 x = closest_point_on_segment(Vec2{0, 0}, Vec2{px(100), 0}, c.point);
        EXPECT_EQ(x.x, c.expected.x);
        EXPECT_EQ(x.y, c.expected.y);
    }
}

// The rig's bounce is 0.5 and its one segment lies flat through the rig centre. The node starts 7
// px above it, so they overlap by 1 px.
TEST_F(WorldTest, RigOutlineUsesBothBouncesAndTurnsTheRig) {
    RigKind* kind = &rig_kinds[5];
    kind->bounce = 0x8000;
    kind->segment_count = 1;
    kind->segments[0] = Segment{{-px(32), 0}, {px(32), 0}, 0, fake_resource(2)};
    kind->reach = reach_of(kind->segments, 1);
    LevelWriter level;
    level.rig(5, px(100), px(100), 0, RIG_PINNED);
    level.node(4, px(110), px(93));
    ASSERT_EQ(level.start(), 0);
    Node* node = world.nodes[0];
    node->vel = Vec2{0, px(2)};
    Rig* rig = world.rigs[0];
    collide_rig_outline(rig);
    // e = 1.5; j = -2.0 / (1 + 1/8); J = -0x2AAAA.
    EXPECT_EQ(node->pos.y, px(91) + 0xF000);
    // The rig takes J/8 = 0x5555, because it weighs 8. Its spin is the contact arm of 10 px times
    // 0x2AAAA, which is 1747620, divided by inertia 16384, giving 106 raw.
    EXPECT_EQ(node->vel.y, px(2) - 0x2AAAA);
    EXPECT_EQ(rig->vel.y, 0x5555);
    EXPECT_EQ(rig->spin, 1747620 / 16384);
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0].volume, 0xAAAA);

    // The angle advances by the spin, while the position stays put despite the nonzero rig
    // velocity.
    world_step(0);  // a pinned rig turns but keeps its place
    EXPECT_EQ(rig->pos.x, px(100));
    EXPECT_EQ(rig->pos.y, px(100));
    EXPECT_EQ(rig->angle, 1747620 / 16384);
}

// The rig's own motion at the contact point, vr = vel + spin x (X - pos), enters the impulse:
// a floor under the node (the spin term along y) and a wall beside it (the spin term along x).
TEST_F(WorldTest, RigOutlineTakesTheRigsMotionAtTheContact) {
    // In both cases the rig starts with spin 0x1000 and bounce 0.5, so its turning adds to the
    // relative velocity at the contact.
    struct Case {
        const char* name;
        Segment segment;
        Vec2 rig_vel;
        Vec2 node_pos, node_vel;
        Vec2 pos_after, vel_after, rig_vel_after;
        Fixed spin_after, volume;
    } cases[] = {
        // vr = (0x4000, -0x2000 + 10.0 x 0x1000) = (0x4000, 0x8000); j = -1.5 / 1.125; J = -2.0.
        {"floor", {{-px(32), 0}, {px(32), 0}, 0, nullptr}, {0x4000, -0x2000},
         {px(110), px(93)}, {0, px(2)},
         {px(110), 0x5BF000}, {0, 0}, {0x4000, 0x2000}, 0x1000 + 80, 0x8000},
        // X = (110.0 - 10 raw, 90.0); vr.x = 0x3000 + 10.0 x 0x1000 = 0xD000; j = -2.8125 / 1.125; J = -3.75.
        {"wall", {{px(10), -px(32)}, {px(10), px(32)}, 0, nullptr}, {0x3000, 0x1000},
         {px(117), px(90)}, {-px(2), 0},
         {0x760FF6, px(90)}, {0x1C000, 0}, {-0x4800, 0x1000}, 0x1000 - 150, 0xF000},
    };
    for (const Case& c : cases) {
        RigKind* kind = &rig_kinds[5];
        kind->bounce = 0x8000;
        kind->segment_count = 1;
        // Segments are copied into the shared kind table, so each case overwrites the one before.
        kind->segments[0] = c.segment;
        kind->segments[0].hit_sound = fake_resource(2);
        kind->reach = reach_of(kind->segments, 1);
        LevelWriter level;
        level.rig(5, px(100), px(100), 0, RIG_PINNED);
        level.node(4, c.node_pos.x, c.node_pos.y);
        ASSERT_EQ(level.start(), 0);
        // Clears the sounds from loading, so the single expected sound is the rig contact.
        heard().clear();
        Node* node = world.nodes[0];
        node->vel = c.node_vel;
        Rig* rig = world.rigs[0];
        rig->vel = c.rig_vel;
        rig->spin = 0x1000;
        collide_rig_outline(rig);
        EXPECT_EQ(node->pos.x, c.pos_after.x) << c.name;
        EXPECT_EQ(node->pos.y, c.pos_after.y) << c.name;
        EXPECT_EQ(node->vel.x, c.vel_after.x) << c.name;
        EXPECT_EQ(node->vel.y, c.vel_after.y) << c.name;
        EXPECT_EQ(rig->vel.x, c.rig_vel_after.x) << c.name;
        EXPECT_EQ(rig->vel.y, c.rig_vel_after.y) << c.name;
        EXPECT_EQ(rig->spin, c.spin_after) << c.name;
        ASSERT_EQ(heard().size(), 1u) << c.name;
        EXPECT_EQ(heard()[0].volume, c.volume) << c.name;
    }
}

TEST_F(WorldTest, PotReachSkipsNodesJustBeyondIt) {
    build_pot(0, nullptr, 0x01);
    rig_kinds[0].reach = reach_of(rig_kinds[0].segments, rig_kinds[0].segment_count);
    // 0x31DE6C ≈ 49.87 px, which is sqrt(27² + 32²) ≈ 41.87 for the pot's farthest corner, plus 8.
    EXPECT_EQ(rig_kinds[0].reach, 0x31DE6C);
    node_kinds[6].radius = px(11);
    node_kinds[6].mass = px(2);
    const double corner = std::sqrt(27.0 * 27.0 + 32.0 * 32.0);
    struct Case {
        double distance;
        bool tested;
    } cases[] = {{49.9, false}, {49.8, true}};
    for (const Case& c : cases) {
        LevelWriter level;
        level.rig(0, px(100), px(100), 0, RIG_FIXED);
        // The node is placed along the corner's direction. The conversion to Fixed truncates
        // toward zero.
        Fixed x = px(100) + Fixed(c.distance * 27.0 / corner * 65536.0);
        Fixed y = px(100) + Fixed(c.distance * 32.0 / corner * 65536.0);
        level.node(6, x, y);
        ASSERT_EQ(level.start(), 0);
        collide_rig_outline(world.rigs[0]);
        // A changed x shows that the outline was tested and the node pushed. An untouched x shows
        // that it was skipped.
        EXPECT_EQ(world.nodes[0]->pos.x != x, c.tested) << c.distance;
    }
}

TEST_F(WorldTest, PotFloorRule) {
    struct Case {
        const char* name;
        int colours, type, matched, outcome_before;
        // Node kind 2 is used as the other ball. It stays undelivered, so the outcome stays 0
        // after a correct delivery.
        bool other_ball;  // another undelivered colour ball in the world
        int matched_after, outcome_after, sounds;
    } cases[] = {
        {"red on red floor, last ball", 0x01, 3, 0, 0, false, 1, 1, 1},
        {"red on red floor, more left", 0x01, 3, 0, 0, true, 1, 0, 1},
        {"blue on red floor", 0x01, 1, 0, 0, false, 0, -1, 0},
        {"neutral on a floor", 0x01, 4, 0, 0, false, 0, -1, 0},
        {"blue on blue floor", 0x02, 1, 0, 0, false, 1, 1, 1},
        {"gold on gold floor", 0x04, 2, 0, 0, false, 1, 1, 1},
        {"green on green floor", 0x08, 6, 0, 0, false, 1, 1, 1},
        {"purple on purple floor", 0x10, 7, 0, 0, false, 1, 1, 1},
        {"purple on a many-colour floor", 0x1F, 7, 0, 0, false, 1, 1, 1},
        {"plain wall", 0, 4, 0, 0, false, 0, 0, 0},
        {"already delivered", 0x02, 3, 1, 0, false, 1, 0, 0},
        {"wrong colour after a win", 0x01, 1, 0, 1, false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        LevelWriter level;
        level.node(c.type, px(10), px(10));
        if (c.other_ball) level.node(2, px(100), px(10));
        ASSERT_EQ(level.start(), 0);
        heard().clear();
        world.nodes[0]->matched = c.matched;
        level_outcome = c.outcome_before;
        // A floor segment carrying the colour mask, with no hit sound of its own.
        Segment floor{{0, 0}, {px(10), 0}, c.colours, nullptr};
        deliver_at_pot(world.nodes[0], &floor);
        EXPECT_EQ(world.nodes[0]->matched, c.matched_after) << c.name;
        EXPECT_EQ(level_outcome, c.outcome_after) << c.name;
        EXPECT_EQ(pot_sounds(), c.sounds) << c.name;
    }
}

TEST_F(WorldTest, DeliveredBallTouchRule) {
    struct Case {
        const char* name;
        int kind_a, matched_a, kind_b, matched_b, outcome_before;
        bool other_ball;
        int matched_a_after, matched_b_after, outcome_after, sounds;
    } cases[] = {
        {"same kind joins", 1, 1, 1, 0, 0, false, 1, 1, 1, 1},
        {"same kind, more left", 1, 0, 1, 1, 0, true, 1, 1, 0, 1},
        {"other colour loses", 1, 1, 3, 0, 0, false, 1, 0, -1, 0},
        {"neutral after the last colour wins", 1, 1, 4, 0, 0, false, 1, 0, 1, 0},
        {"neutral with colours left loses", 4, 0, 1, 1, 0, true, 0, 1, -1, 0},
        {"both free", 1, 0, 1, 0, 0, false, 0, 0, 0, 0},
        {"both delivered", 1, 1, 3, 1, 0, false, 1, 1, 0, 0},
        {"already lost", 1, 1, 1, 0, -1, false, 1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        LevelWriter level;
        level.node(c.kind_a, px(10), px(10));
        level.node(c.kind_b, px(30), px(10));
        if (c.other_ball) level.node(2, px(100), px(10));
        ASSERT_EQ(level.start(), 0);
        heard().clear();
        world.nodes[0]->matched = c.matched_a;
        world.nodes[1]->matched = c.matched_b;
        level_outcome = c.outcome_before;
        deliver_by_touch(world.nodes[0], world.nodes[1]);
        EXPECT_EQ(world.nodes[0]->matched, c.matched_a_after) << c.name;
        EXPECT_EQ(world.nodes[1]->matched, c.matched_b_after) << c.name;
        EXPECT_EQ(level_outcome, c.outcome_after) << c.name;
        EXPECT_EQ(pot_sounds(), c.sounds) << c.name;
    }
}

TEST_F(WorldTest, BallFallsIntoItsPot) {
    build_pot(0, nullptr, 0x01);
    build_pot(2, nullptr, 0x02);
    // Each pot's reach is taken over 7 segments.
    for (int k : {0, 2}) rig_kinds[k].reach = reach_of(rig_kinds[k].segments, 7);
    LevelWriter level;
    level.rig(0, px(60), px(200), 0, RIG_FIXED);
    level.rig(2, px(180), px(200), 0, RIG_FIXED);
    level.node(3, px(60), px(180));
    // A red ball on the blue pot's left rim.
    level.node(3, px(180 - 25), px(200 - 23 - 7));  // on the blue pot's left rim
    ASSERT_EQ(level.start(), 0);
    // Contact with the rim alone neither sets matched nor changes the outcome.
    collide_rig_outline(world.rigs[1]);  // the rim neither delivers nor loses
    EXPECT_EQ(world.nodes[1]->matched, 0);
    EXPECT_EQ(level_outcome, 0);
    world_cut_rope(0);
    // Removing the rim ball leaves only the red ball over the red pot. The outcome and sounds are
    // then reset, so only the fall is measured.
    node_remove(1);
    level_outcome = 0;
    heard().clear();

    // Fewer than 200 steps shows the run stopped early once the level was won.
    int steps = world_run(200);
    EXPECT_LT(steps, 200);
    EXPECT_EQ(level_outcome, 1);
    EXPECT_EQ(world.nodes[0]->matched, 1);
    EXPECT_EQ(pot_sounds(), 1);
    for (const HeardSound& s : heard()) {
        if (s.sample != pot_sound) continue;
        // Unlike the contact sounds, which use SOUND_RATE and a volume scaled by the impulse, the
        // pot sound plays at volume and rate 1.0.
        EXPECT_EQ(s.volume, FIXED_ONE);  // played at full volume and rate
        EXPECT_EQ(s.rate, FIXED_ONE);
    }
}
