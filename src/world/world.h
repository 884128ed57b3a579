// The game world: 16.16 fixed point, the object and kind tables, the level
// loader, the physics step with its collisions and delivery rules, world
// drawing and rope picking, and a small API to run a level without screens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/pack.h"

typedef int32_t Fixed;  // signed 16.16 fixed point; 0x10000 is 1.0

struct Vec2 {
    Fixed x;  // right
    Fixed y;  // down
};

// ---- Constants -------------------------------------------------------------

constexpr Fixed FIXED_ONE = 0x10000;             // 1.0
constexpr Fixed GRAVITY = 3276;                  // px per step added to vel.y each step
constexpr Fixed WORLD_LIMIT = 500 * FIXED_ONE;   // a y beyond +-500 px leaves the world
constexpr Fixed SPIN_LIMIT = 6862;               // rig spin clamp, radians per step
constexpr Fixed FULL_TURN = 0x6487E;             // 2 pi, truncated
constexpr Fixed SLACK_LENGTH = FIXED_ONE;        // ropes this short or shorter exert no force
constexpr Fixed MIN_NODE_DISTANCE = 0x1000;      // node-node distances are at least 1/16 px
constexpr Fixed NODE_PUSH = 0x400;               // extra separation of two nodes
constexpr Fixed OUTLINE_PUSH = 0x1000;           // extra separation of a node from a segment
constexpr Fixed NODE_SOUND_THRESHOLD = 0x1000;   // on |J| / 8
constexpr Fixed OUTLINE_SOUND_THRESHOLD = 0x2000;  // on |J| / (4 or 8 x mass)
constexpr Fixed SOUND_RATE = 0x10000;            // collision sounds play at unchanged pitch
constexpr Fixed ROPE_TEXTURE_SCALE = 0x400;      // rest length / 64: texture repeats per 64 px
constexpr Fixed BAND_TEXTURE_HEIGHT = 0x2000;    // texture v across a rope band
constexpr Fixed PICK_DISTANCE = 8 * FIXED_ONE;   // taps closer than this pick a rope
constexpr Fixed MIN_PICK_LENGTH = 8 * FIXED_ONE; // shorter ropes cannot be picked
constexpr int LAYER_SPLIT = 8;                   // images below are drawn first, above last

constexpr int WORLD_SLOTS = 256;  // slots per object table
constexpr int KIND_COUNT = 64;    // kinds per kind table
constexpr int MAX_SEGMENTS = 16;  // outline segments per kind
constexpr int MAX_FRAMES = 16;    // animation frames per node kind
constexpr int RIG_PARTS = 4;      // textured quads per rig kind

enum { NODE_HIDDEN = 1, NODE_STATIC = 2 };  // NodeKind flags
enum { ROPE_RIGID = 1 };                    // RopeKind flags
enum { RIG_FREE = 0, RIG_PINNED = 1, RIG_FIXED = 2 };  // Rig modes (negative acts as pinned)

// Level loader results.
enum {
    LEVEL_OK = 0,
    LEVEL_MISSING = -1,       // no "OOID" resource of that name
    LEVEL_NO_HEAD = -2,       // empty data, or the first chunk is not "HEAD"
    LEVEL_SHORT_HEAD = -3,    // "HEAD" payload shorter than 16 bytes
    LEVEL_TRUNCATED = -4,     // a chunk runs past the end of the data
    LEVEL_TOO_MANY = -5,      // more than 256 records in a chunk
    LEVEL_BAD_KIND = -6,      // a kind number above 63
    LEVEL_BAD_SLOT = -7,      // a node or rig number naming an empty, missing or later slot
};

// ---- Kinds (filled by the content catalogue) -------------------------------

struct Segment {
    Vec2 from;                // local start
    Vec2 to;                  // local end
    int32_t pot_colours;      // colour bits accepted by a pot floor; 0 = plain wall
    PackResource* hit_sound;  // "SAMP" played on a hard hit, or null
};

struct RigPart {
    PackResource* image;  // "IMAG"; null ends the list of parts
    Vec2 corners[4];      // local corners in drawing order
    Vec2 uv[4];           // texture coordinates, 1.0 = full side
};

struct NodeKind {
    int32_t type;                     // 1, 2, 3, 6, 7 are colours to deliver; others neutral
    Fixed mass;                       // positive
    Fixed radius;                     // collision radius, px
    Fixed bounce;                     // restitution factor
    int32_t flags;                    // NODE_HIDDEN, NODE_STATIC
    int32_t frame_count;              // animation frames, at least 1
    PackResource* frames[MAX_FRAMES];  // "IMAG" per frame, or null
    PackResource* hit_sound;          // "SAMP" for hard node-node hits, or null
};

struct RopeKind {
    int32_t flags;        // ROPE_RIGID
    PackResource* image;  // "IMAG" drawn along the rope, or null
    Fixed stiffness;      // spring factor per px of stretch
    Fixed damping;        // factor on the change of length per step
};

struct RigKind {
    RigPart parts[RIG_PARTS];        // picture quads
    Segment segments[MAX_SEGMENTS];  // outline
    int32_t segment_count;           // 0..16
    Fixed mass;                      // positive
    int32_t inertia;                 // plain integer divisor of the spin impulse
    Fixed bounce;                    // restitution factor
    Fixed reach;                     // nodes farther from the origin are not tested
};

struct SceneImageKind {
    PackResource* image;             // "IMAG" or null
    int32_t segment_count;           // 0..16
    Segment segments[MAX_SEGMENTS];  // outline, local to the centre
    Fixed bounce;                    // restitution factor
    Fixed reach;                     // nodes farther from the centre are not tested
};

extern NodeKind node_kinds[KIND_COUNT];         // ball and anchor kinds
extern RopeKind rope_kinds[KIND_COUNT];         // rope, chain and pole kinds
extern RigKind rig_kinds[KIND_COUNT];           // pot, sling and block kinds
extern SceneImageKind image_kinds[KIND_COUNT];  // platform and theme kinds
extern PackResource* pot_sound;                 // "SAMP" played when a ball is delivered

// ---- World objects ---------------------------------------------------------

struct Rig;

struct Node {
    int32_t matched;  // 1 once delivered; never cleared during a level
    int32_t index;    // slot in the nodes table
    NodeKind* kind;   // into node_kinds
    Vec2 pos;         // world position, or local to rig when rig is set
    Vec2 vel;         // px per step
    Rig* rig;         // carrier rig, or null; a moving node keeps falling in the rig's frame, so
                      // levels fix only static anchors to rigs
};

struct Rope {
    int32_t index;      // slot in the ropes table
    RopeKind* kind;     // into rope_kinds
    Node* end_a;        // live node
    Node* end_b;        // live node
    Fixed rest_length;  // px
    Fixed last_length;  // length at the previous step, for damping
};

struct Rig {
    int32_t index;    // slot in the rigs table
    RigKind* kind;    // into rig_kinds
    int32_t mode;     // RIG_FREE, RIG_PINNED, RIG_FIXED or more; negative acts as pinned
    Vec2 pos;         // origin, world coordinates
    Vec2 vel;         // px per step
    Fixed angle;      // radians, kept in 0..FULL_TURN
    Fixed spin;       // radians per step
    Fixed cos_angle;  // cos(angle) x 65535, truncated
    Fixed sin_angle;  // sin(angle) x 65535, truncated
};

struct SceneImage {
    SceneImageKind* kind;  // into image_kinds
    Vec2 pos;              // centre
    Vec2 vel;              // px per step while moving
    int32_t move_from;     // first step time that moves
    int32_t move_until;    // first step time that no longer moves
    int32_t layer;         // < 8 behind, > 8 in front, 8 not drawn
};

// The four object tables of one level. Slots may be null below the counts.
struct World {
    Node* nodes[WORLD_SLOTS];
    int node_count;
    Rope* ropes[WORLD_SLOTS];
    int rope_count;
    Rig* rigs[WORLD_SLOTS];
    int rig_count;
    SceneImage* images[WORLD_SLOTS];
    int image_count;
};

extern World world;         // the one world
extern int level_outcome;   // 0 running, 1 won, -1 lost

// ---- Fixed point and vectors -----------------------------------------------

// These, the two positions and the two impulses below are defined inline in world_inline.h.

// a x b, 64-bit product shifted right 16 (rounds toward minus infinity).
inline Fixed fixed_mul(Fixed a, Fixed b);
// (a << 16) / b in 64 bits, truncated toward zero; 0 when b is 0.
inline Fixed fixed_div(Fixed a, Fixed b);
// Length from single-precision squares and a double root, truncated.
inline Fixed vec_length(Vec2 v);
// a.x b.x + a.y b.y in fixed point.
inline Fixed vec_dot(Vec2 a, Vec2 b);
// a.x b.y - a.y b.x in fixed point.
inline Fixed vec_cross(Vec2 a, Vec2 b);
// Both components times s.
inline Vec2 vec_scale(Vec2 v, Fixed s);
// Both components divided by s.
inline Vec2 vec_divide(Vec2 v, Fixed s);
// v divided by its length; (0, 0) for the zero vector.
inline Vec2 vec_normalise(Vec2 v);
// a + b, wrapping.
inline Vec2 vec_add(Vec2 a, Vec2 b);
// a - b, wrapping.
inline Vec2 vec_sub(Vec2 a, Vec2 b);

// ---- Object operations -----------------------------------------------------

// Recomputes cos_angle and sin_angle from angle.
void rig_set_angle(Rig* rig);
// A point local to the rig in world coordinates.
inline Vec2 rig_local_to_world(const Rig* rig, Vec2 local);
// The node's world position (through its rig when it has one).
inline Vec2 node_world_position(const Node* node);
// Adds the impulse J to the node, or to its rig at the node's position.
inline void node_apply_impulse(Node* node, Vec2 j);
// Adds the impulse J at a world point to the rig's velocity and spin.
inline void rig_apply_impulse(Rig* rig, Vec2 j, Vec2 point);
// Removes the node in a slot with its ropes; applies the removal rule.
void node_remove(int slot);
// Removes the rig in a slot with the nodes fixed to it.
void rig_remove(int slot);
// Removes the rope in a slot: 0, or -1 when there is none.
int world_cut_rope(int slot);
// The rope in a slot, or null.
Rope* world_rope(int slot);
// Destroys every object (removal rule included) and zeroes the counts.
void world_clear();

// ---- Level loader ------------------------------------------------------------

// Loads "level2_%d", or with level 0 the size bytes at buffer; LEVEL_OK or a negative code.
int world_load_level(int level, const uint8_t* buffer, uint32_t size);

// ---- Physics step ----------------------------------------------------------

// Advances the world one step; t is the scene images' time (the game passes 0).
void world_step(int t);
// Node collisions against lower slots, move, gravity: 1 when it left the world.
int node_update(Node* node, int slot);
// Spring, damping and pole forces of one rope.
void rope_update(Rope* rope);
// Spin clamp, motion, angle wrap, outline collisions: 1 when it left the world.
int rig_update(Rig* rig);
// Drift within the move window, then outline collisions.
void image_update(SceneImage* image, int t);

// ---- Collisions and delivery -------------------------------------------------

// Contact of node a (later slot) with node b (earlier slot).
void collide_nodes(Node* a, Node* b);
// The foot of the perpendicular from point onto the line through p0 and p1.
Vec2 foot_on_line(Vec2 p0, Vec2 p1, Vec2 point);
// The point of segment p0-p1 closest to point.
Vec2 closest_point_on_segment(Vec2 p0, Vec2 p1, Vec2 point);
// Every free node against the rig's outline.
void collide_rig_outline(Rig* rig);
// Every free node against the scene image's outline.
void collide_image_outline(SceneImage* image);
// Fills rig kind `kind` as a pot with the given picture and floor colours.
void build_pot(int kind, PackResource* image, int colours);
// Fills scene image kind `kind` with a picture and a rectangular outline (edges in px).
void build_platform(int kind, PackResource* image, float left, float top, float right, float bottom);
// The pot floor rule for a node touching a segment.
void deliver_at_pot(Node* node, const Segment* segment);
// The delivered-ball rule for two touching nodes.
void deliver_by_touch(Node* a, Node* b);
// Sets level_outcome to 1 when no undelivered colour ball is left.
void check_all_delivered();
// 1 when a node type is a colour ball (1, 2, 3, 6, 7).
int is_colour_ball(int32_t type);

// ---- Drawing and picking -----------------------------------------------------

// Draws the whole world into a 240x320 RGB565 buffer; frame picks animation frames.
void world_draw(uint16_t* frame_buffer, int frame);
// The lowest rope slot within 8 px of the screen point, or -1.
int world_pick_rope(int x, int y);
// Draws the selection picture as a band over the rope.
void world_draw_rope_selection(const Rope* rope, uint16_t* frame_buffer, PackResource* image);

// ---- Sounds ------------------------------------------------------------------

// Receives every world sound instead of the mixer: volume and rate (a pot sound is 1.0, 1.0).
typedef void (*world_sound_fn)(PackResource* sample, Fixed volume, Fixed rate);
// Routes world sounds to fn (null restores the mixer); for tests and silent tools.
void world_set_sound_hook(world_sound_fn fn);
// Where world sounds go now: the hook, or null for the mixer.
world_sound_fn world_sound_hook();

// ---- Speed -------------------------------------------------------------------

// 1 (default) skips node pairs and outline tests that provably cannot touch; 0 runs the plain loops.
void world_set_pruning(int enabled);

// ---- Running a level without screens (tools) ---------------------------------

// Loads a level from bytes and clears level_outcome; the loader's result.
int world_start(const uint8_t* bytes, uint32_t size);
// Runs count steps with time 0, stopping early once level_outcome is not 0; steps run.
int world_run(int count);
// World position of the node in a slot: 0, or -1 when the slot is empty.
int world_node_position(int slot, Vec2* out);
// World positions of a rope's ends: 0, or -1 when the slot is empty.
int world_rope_ends(int slot, Vec2* a, Vec2* b);
// Undelivered colour balls left in the world.
int world_balls_left();
// FNV-1a hash of every object's position, velocity, angle, spin, matched flag and the outcome.
uint64_t world_hash();
// Bytes needed to hold a copy of the whole world state.
size_t world_state_size();
// Copies every object, table and level_outcome into buf (world_state_size() bytes).
void world_save(void* buf);
// Puts back a state taken by world_save; the kinds must be the same.
void world_restore(const void* buf);

#include "world/world_inline.h"  // definitions of the inline helpers above
