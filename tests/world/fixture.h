// Shared helpers of the world tests: plain kinds, a level writer and a sound recorder.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "pack/pack.h"
#include "world/world.h"

constexpr Fixed px(int v) {
    return v * FIXED_ONE;
}

// Level bytes from records, in the loader's chunk order.
struct LevelWriter {
    std::vector<int32_t> rigs, nodes, ropes, images;

    int rig(int kind, Fixed x, Fixed y, Fixed angle, int mode) {
        rigs.insert(rigs.end(), {kind, x, y, 0, 0, angle, 0, mode});
        return int(rigs.size() / 8) - 1;
    }
    int node(int kind, Fixed x, Fixed y, int rig = -1) {
        nodes.insert(nodes.end(), {kind, x, y, 0, 0, rig});
        return int(nodes.size() / 6) - 1;
    }
    int rope(int kind, int a, int b, Fixed rest, Fixed last) {
        ropes.insert(ropes.end(), {kind, a, b, rest, last});
        return int(ropes.size() / 5) - 1;
    }
    int image(int kind, Fixed x, Fixed y, Fixed vx, Fixed vy, int from, int until, int layer) {
        images.insert(images.end(), {kind, x, y, vx, vy, from, until, layer});
        return int(images.size() / 8) - 1;
    }
    std::vector<uint8_t> bytes() const {
        ko_packwriter w;
        uint8_t head[16] = {};
        w.add(fourcc("HEAD"), "", head, sizeof head);
        add(&w, "RIGS", rigs);
        add(&w, "NODS", nodes);
        add(&w, "STRS", ropes);
        add(&w, "IMGS", images);
        return w.bytes;
    }
    // Loads the level and clears the outcome, as the play session does.
    void load() const {
        std::vector<uint8_t> b = bytes();
        ASSERT_EQ(world_load_level(0, b.data(), uint32_t(b.size())), 0);
        level_outcome = 0;
    }

private:
    static void add(ko_packwriter* w, const char (&tag)[5], const std::vector<int32_t>& words) {
        if (words.empty()) return;
        std::vector<uint8_t> raw;
        for (int32_t v : words)
            for (int i = 0; i < 4; ++i) raw.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        w->add(fourcc(tag), "", raw.data(), uint32_t(raw.size()));
    }
};

struct HeardSound {
    PackResource* sample;
    Fixed volume;
    Fixed rate;
};

inline std::vector<HeardSound>& heard() {
    static std::vector<HeardSound> sounds;
    return sounds;
}

inline void record_sound(PackResource* sample, Fixed volume, Fixed rate) {
    heard().push_back(HeardSound{sample, volume, rate});
}

// Distinct fake resources, so tests can tell sounds apart by address.
inline PackResource* fake_resource(int i) {
    static PackResource pool[8];
    return &pool[i];
}

// Plain kinds for every table: node kind k has type k, mass 1, radius 8, bounce 1;
// rigs weigh 8 with inertia 16384; ropes are soft; nothing has an outline or picture.
inline void plain_kinds() {
    for (int k = 0; k < KIND_COUNT; ++k) {
        node_kinds[k] = NodeKind{};
        node_kinds[k].type = k;
        node_kinds[k].mass = FIXED_ONE;
        node_kinds[k].radius = px(8);
        node_kinds[k].bounce = FIXED_ONE;
        node_kinds[k].frame_count = 1;
        node_kinds[k].hit_sound = fake_resource(0);
        rope_kinds[k] = RopeKind{0, nullptr, 983, 1638};
        rig_kinds[k] = RigKind{};
        rig_kinds[k].mass = px(8);
        rig_kinds[k].inertia = 16384;
        rig_kinds[k].bounce = FIXED_ONE;
        rig_kinds[k].reach = px(8);
        image_kinds[k] = SceneImageKind{};
        image_kinds[k].bounce = 0x8000;
        image_kinds[k].reach = px(8);
    }
    pot_sound = fake_resource(1);
}

// A fresh world with plain kinds, sounds recorded.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        plain_kinds();
        world_clear();
        level_outcome = 0;
        heard().clear();
        world_set_sound_hook(record_sound);
        world_set_pruning(1);
    }
    void TearDown() override {
        world_clear();
        world_set_sound_hook(nullptr);
    }
};
