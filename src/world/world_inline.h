// The fixed-point, vector and rig-transform helpers that world.h declares,
// defined here so every step inlines them. The sums wrap as two's complement
// through unsigned arithmetic, the same in every file that includes them.
#pragma once

#include <cmath>
#include <cstdint>

inline Fixed wrap_add(Fixed a, Fixed b) {
    return Fixed(uint32_t(a) + uint32_t(b));
}

inline Fixed wrap_sub(Fixed a, Fixed b) {
    return Fixed(uint32_t(a) - uint32_t(b));
}

inline Fixed fixed_mul(Fixed a, Fixed b) {
    return Fixed((int64_t(a) * int64_t(b)) >> 16);
}

inline Fixed fixed_div(Fixed a, Fixed b) {
    if (b == 0) return 0;  // only reachable through degenerate geometry; never a defined result
    return Fixed((int64_t(a) * 65536) / int64_t(b));
}

inline Fixed vec_length(Vec2 v) {
    float x = float(v.x);
    float y = float(v.y);
    float sum = x * x + y * y;
    double root = std::sqrt(double(sum));
    if (root >= 2147483647.0) return INT32_MAX;  // beyond any world distance; keep it defined
    return Fixed(root);
}

inline Fixed vec_dot(Vec2 a, Vec2 b) {
    return wrap_add(fixed_mul(a.x, b.x), fixed_mul(a.y, b.y));
}

inline Fixed vec_cross(Vec2 a, Vec2 b) {
    return wrap_sub(fixed_mul(a.x, b.y), fixed_mul(a.y, b.x));
}

inline Vec2 vec_scale(Vec2 v, Fixed s) {
    return Vec2{fixed_mul(v.x, s), fixed_mul(v.y, s)};
}

inline Vec2 vec_divide(Vec2 v, Fixed s) {
    return Vec2{fixed_div(v.x, s), fixed_div(v.y, s)};
}

inline Vec2 vec_normalise(Vec2 v) {
    Fixed length = vec_length(v);
    if (length == 0) return Vec2{0, 0};
    return vec_divide(v, length);
}

inline Vec2 vec_add(Vec2 a, Vec2 b) {
    return Vec2{wrap_add(a.x, b.x), wrap_add(a.y, b.y)};
}

inline Vec2 vec_sub(Vec2 a, Vec2 b) {
    return Vec2{wrap_sub(a.x, b.x), wrap_sub(a.y, b.y)};
}

inline Vec2 rig_local_to_world(const Rig* rig, Vec2 local) {
    Vec2 x_axis{rig->cos_angle, rig->sin_angle};
    Vec2 y_axis{-rig->sin_angle, rig->cos_angle};
    return vec_add(vec_add(vec_scale(x_axis, local.x), vec_scale(y_axis, local.y)), rig->pos);
}

inline Vec2 node_world_position(const Node* node) {
    return node->rig ? rig_local_to_world(node->rig, node->pos) : node->pos;
}

inline void rig_apply_impulse(Rig* rig, Vec2 j, Vec2 point) {
    RigKind* kind = rig->kind;
    rig->vel = vec_add(rig->vel, vec_divide(j, kind->mass));
    Fixed torque = vec_cross(vec_sub(point, rig->pos), j);
    if (kind->inertia != 0 && !(torque == INT32_MIN && kind->inertia == -1))
        rig->spin = wrap_add(rig->spin, torque / kind->inertia);
}

inline void node_apply_impulse(Node* node, Vec2 j) {
    if (node->rig) {
        rig_apply_impulse(node->rig, j, node_world_position(node));
        return;
    }
    node->vel = vec_add(node->vel, vec_divide(j, node->kind->mass));
}
