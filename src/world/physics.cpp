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
// changed nothing, so pruned and plain steps give identical worlds. Keeping
// the positions for the pair tests costs more than it saves below
// PAIR_CACHE_FREE_NODES free nodes, so smaller worlds run the plain pair loop.
//
// The pruned step also places each outline in world space once per step
// instead of once per node and segment (the rig does not move while its
// outline is tested), keeps the parts of the closest-point arithmetic that
// depend only on the segment's ends, and skips a segment whose box, widened
// by the node's radius and a margin, leaves the node out. The margin covers
// the rounding of the closest point, which stays within half a pixel of the
// segment while both are within OUTLINE_BOX_LIMIT of the origin and the
// segment is 1 to 1024 px long; outside that the segment is tested in full.
// A rig whose angle did not change keeps its sine and cosine.
#include "audio/audio.h"
#include "world/world.h"

namespace {

bool pruning = true;
world_sound_fn sound_hook = nullptr;

constexpr int PAIR_CACHE_FREE_NODES = 8;  // free nodes from which the pair tests use the cache

constexpr Fixed OUTLINE_BOX_LIMIT = 4096 * FIXED_ONE;   // coordinates within which the box test is sound
constexpr Fixed OUTLINE_BOX_MARGIN = 2 * FIXED_ONE;     // widening of a segment's box
constexpr Fixed OUTLINE_BOX_SHORTEST = FIXED_ONE;       // shorter segments are tested in full
constexpr Fixed OUTLINE_BOX_LONGEST = 1024 * FIXED_ONE; // and so are longer ones
constexpr Fixed OUTLINE_BOX_DIVISOR = 0xC000;           // and those whose divisors stray below 0.75

// One outline segment in world space, with the parts of foot_on_line and
// closest_point_on_segment that depend only on its ends.
struct PlacedSegment {
    Vec2 p0, p1;         // world ends
    Vec2 u, m;           // unit direction and unit normal
    Fixed length;        // |p1 - p0|
    Fixed a2_uy, a2_ux;  // (m . p0) u.y and (m . p0) u.x
    Fixed den_x, den_y;  // the divisors of the foot's two coordinates
    bool boxed;          // the box test below is sound for this segment
    Fixed left, right, top, bottom;  // the box of the ends, widened by the margin (when boxed)
};

// A placed outline, kept while its owner neither moves nor turns. Direction, length and
// divisors depend only on p1 - p0, which a move leaves as it is.
struct PlacedOutline {
    int owner;                         // rig slot, or scene image slot + WORLD_SLOTS
    int count;                         // segments; 0 while unused
    Fixed cos_angle, sin_angle;        // the turn the ends were placed with
    Vec2 pos;                          // the move they were placed with
    Vec2 from[MAX_SEGMENTS];           // the kind's local ends, to notice a changed kind
    Vec2 to[MAX_SEGMENTS];
    Vec2 turned_from[MAX_SEGMENTS];    // local ends turned, not yet moved
    Vec2 turned_to[MAX_SEGMENTS];
    PlacedSegment segments[MAX_SEGMENTS];
};
constexpr int PLACED_OUTLINES = 64;  // owners share entries by slot; a clash only places again
PlacedOutline placed_outlines[PLACED_OUTLINES];

// The last angle each rig slot turned into a sine and cosine, and the result.
struct AngleMemo {
    bool valid;
    Fixed angle;
    Fixed cos_angle;
    Fixed sin_angle;
};
AngleMemo angle_memo[WORLD_SLOTS];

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

bool within_box_limit(Vec2 p) {
    return abs_fixed(p.x) <= OUTLINE_BOX_LIMIT && abs_fixed(p.y) <= OUTLINE_BOX_LIMIT;
}

// The parts that depend only on p1 - p0.
void place_direction(PlacedSegment* s, Vec2 e) {
    s->u = vec_normalise(e);
    s->m = vec_normalise(Vec2{s->u.y, -s->u.x});
    s->length = vec_length(e);
    s->den_x = fixed_mul(s->m.x, s->u.y) - fixed_mul(s->u.x, s->m.y);
    s->den_y = fixed_mul(s->m.y, s->u.x) - fixed_mul(s->u.y, s->m.x);
}

// The parts that depend on the ends themselves.
void place_ends(PlacedSegment* s, Vec2 p0, Vec2 p1) {
    s->p0 = p0;
    s->p1 = p1;
    Fixed a2 = vec_dot(s->m, p0);
    s->a2_uy = fixed_mul(a2, s->u.y);
    s->a2_ux = fixed_mul(a2, s->u.x);
    s->boxed = within_box_limit(p0) && within_box_limit(p1) && s->length >= OUTLINE_BOX_SHORTEST &&
               s->length <= OUTLINE_BOX_LONGEST && abs_fixed(s->den_x) >= OUTLINE_BOX_DIVISOR &&
               abs_fixed(s->den_y) >= OUTLINE_BOX_DIVISOR;
    if (!s->boxed) return;
    s->left = (p0.x < p1.x ? p0.x : p1.x) - OUTLINE_BOX_MARGIN;
    s->right = (p0.x < p1.x ? p1.x : p0.x) + OUTLINE_BOX_MARGIN;
    s->top = (p0.y < p1.y ? p0.y : p1.y) - OUTLINE_BOX_MARGIN;
    s->bottom = (p0.y < p1.y ? p1.y : p0.y) + OUTLINE_BOX_MARGIN;
}

// The outline of an owner turned by (c, s) about its origin and moved to pos, from the
// entry kept for it when that still fits. A rig's ends are rig_local_to_world's, term for term.
const PlacedSegment* place_outline(int owner, const Segment* segments, int count, bool turns, Fixed c, Fixed s,
                                   Vec2 pos) {
    // Rigs take the first half of the entries and scene images the second, each by slot.
    int half = PLACED_OUTLINES / 2;
    int slot = owner % WORLD_SLOTS;
    PlacedOutline* o = &placed_outlines[(owner >= WORLD_SLOTS ? half : 0) + (slot < 0 ? 0 : slot % half)];
    bool same = o->owner == owner && o->count == count && o->cos_angle == c && o->sin_angle == s;
    for (int i = 0; same && i < count; ++i)
        same = o->from[i].x == segments[i].from.x && o->from[i].y == segments[i].from.y &&
               o->to[i].x == segments[i].to.x && o->to[i].y == segments[i].to.y;
    if (same && o->pos.x == pos.x && o->pos.y == pos.y) return o->segments;
    Vec2 x_axis{c, s};
    Vec2 y_axis{-s, c};
    for (int i = 0; i < count; ++i) {
        if (!same) {
            o->from[i] = segments[i].from;
            o->to[i] = segments[i].to;
            o->turned_from[i] = turns ? vec_add(vec_scale(x_axis, o->from[i].x), vec_scale(y_axis, o->from[i].y))
                                      : o->from[i];
            o->turned_to[i] =
                turns ? vec_add(vec_scale(x_axis, o->to[i].x), vec_scale(y_axis, o->to[i].y)) : o->to[i];
        }
        Vec2 p0 = vec_add(o->turned_from[i], pos);
        Vec2 p1 = vec_add(o->turned_to[i], pos);
        if (!same) place_direction(&o->segments[i], vec_sub(p1, p0));
        place_ends(&o->segments[i], p0, p1);
    }
    o->owner = owner;
    o->count = count;
    o->cos_angle = c;
    o->sin_angle = s;
    o->pos = pos;
    return o->segments;
}

// The owner number of a scene image: its slot after the rig slots.
int image_owner(const SceneImage* image) {
    for (int s = 0; s < world.image_count; ++s)
        if (world.images[s] == image) return WORLD_SLOTS + s;
    return WORLD_SLOTS;
}

// True when the node at point cannot touch the segment: its closest point lies in the
// widened box, and the point is farther than radius from the box.
bool outside_box(const PlacedSegment& s, Vec2 point, Fixed radius) {
    if (!s.boxed || !within_box_limit(point)) return false;
    return int64_t(point.x) + radius < s.left || int64_t(point.x) - radius > s.right ||
           int64_t(point.y) + radius < s.top || int64_t(point.y) - radius > s.bottom;
}

// closest_point_on_segment(p0, p1, point) from the placed parts, step for step.
Vec2 closest_point_placed(const PlacedSegment& s, Vec2 point) {
    Fixed a1 = vec_dot(s.u, point);
    Vec2 x;
    x.x = fixed_div(s.a2_uy - fixed_mul(a1, s.m.y), s.den_x);
    x.y = fixed_div(s.a2_ux - fixed_mul(a1, s.m.x), s.den_y);
    Fixed t = vec_dot(s.u, vec_sub(x, s.p0));
    if (t < 0) x = s.p0;
    if (t > s.length) x = s.p1;
    return x;
}

// rig_set_angle, unless this slot's last angle was the same.
void set_rig_angle(Rig* rig) {
    if (!pruning || rig->index < 0 || rig->index >= WORLD_SLOTS) {
        rig_set_angle(rig);
        return;
    }
    AngleMemo* memo = &angle_memo[rig->index];
    if (!memo->valid || memo->angle != rig->angle) {
        rig_set_angle(rig);
        *memo = AngleMemo{true, rig->angle, rig->cos_angle, rig->sin_angle};
        return;
    }
    rig->cos_angle = memo->cos_angle;
    rig->sin_angle = memo->sin_angle;
}

// Nodes that are neither gone nor static: those the pair tests compare.
int free_nodes() {
    int count = 0;
    for (int s = 0; s < world.node_count; ++s) count += world.nodes[s] && !is_static(world.nodes[s]);
    return count;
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
    cache.active = pruning && free_nodes() >= PAIR_CACHE_FREE_NODES;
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
    set_rig_angle(rig);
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
    const PlacedSegment* placed = nullptr;
    for (int s = 0; s < world.node_count; ++s) {
        Node* node = world.nodes[s];
        if (!outline_candidate(node)) continue;
        if (!within_reach(vec_sub(node->pos, rig->pos), kind->reach)) continue;
        const NodeKind* nk = node->kind;
        if (pruning && !placed)
            placed = place_outline(rig->index, kind->segments, segments, true, rig->cos_angle, rig->sin_angle,
                                   rig->pos);
        for (int i = 0; i < segments; ++i) {
            const Segment* segment = &kind->segments[i];
            Vec2 x;
            if (pruning) {
                if (outside_box(placed[i], node->pos, nk->radius)) continue;
                x = closest_point_placed(placed[i], node->pos);
            } else {
                Vec2 p0 = rig_local_to_world(rig, segment->from);
                Vec2 p1 = rig_local_to_world(rig, segment->to);
                x = closest_point_on_segment(p0, p1, node->pos);
            }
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
    const PlacedSegment* placed = nullptr;
    for (int s = 0; s < world.node_count; ++s) {
        Node* node = world.nodes[s];
        if (!outline_candidate(node)) continue;
        if (!within_reach(vec_sub(node->pos, image->pos), kind->reach)) continue;
        const NodeKind* nk = node->kind;
        if (pruning && !placed)
            placed = place_outline(image_owner(image), kind->segments, segments, false, 0, 0, image->pos);
        for (int i = 0; i < segments; ++i) {
            const Segment* segment = &kind->segments[i];
            Vec2 x;
            if (pruning) {
                if (outside_box(placed[i], node->pos, nk->radius)) continue;
                x = closest_point_placed(placed[i], node->pos);
            } else {
                Vec2 p0 = vec_add(segment->from, image->pos);
                Vec2 p1 = vec_add(segment->to, image->pos);
                x = closest_point_on_segment(p0, p1, node->pos);
            }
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
