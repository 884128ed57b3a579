// Builders of the two outlined kinds with fixed shapes: pots (rig kinds with
// a coloured floor) and platforms (scene image kinds with a rectangle).
#include "world/world.h"

namespace {

constexpr Fixed px(int v) {
    return v * FIXED_ONE;
}

// Edge in pixels, scaled in single precision and truncated.
Fixed edge(float v) {
    return Fixed(v * 65536.0f);
}

}  // namespace

void build_pot(int kind, PackResource* image, int colours) {
    if (kind < 0 || kind >= KIND_COUNT) return;
    RigKind* k = &rig_kinds[kind];
    k->bounce = 0x8000;
    k->mass = px(8);
    k->inertia = 32768;

    RigPart* part = &k->parts[0];
    part->image = image;
    static const Vec2 corners[4] = {{px(-32), px(-32)}, {px(32), px(-32)}, {px(32), px(32)}, {px(-32), px(32)}};
    static const Vec2 uv[4] = {{0, 0}, {FIXED_ONE, 0}, {FIXED_ONE, FIXED_ONE}, {0, FIXED_ONE}};
    for (int i = 0; i < 4; ++i) {
        part->corners[i] = corners[i];
        part->uv[i] = uv[i];
    }

    // Outer wall, rim, inner wall, floor, inner wall, rim, outer wall; the opening is at the top.
    static const int outline[7][4] = {
        {-27, 32, -27, -23}, {-27, -23, -23, -23}, {-23, -23, -23, 24}, {-23, 24, 23, 24},
        {23, 24, 23, -23},   {23, -23, 27, -23},   {27, -23, 27, 32},
    };
    PackResource* hit = packsys ? packsys->getres(fourcc("SAMP"), "snd_Ball_Hit_Edge_Of_Pot") : nullptr;
    k->segment_count = 7;
    for (int i = 0; i < 7; ++i) {
        Segment* s = &k->segments[i];
        s->from = Vec2{px(outline[i][0]), px(outline[i][1])};
        s->to = Vec2{px(outline[i][2]), px(outline[i][3])};
        s->pot_colours = i == 3 ? colours : 0;
        s->hit_sound = hit;
    }
}

void build_platform(int kind, PackResource* image, float left, float top, float right, float bottom) {
    if (kind < 0 || kind >= KIND_COUNT) return;
    SceneImageKind* k = &image_kinds[kind];
    Fixed l = edge(left), t = edge(top), r = edge(right), b = edge(bottom);
    k->image = image;
    k->segment_count = 4;
    k->segments[0].from = Vec2{l, t};
    k->segments[0].to = Vec2{r, t};
    k->segments[1].from = Vec2{r, t};
    k->segments[1].to = Vec2{r, b};
    k->segments[2].from = Vec2{r, b};
    k->segments[2].to = Vec2{l, b};
    k->segments[3].from = Vec2{l, b};
    k->segments[3].to = Vec2{l, t};
}
