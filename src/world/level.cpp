// The level loader: "HEAD" first, then "RIGS", "NODS", "STRS" and "IMGS"
// records of little-endian 32-bit words. Levels are outside input: every
// count, kind and slot reference is checked, and a bad level is refused whole.
#include <array>
#include <cstdio>
#include <cstring>

#include "base/ko_log.h"
#include "world/world.h"

namespace {

constexpr uint32_t HEAD_BYTES = 16;  // the part of "HEAD" that must be present
constexpr uint32_t RIG_RECORD = 32;
constexpr uint32_t NODE_RECORD = 24;
constexpr uint32_t ROPE_RECORD = 20;
constexpr uint32_t IMAGE_RECORD = 32;

// One pool entry per slot; a table slot points at its own entry or is null.
Node node_pool[WORLD_SLOTS];
Rope rope_pool[WORLD_SLOTS];
Rig rig_pool[WORLD_SLOTS];
SceneImage image_pool[WORLD_SLOTS];

struct StatePart {
    void* data;
    size_t size;
};

// The pieces of a saved world, in order.
std::array<StatePart, 6> state_parts() {
    return {{{node_pool, sizeof node_pool},
             {rope_pool, sizeof rope_pool},
             {rig_pool, sizeof rig_pool},
             {image_pool, sizeof image_pool},
             {&world, sizeof world},
             {&level_outcome, sizeof level_outcome}}};
}

int32_t word(const uint8_t* record, int i) {
    uint8_t b[4];
    std::memcpy(b, record + 4 * i, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int refuse(int code, const char* why, int slot) {
    ko_log(LOG_ERROR, "world_load_level(): %s (record %d)", why, slot);
    return code;
}

// A chunk tag seen again replaces the objects of the earlier chunk, with what hangs on them.
void discard_rigs() {
    for (int s = 0; s < world.rig_count; ++s) rig_remove(s);
}

void discard_nodes() {
    for (int s = 0; s < world.node_count; ++s) node_remove(s);
}

void discard_ropes() {
    for (int s = 0; s < world.rope_count; ++s) world.ropes[s] = nullptr;
}

void discard_images() {
    for (int s = 0; s < world.image_count; ++s) world.images[s] = nullptr;
}

int read_rigs(const uint8_t* p, int count) {
    discard_rigs();
    world.rig_count = count;
    for (int s = 0; s < count; ++s) {
        const uint8_t* r = p + s * RIG_RECORD;
        int32_t kind = word(r, 0);
        if (kind < 0) continue;
        if (kind >= KIND_COUNT) return refuse(LEVEL_BAD_KIND, "rig kind out of range", s);
        Rig* rig = &rig_pool[s];
        *rig = Rig{};
        rig->index = s;
        rig->kind = &rig_kinds[kind];
        rig->mode = word(r, 7);
        rig->pos = Vec2{word(r, 1), word(r, 2)};
        rig->angle = word(r, 5);
        rig_set_angle(rig);
        world.rigs[s] = rig;
    }
    return 0;
}

int read_nodes(const uint8_t* p, int count) {
    discard_nodes();
    world.node_count = count;
    for (int s = 0; s < count; ++s) {
        const uint8_t* r = p + s * NODE_RECORD;
        int32_t kind = word(r, 0);
        if (kind < 0) continue;
        if (kind >= KIND_COUNT) return refuse(LEVEL_BAD_KIND, "node kind out of range", s);
        int32_t rig_slot = word(r, 5);
        Rig* rig = nullptr;
        if (rig_slot >= 0) {
            if (rig_slot >= world.rig_count || !world.rigs[rig_slot])
                return refuse(LEVEL_BAD_SLOT, "node names an empty or missing rig", s);
            rig = world.rigs[rig_slot];
        }
        Node* node = &node_pool[s];
        *node = Node{};
        node->index = s;
        node->kind = &node_kinds[kind];
        node->pos = Vec2{word(r, 1), word(r, 2)};
        node->rig = rig;
        world.nodes[s] = node;
    }
    return 0;
}

Node* live_node(int32_t slot) {
    if (slot < 0 || slot >= world.node_count) return nullptr;
    return world.nodes[slot];
}

int read_ropes(const uint8_t* p, int count) {
    discard_ropes();
    world.rope_count = count;
    for (int s = 0; s < count; ++s) {
        const uint8_t* r = p + s * ROPE_RECORD;
        int32_t kind = word(r, 0);
        if (kind < 0) continue;
        if (kind >= KIND_COUNT) return refuse(LEVEL_BAD_KIND, "rope kind out of range", s);
        Node* a = live_node(word(r, 1));
        Node* b = live_node(word(r, 2));
        if (!a || !b) return refuse(LEVEL_BAD_SLOT, "rope end names an empty or missing node", s);
        Rope* rope = &rope_pool[s];
        *rope = Rope{};
        rope->index = s;
        rope->kind = &rope_kinds[kind];
        rope->end_a = a;
        rope->end_b = b;
        rope->rest_length = word(r, 3);
        rope->last_length = word(r, 4);
        world.ropes[s] = rope;
    }
    return 0;
}

int read_images(const uint8_t* p, int count) {
    discard_images();
    world.image_count = count;
    for (int s = 0; s < count; ++s) {
        const uint8_t* r = p + s * IMAGE_RECORD;
        int32_t kind = word(r, 0);
        if (kind < 0) continue;
        if (kind >= KIND_COUNT) return refuse(LEVEL_BAD_KIND, "scene image kind out of range", s);
        SceneImage* image = &image_pool[s];
        *image = SceneImage{};
        image->kind = &image_kinds[kind];
        image->pos = Vec2{word(r, 1), word(r, 2)};
        image->vel = Vec2{word(r, 3), word(r, 4)};
        image->move_from = word(r, 5);
        image->move_until = word(r, 6);
        image->layer = word(r, 7);
        world.images[s] = image;
    }
    return 0;
}

int parse_level(const uint8_t* data, uint32_t size) {
    if (!data || size == 0) return refuse(LEVEL_NO_HEAD, "empty level data", 0);
    ko_chunkreader reader(data, 0, size);
    FourCC tag;
    const char* name;
    uint32_t length;
    const uint8_t* payload;
    if (!reader.next(&tag, &name, &length, &payload) || tag != fourcc("HEAD"))
        return refuse(LEVEL_NO_HEAD, "first chunk is not HEAD", 0);
    if (length < HEAD_BYTES) return refuse(LEVEL_SHORT_HEAD, "HEAD shorter than 16 bytes", 0);
    while (reader.next(&tag, &name, &length, &payload)) {
        int (*read)(const uint8_t*, int) = nullptr;
        uint32_t record = 0;
        if (tag == fourcc("RIGS")) read = read_rigs, record = RIG_RECORD;
        if (tag == fourcc("NODS")) read = read_nodes, record = NODE_RECORD;
        if (tag == fourcc("STRS")) read = read_ropes, record = ROPE_RECORD;
        if (tag == fourcc("IMGS")) read = read_images, record = IMAGE_RECORD;
        if (!read) continue;  // other chunks carry nothing for the world
        uint32_t count = length / record;
        if (count > uint32_t(WORLD_SLOTS)) return refuse(LEVEL_TOO_MANY, "more than 256 records in a chunk", 0);
        int result = read(payload, int(count));
        if (result != 0) return result;
    }
    // The reader stops short of the end only at a chunk it cannot frame.
    if (reader.pos < reader.end) return refuse(LEVEL_TRUNCATED, "chunk runs past the end of the level", 0);
    return LEVEL_OK;
}

}  // namespace

int world_load_level(int level, const uint8_t* buffer, uint32_t size) {
    world_clear();
    PackResource* res = nullptr;
    const uint8_t* data = buffer;
    if (level != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "level2_%d", level);
        res = packsys ? packsys->getres(fourcc("OOID"), name) : nullptr;
        if (!res) return LEVEL_MISSING;
        data = packsys->getdata(res);
        size = res->size;
    }
    int outcome = level_outcome;
    int result = parse_level(data, size);
    if (res) packsys->unloadres(res);
    if (result != LEVEL_OK) {
        // A refused level leaves nothing behind, and its half-built balls were never in play.
        world_clear();
        level_outcome = outcome;
    }
    return result;
}

// Objects sit in the pools at fixed addresses, so a byte copy of the pools and
// tables is a complete state whose references stay valid when put back.
size_t world_state_size() {
    size_t total = 0;
    for (const StatePart& part : state_parts()) total += part.size;
    return total;
}

void world_save(void* buf) {
    uint8_t* out = static_cast<uint8_t*>(buf);
    for (auto [part, size] : state_parts()) {
        std::memcpy(out, part, size);
        out += size;
    }
}

void world_restore(const void* buf) {
    const uint8_t* in = static_cast<const uint8_t*>(buf);
    for (auto [part, size] : state_parts()) {
        std::memcpy(part, in, size);
        in += size;
    }
}
