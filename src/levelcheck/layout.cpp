// Layout rules of the opening picture, measured on the world as loaded.
#include "levelcheck/levelcheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/content.h"
#include "world/world.h"

namespace {

struct Point {
    double x, y;
};

struct Box {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    void add(Point p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
};

double px(Fixed v) { return double(v) / 65536.0; }
Point point(Vec2 v) { return Point{px(v.x), px(v.y)}; }

bool wholly_on_screen(const Box& b) {
    return b.left >= 0 && b.top >= 0 && b.right <= LEVEL_SCREEN_W && b.bottom <= LEVEL_SCREEN_H;
}

bool partly_on_screen(const Box& b) {
    return b.right > 0 && b.bottom > 0 && b.left < LEVEL_SCREEN_W && b.top < LEVEL_SCREEN_H;
}

std::string where(const Box& b) {
    char text[96];
    std::snprintf(text, sizeof text, "spans %.1f..%.1f x %.1f..%.1f", b.left, b.right, b.top, b.bottom);
    return text;
}

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether two segments cross each other away from their ends.
bool segments_cross(Point a, Point b, Point c, Point d) {
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool is_pot(int kind) {
    return kind == RIG_POT_RED || kind == RIG_POT_GOLD || kind == RIG_POT_BLUE || kind == RIG_POT_GREEN ||
           kind == RIG_POT_PURPLE;
}

// A rig's outline, and for every kind but the pots (whose picture has a clear margin) its picture.
Box rig_box(const Rig* rig, int kind) {
    Box b;
    const RigKind* k = rig->kind;
    for (int i = 0; i < k->segment_count; ++i) {
        b.add(point(rig_local_to_world(rig, k->segments[i].from)));
        b.add(point(rig_local_to_world(rig, k->segments[i].to)));
    }
    if (!is_pot(kind))
        for (const Vec2& c : k->parts[0].corners) b.add(point(rig_local_to_world(rig, c)));
    return b;
}

Box image_box(const SceneImage* image) {
    Box b;
    const SceneImageKind* k = image->kind;
    for (int i = 0; i < k->segment_count; ++i) {
        b.add(point(vec_add(image->pos, k->segments[i].from)));
        b.add(point(vec_add(image->pos, k->segments[i].to)));
    }
    return b;
}

// The ball's centre in the pot's own frame lies in its mouth: between the rims, from a ball's
// radius above them down to the floor.
bool in_mouth(const Rig* pot, Point ball, double radius) {
    const double a = px(pot->angle), dx = ball.x - px(pot->pos.x), dy = ball.y - px(pot->pos.y);
    const double x = dx * std::cos(a) + dy * std::sin(a), y = -dx * std::sin(a) + dy * std::cos(a);
    constexpr double RIM_X = 27, RIM_Y = -23, FLOOR_Y = 24;
    return std::fabs(x) < RIM_X && y > RIM_Y - radius && y < FLOOR_Y;
}

}  // namespace

std::vector<std::string> level_layout_faults(const Level& level, const std::vector<uint8_t>& bytes) {
    std::vector<std::string> faults;
    // world_start loads the level into the global world that every check below reads; if loading
    // fails, that one message is the whole result.
    if (world_start(bytes.data(), uint32_t(bytes.size())) != 0) return {"the compiled level does not load"};

    // Index i pairs level.nodes[i] with world.nodes[i], and the loop stops at the shorter list, so
    // a name always belongs to the node measured.
    for (size_t i = 0; i < level.nodes.size() && int(i) < world.node_count; ++i) {
        const Node* n = world.nodes[i];
        if (!n) continue;
        const Point p = point(node_world_position(n));
        // A static node is measured as a point, and any other node as the square around its
        // radius: a ball at (100, 50) with radius 12 spans 88..112 x 38..62.
        const double r = (n->kind->flags & NODE_STATIC) ? 0 : px(n->kind->radius);
        Box b;
        b.add(Point{p.x - r, p.y - r});
        b.add(Point{p.x + r, p.y + r});
        if (!wholly_on_screen(b)) faults.push_back("node " + level.nodes[i].name + " " + where(b) + ", not wholly on screen");
    }
    for (size_t i = 0; i < level.rigs.size() && int(i) < world.rig_count; ++i) {
        if (!world.rigs[i]) continue;
        const Box b = rig_box(world.rigs[i], level.rigs[i].kind);
        if (!wholly_on_screen(b)) faults.push_back("rig " + level.rigs[i].name + " " + where(b) + ", not wholly on screen");
    }
    for (size_t i = 0; i < level.images.size() && int(i) < world.image_count; ++i) {
        const LevelImage& im = level.images[i];
        const SceneImage* s = world.images[i];
        // Themed images and images with no segments are not measured; any other platform off
        // screen passes only if it is already sliding in at step 0.
        if (im.theme || !s || s->kind->segment_count == 0) continue;
        const Box b = image_box(s);
        if (wholly_on_screen(b)) continue;
        const double speed = std::hypot(px(im.vx), px(im.vy));
        // The image must show part of itself, be moving at step 0 (move_from <= 0 < move_until),
        // and have a speed of at least LAYOUT_ENTER_SPEED. A velocity of (0.15, 0.2) px gives
        // hypot 0.25, which passes.
        const bool enters = partly_on_screen(b) && im.move_from <= 0 && im.move_until > 0 && speed >= LAYOUT_ENTER_SPEED;
        if (!enters)
            faults.push_back("platform " + im.name + " " + where(b) +
                             (partly_on_screen(b) ? ", not wholly on screen and not sliding in at 0.25 px a step"
                                                  : ", wholly off screen"));
    }

    // Ropes as drawn at step 0: straight from end to end.
    struct Line {
        Point a, b;
        const Node *na, *nb;
    };
    // There is one line per level rope, with null ends by default; a rope that has no world slot
    // keeps na null and is skipped by both rope tests.
    std::vector<Line> lines(level.ropes.size(), Line{{0, 0}, {0, 0}, nullptr, nullptr});
    for (size_t i = 0; i < level.ropes.size() && int(i) < world.rope_count; ++i) {
        const Rope* rope = world.ropes[i];
        if (!rope) continue;
        lines[i] = Line{point(node_world_position(rope->end_a)), point(node_world_position(rope->end_b)), rope->end_a,
                        rope->end_b};
    }
    // Each unordered pair of ropes is tested once, because j starts past i.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].na) continue;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (!lines[j].na) continue;
            if (segments_cross(lines[i].a, lines[i].b, lines[j].a, lines[j].b))
                faults.push_back("rope " + level.ropes[i].name + " crosses rope " + level.ropes[j].name);
        }
    }
    // This second pass over the non-static nodes tests them against the rope lines built above and
    // against pot mouths.
    for (size_t n = 0; n < level.nodes.size() && int(n) < world.node_count; ++n) {
        const Node* node = world.nodes[n];
        if (!node || (node->kind->flags & NODE_STATIC)) continue;
        const Point p = point(node_world_position(node));
        const double r = px(node->kind->radius);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            // A rope fastened to this node touches it by design, so it is not tested against it.
            if (!l.na || l.na == node || l.nb == node) continue;
            // A distance below the radius means the ball's disc overlaps the straight rope, as the
            // rope is drawn at step 0.
            if (distance_to_segment(p, l.a, l.b) < r)
                faults.push_back("ball " + level.nodes[n].name + " lies on rope " + level.ropes[i].name);
        }
        // Colour balls may sit in a pot's mouth, so only the other nodes, the decoys, are tested
        // against the pots.
        if (is_colour_ball(node->kind->type)) continue;
        for (size_t k = 0; k < level.rigs.size() && int(k) < world.rig_count; ++k) {
            const Rig* rig = world.rigs[k];
            if (rig && is_pot(level.rigs[k].kind) && in_mouth(rig, p, r))
                faults.push_back("decoy " + level.nodes[n].name + " hangs in the mouth of pot " + level.rigs[k].name);
        }
    }
    // Faults come in a fixed order: nodes, rigs, platforms, rope crossings, then balls on ropes
    // and decoys in mouths. The world is left loaded at step 0.
    return faults;
}
