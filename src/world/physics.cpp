// The physics step and its collisions, with the delivery rules that run at
// the moment of contact.
//
// Order is everything here: nodes (each against the lower slots, then moved),
// ropes, rigs (moved, then their outlines against the nodes), scene images.
// Every contact changes positions and velocities at once and the next test
// sees the change, so results depend on slot order and are bit-exact.
//
// Pruning: with at most 256 nodes the pair tests dominate. A pair whose
// separation along x or y alone already exceeds the contact distance (with a
// margin covering the rounding of the single-precision length) cannot touch,
// so it is skipped without computing the length. The same bound guards the
// reach tests of the outlines. A skipped test would have found no contact and
// changed nothing, so pruned and plain steps give identical worlds.
#include "audio/audio.h"
#include "world/world.h"

namespace {

bool pruning = true;
world_sound_fn sound_hook = nullptr;

// World positions and radii of the collidable nodes, kept current during the node pass.
struct PairCache {
    bool active;
    uint8_t live[WORLD_SLOTS];
    Fixed x[WORLD_SLOTS];
    Fixed y[WORLD_SLOTS];
    Fixed radius[WORLD_SLOTS];
};
PairCache cache;

bool is_static(const Node* node) {
    return (node->kind->flags & NODE_STATIC) != 0;
}

Fixed abs_fixed(Fixed v) {
    return v < 0 ? -v : v;
}

// True when vec_length(d) >= limit is certain from one component alone. The
// float squares lose at most a 2^-21 share of the length, and the truncation one unit.
bool surely_apart(Vec2 d, Fixed limit) {
    if (limit <= 0) return true;
    int64_t bound = int64_t(limit) + (limit >> 20) + 4;
    int64_t ax = d.x < 0 ? -int64_t(d.x) : int64_t(d.x);
    int64_t ay = d.y < 0 ? -int64_t(d.y) : int64_t(d.y);
    return ax >= bound || ay >= bound;
}

// Outline broad phase: is the point within the kind's reach of the owner?
bool within_reach(Vec2 d, Fixed reach) {
    if (pruning && surely_apart(d, reach)) return false;
    return vec_length(d) < reach;
}

void cache_node(int slot) {
    const Node* node = world.nodes[slot];
    cache.live[slot] = node && !is_static(node);
    if (!cache.live[slot]) return;
    Vec2 p = node_world_position(node);
    cache.x[slot] = p.x;
    cache.y[slot] = p.y;
    cache.radius[slot] = node->kind->radius;
}

void play_ex(PackResource* sample, Fixed volume) {
    if (sound_hook)
        sound_hook(sample, volume, SOUND_RATE);
    else
        ko_samp_playex(sample, volume, SOUND_RATE);
}

void play_pot_sound() {
    if (sound_hook)
        sound_hook(pot_sound, FIXED_ONE, FIXED_ONE);
    else
        ko_samp_play(pot_sound);
}

bool left_world(Fixed y) {
    return y > WORLD_LIMIT || y < -WORLD_LIMIT;
}

// Pushes a node out of a segment contact at X: the separation of both outline tests.
// Returns the contact normal measured from the new position.
Vec2 push_out_of_segment(Node* node, Vec2 x) {
    Vec2 d = vec_sub(node->pos, x);
    Vec2 n = vec_normalise(d);
    Fixed pen = node->kind->radius - vec_dot(d, n) + OUTLINE_PUSH;
    node->pos = vec_add(node->pos, vec_scale(n, pen));
    return vec_normalise(vec_sub(node->pos, x));
}

// The candidates of an outline test: free nodes that are not static.
bool outline_candidate(const Node* node) {
    return node && !node->rig && !is_static(node);
}

}  // namespace

void world_set_sound_hook(world_sound_fn fn) {
    sound_hook = fn;
}

world_sound_fn world_sound_hook() {
    return sound_hook;
}

void world_set_pruning(int enabled) {
    pruning = enabled != 0;
}

// ---- Step --------------------------------------------------------------------

void world_step(int t) {
    cache.active = pruning;
    if (cache.active)
        for (int s = 0; s < world.node_count; ++s) cache_node(s);
    for (int s = 0; s < world.node_count; ++s) {
        Node* node = world.nodes[s];
        if (!node) continue;
        if (node_update(node, s)) node_remove(s);
        if (cache.active) cache_node(s);
    }
    cache.active = false;
    for (int s = 0; s < world.rope_count; ++s)
        if (world.ropes[s]) rope_update(world.ropes[s]);
    for (int s = 0; s < world.rig_count; ++s)
        if (world.rigs[s] && rig_update(world.rigs[s])) rig_remove(s);
    for (int s = 0; s < world.image_count; ++s)
        if (world.images[s]) image_update(world.images[s], t);
}

int node_update(Node* node, int slot) {
    if (is_static(node)) {
        node->vel = Vec2{0, 0};
        return 0;
    }
    int below = slot < world.node_count ? slot : world.node_count;
    if (cache.active) {
        Vec2 p = node_world_position(node);
        Fixed radius = node->kind->radius;
        for (int j = 0; j < below; ++j) {
            if (!cache.live[j]) continue;
            Vec2 d{p.x - cache.x[j], p.y - cache.y[j]};
            if (surely_apart(d, radius + cache.radius[j])) continue;
            collide_nodes(node, world.nodes[j]);
            cache_node(j);
            p = node_world_position(node);
        }
    } else {
        for (int j = 0; j < below; ++j) {
            Node* other = world.nodes[j];
            if (other && !is_static(other)) collide_nodes(node, other);
        }
    }
    node->pos = vec_add(node->pos, node->vel);
    node->vel.y += GRAVITY;
    return left_world(node->pos.y);
}

void rope_update(Rope* rope) {
    Vec2 a = node_world_position(rope->end_a);
    Vec2 b = node_world_position(rope->end_b);
    Vec2 d = vec_sub(a, b);
    Fixed length = vec_length(d);
    if (length > SLACK_LENGTH) {
        const RopeKind* kind = rope->kind;
        Fixed f = fixed_mul(length - rope->last_length, kind->damping);
        if (length > rope->rest_length || (kind->flags & ROPE_RIGID))
            f += fixed_mul(length - rope->rest_length, kind->stiffness);
        Vec2 force = vec_divide(vec_scale(d, f), length);
        node_apply_impulse(rope->end_a, Vec2{-force.x, -force.y});
        node_apply_impulse(rope->end_b, force);
    }
    rope->last_length = length;
}

int rig_update(Rig* rig) {
    if (rig->spin > SPIN_LIMIT) rig->spin = SPIN_LIMIT;
    if (rig->spin < -SPIN_LIMIT) rig->spin = -SPIN_LIMIT;
    if (rig->mode == RIG_FREE) {
        rig->vel.y += GRAVITY;  // before the move, unlike nodes
        rig->pos = vec_add(rig->pos, rig->vel);
    } else {
        rig->vel = Vec2{0, 0};
    }
    if (rig->mode >= RIG_FIXED)
        rig->spin = 0;
    else
        rig->angle += rig->spin;
    while (rig->angle < 0) rig->angle += FULL_TURN;
    while (rig->angle > FULL_TURN) rig->angle -= FULL_TURN;
    rig_set_angle(rig);
    collide_rig_outline(rig);
    return left_world(rig->pos.y);
}

void image_update(SceneImage* image, int t) {
    if (image->move_from <= t && t < image->move_until) image->pos = vec_add(image->pos, image->vel);
    collide_image_outline(image);
}

// ---- Collisions --------------------------------------------------------------

void collide_nodes(Node* a, Node* b) {
    const NodeKind* ka = a->kind;
    const NodeKind* kb = b->kind;
    Vec2 d = vec_sub(node_world_position(a), node_world_position(b));
    Fixed dist = vec_length(d);
    if (dist < MIN_NODE_DISTANCE) dist = MIN_NODE_DISTANCE;
    if (!(dist < ka->radius + kb->radius)) return;

    deliver_by_touch(a, b);

    Fixed pen = ka->radius - dist + kb->radius + NODE_PUSH;
    Vec2 n = vec_divide(d, dist);
    Fixed total = ka->mass + kb->mass;
    Fixed wa = fixed_div(ka->mass, total);
    Fixed wb = fixed_div(kb->mass, total);
    a->pos = vec_add(a->pos, vec_scale(n, fixed_mul(pen, wb)));
    b->pos = vec_sub(b->pos, vec_scale(n, fixed_mul(pen, wa)));

    Fixed e = fixed_mul(ka->bounce, kb->bounce) + FIXED_ONE;
    Fixed va = vec_dot(a->vel, n);
    Fixed vb = vec_dot(b->vel, n);
    Fixed j = fixed_div(va - vb, fixed_div(FIXED_ONE, ka->mass) + fixed_div(FIXED_ONE, kb->mass));
    Fixed impulse = fixed_mul(e, j);
    node_apply_impulse(a, Vec2{fixed_mul(-n.x, impulse), fixed_mul(-n.y, impulse)});
    node_apply_impulse(b, Vec2{fixed_mul(n.x, impulse), fixed_mul(n.y, impulse)});

    Fixed volume = abs_fixed(impulse) >> 3;
    if (volume > NODE_SOUND_THRESHOLD) play_ex(ka->hit_sound, volume);
}

Vec2 foot_on_line(Vec2 p0, Vec2 p1, Vec2 point) {
    Vec2 u = vec_normalise(vec_sub(p1, p0));
    Fixed a1 = vec_dot(u, point);
    Vec2 m = vec_normalise(Vec2{u.y, -u.x});
    Fixed a2 = vec_dot(m, p0);
    Vec2 x;
    x.x = fixed_div(fixed_mul(a2, u.y) - fixed_mul(a1, m.y), fixed_mul(m.x, u.y) - fixed_mul(u.x, m.y));
    x.y = fixed_div(fixed_mul(a2, u.x) - fixed_mul(a1, m.x), fixed_mul(m.y, u.x) - fixed_mul(u.y, m.x));
    return x;
}

Vec2 closest_point_on_segment(Vec2 p0, Vec2 p1, Vec2 point) {
    Vec2 e = vec_sub(p1, p0);
    Fixed length = vec_length(e);
    Vec2 x = foot_on_line(p0, p1, point);
    Fixed t = vec_dot(vec_normalise(e), vec_sub(x, p0));
    if (t < 0) x = p0;
    if (t > length) x = p1;
    return x;
}

void collide_rig_outline(Rig* rig) {
    RigKind* kind = rig->kind;
    int segments = kind->segment_count < MAX_SEGMENTS ? kind->segment_count : MAX_SEGMENTS;
    if (segments <= 0) return;
    for (int s = 0; s < world.node_count; ++s) {
        Node* node = world.nodes[s];
        if (!outline_candidate(node)) continue;
        if (!within_reach(vec_sub(node->pos, rig->pos), kind->reach)) continue;
        const NodeKind* nk = node->kind;
        for (int i = 0; i < segments; ++i) {
            const Segment* segment = &kind->segments[i];
            Vec2 p0 = rig_local_to_world(rig, segment->from);
            Vec2 p1 = rig_local_to_world(rig, segment->to);
            Vec2 x = closest_point_on_segment(p0, p1, node->pos);
            if (!(vec_length(vec_sub(node->pos, x)) < nk->radius)) continue;

            if (segment->pot_colours) deliver_at_pot(node, segment);

            Vec2 n = push_out_of_segment(node, x);
            Vec2 vr{rig->vel.x + fixed_mul(rig->pos.y - x.y, rig->spin),
                    rig->vel.y + fixed_mul(x.x - rig->pos.x, rig->spin)};
            Fixed e = fixed_mul(kind->bounce, nk->bounce) + FIXED_ONE;
            Fixed j = fixed_div(vec_dot(node->vel, n) - vec_dot(vr, n),
                                fixed_div(FIXED_ONE, nk->mass) + fixed_div(FIXED_ONE, kind->mass));
            Fixed impulse = fixed_mul(j, e);

            rig_apply_impulse(rig, Vec2{fixed_mul(n.x, impulse), fixed_mul(n.y, impulse)}, x);
            Vec2 jn{fixed_mul(-n.x, impulse), fixed_mul(-n.y, impulse)};
            node->vel = vec_add(node->vel, vec_divide(jn, nk->mass));

            Fixed volume = abs_fixed(fixed_div(abs_fixed(impulse), nk->mass * 4));
            if (volume > OUTLINE_SOUND_THRESHOLD) play_ex(segment->hit_sound, volume);
        }
    }
}

void collide_image_outline(SceneImage* image) {
    SceneImageKind* kind = image->kind;
    int segments = kind->segment_count < MAX_SEGMENTS ? kind->segment_count : MAX_SEGMENTS;
    if (segments <= 0) return;
    for (int s = 0; s < world.node_count; ++s) {
        Node* node = world.nodes[s];
        if (!outline_candidate(node)) continue;
        if (!within_reach(vec_sub(node->pos, image->pos), kind->reach)) continue;
        const NodeKind* nk = node->kind;
        for (int i = 0; i < segments; ++i) {
            const Segment* segment = &kind->segments[i];
            Vec2 p0 = vec_add(segment->from, image->pos);
            Vec2 p1 = vec_add(segment->to, image->pos);
            Vec2 x = closest_point_on_segment(p0, p1, node->pos);
            if (!(vec_length(vec_sub(node->pos, x)) < nk->radius)) continue;

            Vec2 n = push_out_of_segment(node, x);
            Fixed e = fixed_mul(kind->bounce, nk->bounce) + FIXED_ONE;
            Fixed impulse = fixed_mul(fixed_mul(vec_dot(node->vel, n), nk->mass), e);
            node_apply_impulse(node, Vec2{fixed_mul(-n.x, impulse), fixed_mul(-n.y, impulse)});

            Fixed volume = abs_fixed(fixed_div(abs_fixed(impulse), nk->mass * 8));
            if (volume > OUTLINE_SOUND_THRESHOLD) play_ex(segment->hit_sound, volume);
        }
    }
}

// ---- Delivery ----------------------------------------------------------------

void deliver_at_pot(Node* node, const Segment* segment) {
    if (node->matched != 0 || segment->pot_colours == 0 || level_outcome != 0) return;
    static const struct {
        int32_t bit;
        int32_t type;
    } accepts[] = {{0x01, 3}, {0x02, 1}, {0x04, 2}, {0x08, 6}, {0x10, 7}};
    bool accepted = false;
    for (const auto& a : accepts) {
        if ((segment->pot_colours & a.bit) && node->kind->type == a.type) {
            node->matched = 1;
            accepted = true;
        }
    }
    if (!accepted) {
        level_outcome = -1;
        return;
    }
    play_pot_sound();
    check_all_delivered();
}

void deliver_by_touch(Node* a, Node* b) {
    if (level_outcome != 0) return;
    if ((a->matched > 0) == (b->matched > 0)) return;
    if (a->kind == b->kind) {
        a->matched = 1;
        b->matched = 1;
        play_pot_sound();
    } else {
        level_outcome = -1;
    }
    check_all_delivered();
}

void check_all_delivered() {
    if (world_balls_left() == 0) level_outcome = 1;
}
