// Shared helpers of the world tests: plain kinds, a level writer and a sound recorder.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "level_writer.h"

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
