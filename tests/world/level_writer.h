// Level bytes built from records, for tests and benchmarks.
#pragma once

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
        append(&rigs, {kind, x, y, 0, 0, angle, 0, mode});
        return int(rigs.size() / 8) - 1;
    }
    int node(int kind, Fixed x, Fixed y, int rig = -1) {
        append(&nodes, {kind, x, y, 0, 0, rig});
        return int(nodes.size() / 6) - 1;
    }
    int rope(int kind, int a, int b, Fixed rest, Fixed last) {
        append(&ropes, {kind, a, b, rest, last});
        return int(ropes.size() / 5) - 1;
    }
    int image(int kind, Fixed x, Fixed y, Fixed vx, Fixed vy, int from, int until, int layer) {
        append(&images, {kind, x, y, vx, vy, from, until, layer});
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
    // A rope whose rest and last lengths are the present distance of its free ends.
    int taut_rope(int kind, int a, int b) {
        Vec2 d{nodes[6 * a + 1] - nodes[6 * b + 1], nodes[6 * a + 2] - nodes[6 * b + 2]};
        Fixed length = vec_length(d);
        return rope(kind, a, b, length, length);
    }
    // Loads the level and clears the outcome, as the play session does; the loader's result.
    int start() const {
        std::vector<uint8_t> b = bytes();
        return world_start(b.data(), uint32_t(b.size()));
    }

private:
    static void append(std::vector<int32_t>* out, std::initializer_list<int32_t> words) {
        for (int32_t v : words) out->push_back(v);
    }
    static void add(ko_packwriter* w, const char (&tag)[5], const std::vector<int32_t>& words) {
        if (words.empty()) return;
        std::vector<uint8_t> raw;
        for (int32_t v : words)
            for (int i = 0; i < 4; ++i) raw.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        w->add(fourcc(tag), "", raw.data(), uint32_t(raw.size()));
    }
};

