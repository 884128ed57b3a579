// The world model: the kind and object tables, rig angles, impulses,
// removal with the lost-ball rule, and the running-without-screens API.
//
// Objects live in fixed pools, one entry per slot: a slot's object is always
// the pool entry of the same number, so loading and removing never allocate
// and nothing depends on allocation addresses.
#include <cmath>
#include <cstring>

#include "world/world.h"

NodeKind node_kinds[KIND_COUNT];
RopeKind rope_kinds[KIND_COUNT];
RigKind rig_kinds[KIND_COUNT];
SceneImageKind image_kinds[KIND_COUNT];
PackResource* pot_sound;

World world;
int level_outcome;

// ---- Rigs and nodes --------------------------------------------------------

void rig_set_angle(Rig* rig) {
    // The angle is read as a fixed-point value with 16 fractional bits, in radians, before cos and
    // sin are taken in double precision.
    float radians = float(rig->angle) / 65536.0f;
    // Both results are scaled by 65535, so an angle of 0 stores 65535 as its cosine.
    rig->cos_angle = Fixed(std::cos(double(radians)) * 65535.0);
    rig->sin_angle = Fixed(std::sin(double(radians)) * 65535.0);
}

int is_colour_ball(int32_t type) {
    // These five types are the colour balls that world_balls_left counts and that the lost-ball
    // rule applies to.
    return type == 1 || type == 2 || type == 3 || type == 6 || type == 7;
}

namespace {

// An undelivered colour ball that is destroyed loses the level.
void apply_removal_rule(const Node* node) {
    // A delivered ball, with nonzero matched, never loses the level, and only the first outcome is
    // kept: a level already won or lost stays that way.
    if (node->matched == 0 && level_outcome == 0 && is_colour_ball(node->kind->type))
        level_outcome = -1;
}

// FNV-1a over the value's four bytes, lowest byte first, so the hash is the same on every byte
// order.
void put_word(uint64_t* hash, int32_t value) {
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) {
        *hash ^= (v >> (8 * i)) & 0xFF;
        *hash *= 0x100000001B3ull;
    }
}

void put_vec(uint64_t* hash, Vec2 v) {
    put_word(hash, v.x);
    put_word(hash, v.y);
}

}  // namespace

void node_remove(int slot) {
    // An out-of-range slot or an already empty one does nothing, so removing a node twice is
    // harmless.
    if (slot < 0 || slot >= world.node_count || !world.nodes[slot]) return;
    Node* node = world.nodes[slot];
    // Ropes attached to the node are dropped first, so no rope is left pointing at a removed node.
    for (int r = 0; r < world.rope_count; ++r) {
        Rope* rope = world.ropes[r];
        if (rope && (rope->end_a == node || rope->end_b == node)) world.ropes[r] = nullptr;
    }
    apply_removal_rule(node);
    // The slot is emptied but node_count is unchanged, so every other slot number keeps its
    // meaning.
    world.nodes[slot] = nullptr;
}

void rig_remove(int slot) {
    if (slot < 0 || slot >= world.rig_count || !world.rigs[slot]) return;
    Rig* rig = world.rigs[slot];
    // Each node the rig carries goes through node_remove, so its ropes are dropped and the
    // lost-ball rule is checked for it.
    for (int n = 0; n < world.node_count; ++n)
        if (world.nodes[n] && world.nodes[n]->rig == rig) node_remove(n);
    world.rigs[slot] = nullptr;
}

int world_cut_rope(int slot) {
    if (!world_rope(slot)) return -1;
    world.ropes[slot] = nullptr;
    return 0;
}

Rope* world_rope(int slot) {
    if (slot < 0 || slot >= world.rope_count) return nullptr;
    return world.ropes[slot];
}

void world_clear() {
    // The rule runs before the wipe, so clearing a world that still holds undelivered balls sets
    // level_outcome to -1 if it was still 0.
    for (int n = 0; n < world.node_count; ++n)
        if (world.nodes[n]) apply_removal_rule(world.nodes[n]);
    // This zeroes the counts and every slot pointer; level_outcome is a separate global and keeps
    // its value.
    std::memset(&world, 0, sizeof world);
}

// ---- Running a level without screens -----------------------------------------

int world_start(const uint8_t* bytes, uint32_t size) {
    int result = world_load_level(0, bytes, size);
    // The outcome is reset after loading, which discards anything set by an earlier level or
    // during the load.
    level_outcome = 0;
    return result;
}

int world_run(int count) {
    int steps = 0;
    // The loop stops early once the level is won or lost. For example, world_run(100) returning 40
    // means the outcome was set during step 40.
    while (steps < count && level_outcome == 0) {
        // Time is always 0 here, so an image moves only when move_from <= 0 < move_until.
        world_step(0);
        ++steps;
    }
    return steps;
}

int world_node_position(int slot, Vec2* out) {
    if (slot < 0 || slot >= world.node_count || !world.nodes[slot]) return -1;
    *out = node_world_position(world.nodes[slot]);
    return 0;
}

int world_rope_ends(int slot, Vec2* a, Vec2* b) {
    Rope* rope = world_rope(slot);
    if (!rope) return -1;
    *a = node_world_position(rope->end_a);
    *b = node_world_position(rope->end_b);
    return 0;
}

int world_balls_left() {
    int left = 0;
    for (int n = 0; n < world.node_count; ++n) {
        Node* node = world.nodes[n];
        if (node && node->matched == 0 && is_colour_ball(node->kind->type)) ++left;
    }
    return left;
}

uint64_t world_hash() {
    uint64_t hash = 0xCBF29CE484222325ull;
    put_word(&hash, world.node_count);
    for (int n = 0; n < world.node_count; ++n) {
        const Node* node = world.nodes[n];
        // A presence flag is written for each slot, so an empty slot hashes differently from a
        // shifted list.
        put_word(&hash, node ? 1 : 0);
        if (!node) continue;
        put_word(&hash, node->matched);
        put_vec(&hash, node->pos);
        put_vec(&hash, node->vel);
        // Rigs are hashed by index, not by address, so the hash does not depend on where memory
        // was allocated.
        put_word(&hash, node->rig ? node->rig->index : -1);
    }
    put_word(&hash, world.rope_count);
    for (int r = 0; r < world.rope_count; ++r) {
        const Rope* rope = world.ropes[r];
        put_word(&hash, rope ? 1 : 0);
        if (rope) put_word(&hash, rope->last_length);
    }
    put_word(&hash, world.rig_count);
    for (int r = 0; r < world.rig_count; ++r) {
        const Rig* rig = world.rigs[r];
        put_word(&hash, rig ? 1 : 0);
        if (!rig) continue;
        put_vec(&hash, rig->pos);
        put_vec(&hash, rig->vel);
        put_word(&hash, rig->angle);
        put_word(&hash, rig->spin);
        put_word(&hash, rig->cos_angle);
        put_word(&hash, rig->sin_angle);
    }
    put_word(&hash, world.image_count);
    for (int i = 0; i < world.image_count; ++i) {
        const SceneImage* image = world.images[i];
        put_word(&hash, image ? 1 : 0);
        if (image) put_vec(&hash, image->pos);
    }
    // The outcome is included so that a won world and a lost world with identical positions hash
    // differently.
    put_word(&hash, level_outcome);
    return hash;
}
