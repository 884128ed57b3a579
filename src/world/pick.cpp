// Rope picking: the rope under a tap.
#include "world/world.h"

int world_pick_rope(int x, int y) {
    // Multiplying as unsigned turns pixels into 16.16 without signed overflow; x = -1 gives
    // 0xFFFF0000, which reads back as -1.0.
    Vec2 p{Fixed(uint32_t(x) * 65536u), Fixed(uint32_t(y) * 65536u)};
    for (int s = 0; s < world.rope_count; ++s) {
        const Rope* rope = world.ropes[s];
        if (!rope) continue;
        Vec2 a = node_world_position(rope->end_a);
        Vec2 b = node_world_position(rope->end_b);
        Fixed length = vec_length(vec_sub(b, a));
        if (length < MIN_PICK_LENGTH) continue;
        Vec2 foot = foot_on_line(a, b, p);
        // t is the foot's distance from end_a along the rope, so only 0..length lies between the
        // ends.
        Fixed t = vec_dot(vec_normalise(vec_sub(b, a)), vec_sub(foot, a));
        if (t < 0 || t > length) continue;  // beyond either end
        // Lower slots are tried first, so the lowest matching rope wins.
        if (vec_length(vec_sub(p, foot)) < PICK_DISTANCE) return s;
    }
    return -1;
}
