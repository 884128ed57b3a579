// What the pruned step rests on, and pruned steps against the plain loops on
// random scenes: rigs of every mode turning and falling, drifting outlines,
// odd segments (points, slivers, long walls, far from the origin), and
// outlines that change between runs of the same layout.
#include <cmath>

#include "fixture.h"

namespace {

// A fixed-seed generator, the same on every machine.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int range(int lo, int hi) {  // lo..hi inclusive
        return lo + int(next() % uint32_t(hi - lo + 1));
    }
    Fixed fixed(int lo_px, int hi_px) {  // any 16.16 value in the range
        return Fixed(int64_t(lo_px) * FIXED_ONE + int64_t(next() % uint32_t(hi_px - lo_px)) * FIXED_ONE +
                     int64_t(next() % uint32_t(FIXED_ONE)));
    }
};

double pixels(Fixed v) {
    return double(v) / FIXED_ONE;
}

// The pruned step skips a segment when a node is more than its radius plus 2 px outside the
// box of the segment's ends; that is sound while the closest point stays in the box widened
// by less than the margin, for segments of 1 to 1024 px within 4096 px of the origin.
TEST(OutlineBox, TheClosestPointStaysWithinHalfAPixelOfTheSegmentsBox) {
    Random r{7};
    double worst = 0;
    for (int i = 0; i < 400000; ++i) {
        Vec2 p0{r.fixed(-4000, 4000), r.fixed(-4000, 4000)};
        int length = i % 4 == 0 ? r.range(1, 4) : r.range(1, 1000);  // px, some barely above the shortest
        double angle = double(r.next() % 100000) / 100000.0 * 2 * M_PI;
        if (i % 5 == 0) angle = double(r.range(0, 7)) * M_PI / 4;  // along the axes and diagonals
        Vec2 p1{p0.x + Fixed(std::cos(angle) * length * FIXED_ONE), p0.y + Fixed(std::sin(angle) * length * FIXED_ONE)};
        Vec2 point = i % 2 ? Vec2{r.fixed(-4096, 4096), r.fixed(-4096, 4096)}
                           : Vec2{p0.x + r.fixed(-40, 40), p0.y + r.fixed(-40, 40)};
        Vec2 x = closest_point_on_segment(p0, p1, point);
        double out_x = std::max({pixels(std::min(p0.x, p1.x)) - pixels(x.x), pixels(x.x) - pixels(std::max(p0.x, p1.x)), 0.0});
        double out_y = std::max({pixels(std::min(p0.y, p1.y)) - pixels(x.y), pixels(x.y) - pixels(std::max(p0.y, p1.y)), 0.0});
        worst = std::max({worst, out_x, out_y});
        ASSERT_LT(std::max(out_x, out_y), 0.5) << "segment (" << pixels(p0.x) << ", " << pixels(p0.y) << ") - ("
                                               << pixels(p1.x) << ", " << pixels(p1.y) << "), point ("
                                               << pixels(point.x) << ", " << pixels(point.y) << ")";
    }
    EXPECT_LT(worst, 0.1);  // in practice far inside the margin
}

// Random outline for a kind: mostly ordinary walls, with points, slivers and long walls among them.
int random_outline(Random& r, Segment* segments) {
    int count = r.range(1, MAX_SEGMENTS);
    for (int i = 0; i < count; ++i) {
        Segment* s = &segments[i];
        s->from = Vec2{r.fixed(-40, 40), r.fixed(-40, 40)};
        switch (r.range(0, 9)) {
        case 0:  // a point
            s->to = s->from;
            break;
        case 1:  // a sliver under a pixel
            s->to = Vec2{s->from.x + r.range(-0xC000, 0xC000), s->from.y + r.range(-0xC000, 0xC000)};
            break;
        case 2:  // a long wall
            s->to = Vec2{s->from.x + r.fixed(-1200, 1200), s->from.y + r.range(-4, 4)};
            break;
        default:
            s->to = Vec2{r.fixed(-40, 40), r.fixed(-40, 40)};
        }
        s->pot_colours = r.range(0, 5) == 0 ? 1 << r.range(0, 4) : 0;
        s->hit_sound = fake_resource(2);
    }
    return count;
}

Fixed reach_of(const Segment* segments, int count) {
    Fixed largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max({largest, vec_length(segments[i].from), vec_length(segments[i].to)});
    return largest + px(8);
}

void random_kinds(Random& r) {
    for (int k = 0; k < 4; ++k) {
        RigKind* rig = &rig_kinds[k];
        rig->segment_count = random_outline(r, rig->segments);
        rig->reach = reach_of(rig->segments, rig->segment_count);
        rig->inertia = r.range(0, 3) == 0 ? 4096 : 16384;
        rig->bounce = r.range(0, 1) ? FIXED_ONE : 0x4000;
        SceneImageKind* image = &image_kinds[k];
        image->segment_count = random_outline(r, image->segments);
        image->reach = reach_of(image->segments, image->segment_count);
    }
    node_kinds[9].flags = NODE_STATIC;
    node_kinds[6].radius = px(11);
    node_kinds[6].mass = px(2);
}

// A layout at a random offset: rigs, drifting images, balls, anchors and ropes.
LevelWriter random_scene(Random& r) {
    LevelWriter w;
    Fixed ox = r.range(0, 5) == 0 ? px(r.range(3900, 6000)) : 0;  // now and then beyond the box limit
    int rigs = r.range(1, 6);
    for (int i = 0; i < rigs; ++i) {
        static const int modes[] = {RIG_FREE, RIG_PINNED, RIG_FIXED, -1, 3};
        w.rig(r.range(0, 3), ox + r.fixed(20, 220), r.fixed(60, 300), r.fixed(0, 6), modes[r.range(0, 4)]);
    }
    for (int i = 0, n = r.range(0, 4); i < n; ++i) {
        int from = r.range(0, 200);
        w.image(r.range(0, 3), ox + r.fixed(0, 240), r.fixed(100, 320), r.range(-0x8000, 0x8000),
                r.range(-0x8000, 0x8000), from, from + r.range(0, 300), 2);
    }
    int nodes = r.range(3, 40);
    for (int i = 0; i < nodes; ++i) {
        if (i < rigs && r.range(0, 2) == 0)
            w.node(9, r.fixed(-20, 20), r.fixed(-20, 20), i);  // an anchor on a rig
        else
            w.node(r.range(0, 3) == 0 ? 9 : r.range(1, 7), ox + r.fixed(0, 240), r.fixed(0, 300));
    }
    for (int i = 0, n = r.range(0, nodes); i < n; ++i) w.taut_rope(r.range(0, 3), r.range(0, nodes - 1), r.range(0, nodes - 1));
    return w;
}

// The world hash after each of steps steps, with the scene time running.
std::vector<uint64_t> run(const std::vector<uint8_t>& bytes, int steps) {
    std::vector<uint64_t> hashes;
    EXPECT_EQ(world_start(bytes.data(), uint32_t(bytes.size())), LEVEL_OK);
    for (int t = 0; t < steps; ++t) {
        world_step(t);
        hashes.push_back(world_hash());
    }
    return hashes;
}

TEST_F(WorldTest, PrunedStepsMatchThePlainLoopsOnRandomScenes) {
    Random r{2024};
    for (int scene = 0; scene < 60; ++scene) {
        random_kinds(r);
        std::vector<uint8_t> bytes = random_scene(r).bytes();
        for (int outline = 0; outline < 2; ++outline) {
            if (outline == 1) random_kinds(r);  // the same layout with other outlines
            world_set_pruning(1);
            std::vector<uint64_t> pruned = run(bytes, 400);
            world_set_pruning(0);
            std::vector<uint64_t> plain = run(bytes, 400);
            for (size_t s = 0; s < plain.size(); ++s)
                ASSERT_EQ(pruned[s], plain[s]) << "scene " << scene << ", outline " << outline << ": step " << s + 1;
        }
    }
}

}  // namespace
