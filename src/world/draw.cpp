// World drawing: scene images behind, rigs as textured quads, ropes as
// textured bands, nodes as centred sprites, scene images in front.
#include "gfx/gfx.h"
#include "world/world.h"

namespace {

constexpr int SCREEN_STRIDE = 240;  // pixels per row of the back buffer

// The texture of an "IMAG" resource, loaded on first use; null when there is none.
const lum_texture* texture_of(PackResource* res) {
    if (!res) return nullptr;
    void* object = packsys ? packsys->getobj(res) : res->object;
    return static_cast<const lum_texture*>(object);
}

// Whole pixels, rounding toward minus infinity.
int pixels(Fixed v) {
    return v >> 16;
}

QuadPoint screen_point(Vec2 p) {
    return QuadPoint{pixels(p.x), pixels(p.y)};
}

void draw_centred(PackResource* image, Vec2 pos, uint16_t* dest) {
    const lum_texture* tex = texture_of(image);
    if (!tex) return;
    lum_blit(tex, nullptr, pixels(pos.x) - tex->width() / 2, pixels(pos.y) - tex->height() / 2, dest,
             SCREEN_STRIDE, BLIT_KEY);
}

void draw_images(uint16_t* dest, bool front) {
    for (int s = 0; s < world.image_count; ++s) {
        const SceneImage* image = world.images[s];
        if (!image) continue;
        if (front ? image->layer > LAYER_SPLIT : image->layer < LAYER_SPLIT) draw_centred(image->kind->image, image->pos, dest);
    }
}

void draw_rig(const Rig* rig, uint16_t* dest) {
    for (const RigPart& part : rig->kind->parts) {
        const lum_texture* tex = texture_of(part.image);
        if (!tex) return;
        QuadPoint points[4];
        QuadPoint uv[4];
        for (int i = 0; i < 4; ++i) {
            points[i] = screen_point(rig_local_to_world(rig, part.corners[i]));
            uv[i] = QuadPoint{part.uv[i].x, part.uv[i].y};
        }
        lum_drawquad(tex, points, uv, dest);
    }
}

// The 8-px band over a rope with the given texture coordinates; nothing when it is shorter than 1 px.
void draw_band(const lum_texture* tex, const Rope* rope, const QuadPoint uv[4], uint16_t* dest) {
    Vec2 a = node_world_position(rope->end_a);
    Vec2 b = node_world_position(rope->end_b);
    Vec2 d = vec_sub(a, b);
    Fixed length = vec_length(d);
    if (length < FIXED_ONE) return;
    Vec2 n = vec_divide(d, length / 4);  // about 4 px along the rope
    QuadPoint points[4] = {
        screen_point(vec_add(a, Vec2{n.y, -n.x})),
        screen_point(vec_add(a, Vec2{-n.y, n.x})),
        screen_point(vec_add(b, Vec2{-n.y, n.x})),
        screen_point(vec_add(b, Vec2{n.y, -n.x})),
    };
    lum_drawquad(tex, points, uv, dest);
}

void draw_node(const Node* node, int frame, uint16_t* dest) {
    const NodeKind* kind = node->kind;
    if (kind->flags & NODE_HIDDEN) return;
    int count = kind->frame_count > 0 ? kind->frame_count : 1;
    int index = (frame >> 1) % count;
    if (index < 0 || index >= MAX_FRAMES) return;
    draw_centred(kind->frames[index], node_world_position(node), dest);
}

}  // namespace

void world_draw(uint16_t* frame_buffer, int frame) {
    draw_images(frame_buffer, false);
    for (int s = 0; s < world.rig_count; ++s)
        if (world.rigs[s]) draw_rig(world.rigs[s], frame_buffer);
    for (int s = 0; s < world.rope_count; ++s) {
        const Rope* rope = world.ropes[s];
        if (!rope) continue;
        const lum_texture* tex = texture_of(rope->kind->image);
        if (!tex) continue;
        Fixed u = fixed_mul(rope->rest_length, ROPE_TEXTURE_SCALE);
        QuadPoint uv[4] = {{0, BAND_TEXTURE_HEIGHT}, {0, 0}, {u, 0}, {u, BAND_TEXTURE_HEIGHT}};
        draw_band(tex, rope, uv, frame_buffer);
    }
    for (int s = 0; s < world.node_count; ++s)
        if (world.nodes[s]) draw_node(world.nodes[s], frame, frame_buffer);
    draw_images(frame_buffer, true);
}

void world_draw_rope_selection(const Rope* rope, uint16_t* frame_buffer, PackResource* image) {
    const lum_texture* tex = texture_of(image);
    if (!tex || !rope) return;
    QuadPoint uv[4] = {{0, BAND_TEXTURE_HEIGHT}, {0, 0}, {FIXED_ONE, 0}, {FIXED_ONE, BAND_TEXTURE_HEIGHT}};
    draw_band(tex, rope, uv, frame_buffer);
}
