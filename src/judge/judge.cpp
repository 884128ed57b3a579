// The "can no longer be won" judgement. A colour ball is lost for good when no
// pot of its colour is left, or when it lies still, free and outside every pot
// where nothing that could still move can reach it. Only colour balls are
// looked at; each keeps a count of the steps it has lain still in a row.
//
// What could still move it: anything that ropes tie to a hold (an anchor, or a
// node on a fixed rig) may swing, or fall once its rope is cut, anywhere within
// its ropes' length of that hold, so a ball inside that circle is never judged;
// a falling rig may still come down over it; a turning plank, a drifting
// platform, a moving ball, or a delivered ball of its colour outside the pots
// may push it or deliver it by touch. The world has no friction, so a ball on
// flat ground that nothing pushes stays where it is, or rolls along at the
// same slow speed for ever, far too slowly to climb a pot's wall; the speed
// bound only has to tell a lying ball (whose speed is the last bounce off its
// support, a few steps of gravity) from a flying one. A ball that rolls is
// given twice the time of one that lies still.
//
// Once every rope left ties only fixed points together, no cut can change the
// world any more: its future is fixed. The judgement then runs a copy of it
// ahead (silently, and puts the state back) and knows at once whether it will
// be won. A win on its way holds back every other rule; no win ends the
// attempt a second later, so the player sees the miss begin.
//
// A loose ball (no rope on it) that keeps clear of everything a cut could
// still move has a course no cut can change. The judgement follows that
// course in a silent copy of the world, as far as the ball keeps clear, and
// puts the state back: a ball that bounces itself still, or falls out of the
// world, without ever coming near its pot or anything that could still move,
// is lost now, however long its bounces would take. Clear means what the
// settled rule asks of a lying ball, kept all the way: outside the circles
// tied things sweep (a pinned rig's is its own turning circle), away from
// every rig that is not fixed and every roped ball, and touching only loose
// balls that are clear too. The course is followed again after each cut,
// which may clear more of the world, and, when a run ahead ended because the
// ball came near something movable, once the real ball has got that far.
#include "judge/judge.h"

#include <vector>

namespace {

// The step's time argument: the game and the tools always step with 0.
constexpr int STEP_TIME = 0;

// The pot floor's colour bit that accepts a ball type, or 0.
int colour_bit(int32_t type) {
    switch (type) {
    case 3: return 0x01;
    case 1: return 0x02;
    case 2: return 0x04;
    case 6: return 0x08;
    case 7: return 0x10;
    default: return 0;
    }
}

// Every colour a rig kind's floors accept.
int kind_colours(const RigKind* kind) {
    int colours = 0;
    for (int i = 0; i < kind->segment_count && i < MAX_SEGMENTS; ++i) colours |= kind->segments[i].pot_colours;
    return colours;
}

Fixed abs_fixed(Fixed v) {
    return v < 0 ? -v : v;
}

bool slow(Vec2 vel) {
    return abs_fixed(vel.x) <= JUDGE_REST_SPEED && abs_fixed(vel.y) <= JUDGE_REST_SPEED;
}

int64_t distance(Vec2 a, Vec2 b) {
    return vec_length(vec_sub(a, b));
}

// A circle that something tied may sweep: its hold and how far from it it may come.
struct Sweep {
    Vec2 hold;
    int64_t reach;  // raw px
};

// What ropes hold: the nodes tied to a hold, the rigs they carry, and the circles they may sweep.
struct Ties {
    bool node[WORLD_SLOTS];
    bool rig[WORLD_SLOTS];
    Sweep sweeps[WORLD_SLOTS * 4];
    int sweep_count;
};

// A point that never moves: a static node, or any node on a fixed rig. Anchors on a
// movable rig go where the rig goes.
bool is_hold(const Node* n) {
    return n->rig ? n->rig->mode >= RIG_FIXED : (n->kind->flags & NODE_STATIC) != 0;
}

// The longest a rope may reach: its rest length or its present length, whichever is longer,
// and a quarter more for the stretch of a swing.
int64_t rope_reach(const Rope* rope) {
    const int64_t now = distance(node_world_position(rope->end_a), node_world_position(rope->end_b));
    const int64_t longest = rope->rest_length > now ? rope->rest_length : now;
    return longest + longest / 4;
}

void add_sweep(Ties* ties, Vec2 hold, int64_t reach) {
    if (ties->sweep_count < WORLD_SLOTS * 4) ties->sweeps[ties->sweep_count++] = Sweep{hold, reach};
}

void find_ties(Ties* ties) {
    ties->sweep_count = 0;
    for (int s = 0; s < WORLD_SLOTS; ++s) ties->node[s] = ties->rig[s] = false;
    static int64_t along[WORLD_SLOTS];
    for (int h = 0; h < world.node_count; ++h) {
        const Node* hold = world.nodes[h];
        if (!hold || !is_hold(hold)) continue;
        // Rope paths from this hold, relaxed until nothing shortens; nodes on one movable rig
        // are joined by the rig itself. A level has few ropes.
        for (int s = 0; s < world.node_count; ++s) along[s] = -1;
        along[h] = 0;
        for (bool changed = true; changed;) {
            changed = false;
            auto relax = [&](int from, int to, int64_t length) {
                if (along[from] < 0 || is_hold(world.nodes[to])) return;
                if (along[to] >= 0 && along[to] <= along[from] + length) return;
                along[to] = along[from] + length;
                changed = true;
            };
            for (int r = 0; r < world.rope_count; ++r) {
                const Rope* rope = world.ropes[r];
                if (!rope) continue;
                const int64_t reach = rope_reach(rope);
                relax(rope->end_a->index, rope->end_b->index, reach);
                relax(rope->end_b->index, rope->end_a->index, reach);
            }
            for (int a = 0; a < world.node_count; ++a) {
                const Node* na = world.nodes[a];
                if (!na || !na->rig || along[a] < 0 || is_hold(na)) continue;
                for (int b = 0; b < world.node_count; ++b) {
                    const Node* nb = world.nodes[b];
                    if (nb && b != a && nb->rig == na->rig)
                        relax(a, b, distance(node_world_position(na), node_world_position(nb)));
                }
            }
        }
        const Vec2 at = node_world_position(hold);
        for (int s = 0; s < world.node_count; ++s) {
            const Node* n = world.nodes[s];
            if (!n || s == h || along[s] < 0) continue;
            ties->node[s] = true;
            if (n->rig) {
                // The rig's outline lies within its reach of its origin, as the node does. A pinned rig
                // only turns about its origin, tied or cut.
                ties->rig[n->rig->index] = true;
                if (n->rig->mode == RIG_FREE)
                    add_sweep(ties, at, along[s] + 2 * int64_t(n->rig->kind->reach));
                else
                    add_sweep(ties, n->rig->pos, n->rig->kind->reach);
            } else {
                add_sweep(ties, at, along[s] + n->kind->radius);
            }
        }
    }
}

// True when the ball lies inside a circle that something tied may sweep.
bool within_sweep(const Ties& ties, Vec2 pos, Fixed radius) {
    for (int i = 0; i < ties.sweep_count; ++i)
        if (distance(pos, ties.sweeps[i].hold) < ties.sweeps[i].reach + radius + JUDGE_TOUCH) return true;
    return false;
}

// True when the ball's circle comes within JUDGE_TOUCH of a segment from p0 to p1.
bool near_segment(Vec2 p0, Vec2 p1, Vec2 pos, Fixed radius) {
    const Vec2 x = closest_point_on_segment(p0, p1, pos);
    return distance(pos, x) < radius + JUDGE_TOUCH;
}

bool near_image(const SceneImage* image, Vec2 pos, Fixed radius) {
    const SceneImageKind* k = image->kind;
    if (k->segment_count <= 0 || distance(pos, image->pos) >= k->reach + JUDGE_TOUCH) return false;
    for (int i = 0; i < k->segment_count && i < MAX_SEGMENTS; ++i)
        if (near_segment(vec_add(k->segments[i].from, image->pos), vec_add(k->segments[i].to, image->pos), pos, radius))
            return true;
    return false;
}

// True when the point lies in a pot's box: between its outer walls, from a ball's
// width above the rim down to its foot (in the pot's own turned frame).
bool in_pot(const Rig* rig, Vec2 pos, Fixed radius) {
    const RigKind* k = rig->kind;
    if (kind_colours(k) == 0) return false;
    Fixed left = k->segments[0].from.x, right = left, top = k->segments[0].from.y, bottom = top;
    for (int i = 0; i < k->segment_count && i < MAX_SEGMENTS; ++i)
        for (Vec2 p : {k->segments[i].from, k->segments[i].to}) {
            left = p.x < left ? p.x : left;
            right = p.x > right ? p.x : right;
            top = p.y < top ? p.y : top;
            bottom = p.y > bottom ? p.y : bottom;
        }
    const Vec2 d = vec_sub(pos, rig->pos);
    // The axes are unit vectors scaled by 65535/65536: close enough for a box test.
    const Fixed lx = vec_dot(d, Vec2{rig->cos_angle, rig->sin_angle});
    const Fixed ly = vec_dot(d, Vec2{-rig->sin_angle, rig->cos_angle});
    return lx > left && lx < right && ly > top - radius - JUDGE_TOUCH && ly < bottom;
}

bool image_moves(const SceneImage* image) {
    return (image->vel.x != 0 || image->vel.y != 0) && image->move_from <= STEP_TIME && STEP_TIME < image->move_until;
}

// True when a rig that no rope holds may still come to the ball: a free rig not yet
// wholly below it, or a pinned one that turns within its reach.
bool loose_rig_reaches(const Rig* rig, Vec2 pos, Fixed radius) {
    if (rig->mode >= RIG_FIXED) return false;
    const int64_t reach = rig->kind->reach;
    if (rig->mode == RIG_FREE) return int64_t(rig->pos.y) - reach < int64_t(pos.y) + radius + JUDGE_TOUCH;
    return rig->spin != 0 && distance(pos, rig->pos) < reach + radius + JUDGE_TOUCH;
}

// True when the free, slow ball lies outside every pot where nothing that could still move reaches it.
bool lies_settled(const Node* ball, const Ties& ties) {
    const Vec2 pos = ball->pos;
    const Fixed radius = ball->kind->radius;
    if (within_sweep(ties, pos, radius)) return false;
    for (int r = 0; r < world.rig_count; ++r) {
        const Rig* rig = world.rigs[r];
        if (!rig) continue;
        if (in_pot(rig, pos, radius)) return false;
        if (!ties.rig[r] && loose_rig_reaches(rig, pos, radius)) return false;
    }
    for (int i = 0; i < world.image_count; ++i) {
        const SceneImage* image = world.images[i];
        if (image && image_moves(image) && near_image(image, pos, radius)) return false;
    }
    for (int s = 0; s < world.node_count; ++s) {
        const Node* other = world.nodes[s];
        if (!other || other == ball || (other->kind->flags & NODE_STATIC)) continue;
        const int64_t gap = distance(node_world_position(other), pos);
        if (gap >= radius + other->kind->radius + JUDGE_TOUCH) continue;
        if (other->rig || !slow(other->vel)) return false;
    }
    // A delivered ball of its kind that wanders outside the pots still delivers it on touching.
    for (int s = 0; s < world.node_count; ++s) {
        const Node* other = world.nodes[s];
        if (!other || other == ball || !other->matched || other->kind != ball->kind || other->vel.x == 0) continue;
        bool held_in_pot = false;
        for (int r = 0; r < world.rig_count && !held_in_pot; ++r)
            held_in_pot = world.rigs[r] && in_pot(world.rigs[r], other->pos, other->kind->radius);
        if (!held_in_pot) return false;
    }
    return true;
}

// True when no pot accepts the ball's colour and no delivered ball of its kind is left to touch it.
bool pot_gone(const Node* ball) {
    const int bit = colour_bit(ball->kind->type);
    for (int r = 0; r < world.rig_count; ++r)
        if (world.rigs[r] && (kind_colours(world.rigs[r]->kind) & bit)) return false;
    for (int s = 0; s < world.node_count; ++s) {
        const Node* other = world.nodes[s];
        if (other && other->matched && other->kind == ball->kind) return false;
    }
    return true;
}

// True while some rope could still be cut to some effect: one with an end that can move.
bool cut_can_matter() {
    for (int r = 0; r < world.rope_count; ++r) {
        const Rope* rope = world.ropes[r];
        if (rope && (!is_hold(rope->end_a) || !is_hold(rope->end_b))) return true;
    }
    return false;
}

void silent(PackResource*, Fixed, Fixed) {}

// Runs the world ahead on its own and puts it back: 1 when it is won, else -1.
int foresee() {
    static std::vector<uint8_t> saved;
    saved.resize(world_state_size());
    world_save(saved.data());
    const world_sound_fn hook = world_sound_hook();
    world_set_sound_hook(silent);
    for (int step = 0; step < JUDGE_FORESIGHT && level_outcome == 0; ++step) world_step(STEP_TIME);
    const int won = level_outcome == 1 ? 1 : -1;
    world_set_sound_hook(hook);
    world_restore(saved.data());
    return won;
}

bool undelivered_ball(const Node* n) {
    return n && !n->matched && !n->rig && colour_bit(n->kind->type);
}

// Counts a run of settled steps of a ball now at pos; true once the run is long enough to call it settled.
// A run starts again wherever the ball has risen or sunk from where it began. Along the ground it may
// roll: with no friction it rolls for ever, too slowly to climb.
bool count_still(uint16_t* still, Vec2* since, Vec2 pos, bool settled) {
    const Vec2 moved = vec_sub(pos, *since);
    if (!settled || *still == 0 || abs_fixed(moved.y) > JUDGE_REST_DRIFT) {
        *still = settled ? 1 : 0;
        *since = pos;
    } else if (*still < UINT16_MAX) {
        ++*still;
    }
    const int needed = abs_fixed(moved.x) > JUDGE_REST_DRIFT ? JUDGE_ROLL_STEPS : JUDGE_REST_STEPS;
    return *still >= needed;
}

// True when a rope ends at the node, so that a cut could still change its course.
bool roped(const Node* n) {
    for (int r = 0; r < world.rope_count; ++r) {
        const Rope* rope = world.ropes[r];
        if (rope && (rope->end_a == n || rope->end_b == n)) return true;
    }
    return false;
}

// True when the node lies clear of all a cut could still set moving: each circle a tied thing sweeps,
// every rig that is not fixed, and every roped ball or anchor that moves.
bool lies_clear(const Node* node, const Ties& ties) {
    const Vec2 pos = node_world_position(node);
    const int64_t margin = int64_t(node->kind->radius) + JUDGE_CLEAR;
    for (int i = 0; i < ties.sweep_count; ++i) {
        const Sweep& sweep = ties.sweeps[i];
        if (distance(pos, sweep.hold) < sweep.reach + margin) return false;
    }
    // What a cut lets fall drops through the column under it, onto a ball passing there as much as
    // onto one at rest.
    for (int s = 0; s < world.node_count; ++s) {
        const Node* other = world.nodes[s];
        if (!other || other == node || !ties.node[s] || is_hold(other)) continue;
        if (other->rig && other->rig->mode != RIG_FREE) continue;  // a pinned rig only turns
        const Vec2 above = node_world_position(other);
        const int64_t width = other->rig ? int64_t(other->rig->kind->reach) : int64_t(other->kind->radius);
        const int64_t across = int64_t(pos.x) - int64_t(above.x);
        if (pos.y > above.y && (across < 0 ? -across : across) < width + int64_t(node->kind->radius) + JUDGE_TOUCH) return false;
    }
    for (int r = 0; r < world.rig_count; ++r) {
        const Rig* rig = world.rigs[r];
        if (rig && rig->mode < RIG_FIXED && distance(pos, rig->pos) < margin + rig->kind->reach) return false;
    }
    for (int s = 0; s < world.node_count; ++s) {
        const Node* other = world.nodes[s];
        if (!other || other == node || (other->kind->flags & NODE_STATIC) || !roped(other)) continue;
        if (distance(node_world_position(other), pos) < margin + other->kind->radius) return false;
    }
    return true;
}

// True when the loose ball keeps clear, and so do the loose balls it touches (a pile goes its own way).
bool keeps_clear(const Node* ball, const Ties& ties) {
    if (!lies_clear(ball, ties)) return false;
    const Vec2 pos = ball->pos;
    const int64_t margin = int64_t(ball->kind->radius) + JUDGE_CLEAR;
    for (int s = 0; s < world.node_count; ++s) {
        const Node* other = world.nodes[s];
        if (!other || other == ball || (other->kind->flags & NODE_STATIC)) continue;
        if (distance(node_world_position(other), pos) < margin + other->kind->radius && !lies_clear(other, ties))
            return false;
    }
    return true;
}

// Follows the loose ball in slot `slot` ahead in a silent copy of the world with no further cut, and
// puts the state back. -1: it settles outside the pots or leaves the world, clear all the way; 1: it is
// delivered first; 0: neither within JUDGE_COURSE_STEPS, or it came near something movable after
// *clear_for steps.
int follow_course(int slot, const Ties& ties, int* clear_for) {
    static std::vector<uint8_t> saved;
    saved.resize(world_state_size());
    world_save(saved.data());
    const int outcome = level_outcome;
    const world_sound_fn hook = world_sound_hook();
    world_set_sound_hook(silent);
    uint16_t still = 0;
    Vec2 since = world.nodes[slot]->pos;
    int course = 0;
    *clear_for = JUDGE_COURSE_STEPS;
    for (int step = 1; step <= JUDGE_COURSE_STEPS; ++step) {
        world_step(STEP_TIME);
        // Another ball's loss stops no delivery here: this ball's own course is what counts.
        if (level_outcome < 0) level_outcome = 0;
        const Node* ball = world.nodes[slot];
        if (!ball) {
            course = -1;
            break;
        }
        if (ball->matched) {
            course = 1;
            break;
        }
        if (!keeps_clear(ball, ties)) {
            *clear_for = step;
            break;
        }
        if (count_still(&still, &since, ball->pos, slow(ball->vel) && lies_settled(ball, ties))) {
            course = -1;
            break;
        }
    }
    world_set_sound_hook(hook);
    world_restore(saved.data());
    level_outcome = outcome;
    return course;
}

}  // namespace

void judge_reset(Judge* judge) {
    for (int s = 0; s < WORLD_SLOTS; ++s) {
        judge->still[s] = 0;
        judge->since[s] = Vec2{0, 0};
        judge->course[s] = 0;
        judge->look_again[s] = 0;
        judge->adrift[s] = 0;
    }
    judge->foreseen = 0;
    judge->since_foreseen = 0;
    judge->steps = 0;
    judge->ropes = -1;
}

int judge_update(Judge* judge) {
    ++judge->steps;
    // At most one run ahead a step, so the dearest step costs no more than the longest run; another
    // ball's course waits for the next step.
    bool looked = false;
    if (judge->foreseen == 0 && !cut_can_matter()) judge->foreseen = foresee(), looked = true;
    if (judge->foreseen > 0) return JUDGE_RUNNING;
    if (judge->foreseen < 0 && ++judge->since_foreseen >= JUDGE_FORESEEN_STEPS) return JUDGE_FORESEEN;
    // A cut may have cleared a course that came near something tied: follow every course again.
    int ropes = 0;
    for (int r = 0; r < world.rope_count; ++r) ropes += world.ropes[r] != nullptr;
    const bool cut = ropes != judge->ropes;
    judge->ropes = ropes;
    static Ties ties;
    bool ties_known = false;
    int reason = JUDGE_RUNNING;
    for (int s = 0; s < WORLD_SLOTS; ++s) {
        const Node* ball = s < world.node_count ? world.nodes[s] : nullptr;
        if (!undelivered_ball(ball)) {
            judge->still[s] = 0;
            judge->course[s] = 0;
            judge->look_again[s] = 0;
            judge->adrift[s] = 0;
            continue;
        }
        if (pot_gone(ball)) {
            reason = JUDGE_NO_POT;
            continue;
        }
        bool settled = false;
        if (slow(ball->vel)) {
            if (!ties_known) find_ties(&ties), ties_known = true;
            settled = !ties.node[s] && lies_settled(ball, ties);
        }
        if (count_still(&judge->still[s], &judge->since[s], ball->pos, settled) && reason == JUDGE_RUNNING)
            reason = JUDGE_SETTLED;
        // A loose ball's course, once found to miss, plays on for a while so the player sees it begin.
        if (cut && judge->course[s] >= 0) judge->course[s] = 0, judge->look_again[s] = 0;
        if (judge->course[s] < 0) {
            if (++judge->adrift[s] >= JUDGE_FORESEEN_STEPS && reason == JUDGE_RUNNING) reason = JUDGE_ADRIFT;
        } else if (!looked && judge->course[s] == 0 && judge->steps >= judge->look_again[s] && !roped(ball)) {
            if (!ties_known) find_ties(&ties), ties_known = true;
            if (keeps_clear(ball, ties)) {
                looked = true;
                int clear_for = 0;
                judge->course[s] = int8_t(follow_course(s, ties, &clear_for));
                judge->look_again[s] = judge->steps + clear_for;
            }
        }
    }
    return reason;
}

const char* judge_reason_text(int reason) {
    switch (reason) {
    case JUDGE_NO_POT: return "no pot";
    case JUDGE_SETTLED: return "settled";
    case JUDGE_FORESEEN: return "foreseen";
    case JUDGE_ADRIFT: return "adrift";
    default: return "";
    }
}

int judge_balls_held() {
    static Ties ties;
    find_ties(&ties);
    int held = 0;
    for (int s = 0; s < world.node_count; ++s) {
        const Node* ball = world.nodes[s];
        if (!undelivered_ball(ball)) continue;
        held += ties.node[s] || within_sweep(ties, ball->pos, ball->kind->radius);
    }
    return held;
}
