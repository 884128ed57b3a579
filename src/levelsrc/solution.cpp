// The recorded solution of a level as the pack stores it: one record of two
// little-endian 32-bit words a cut, the rope slot and the world steps run
// before the cut, in playing order. The game reads it as outside input.
#include <cstdio>

#include "levelsrc/level_format.h"

namespace {

void put_word(std::vector<uint8_t>* out, int32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(uint32_t(v) >> (8 * k)));
}

int32_t get_word(const uint8_t* p) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= uint32_t(p[k]) << (8 * k);
    return int32_t(u);
}

// Theme numbers in the order the songs take them: song 1 forest, 2 clouds, 3 ice, 4 cliff,
// 5 dungeon, 6 space, 7 marble.
const char* const SONG_THEMES[] = {"forest", "clouds", "ice", "cliff", "dungeon", "space", "marble"};

}  // namespace

std::vector<uint8_t> level_solution_payload(const Level& level) {
    std::vector<uint8_t> out;
    for (const LevelCut& c : level.cuts) {
        put_word(&out, c.rope);
        put_word(&out, c.step);
    }
    return out;
}

int level_solution_decode(const uint8_t* data, uint32_t size, std::vector<LevelCut>* out, std::string* error) {
    out->clear();
    if (size % LEVEL_SOLUTION_RECORD != 0) {
        *error = "the solution is not whole cut records";
        return -1;
    }
    if (size / LEVEL_SOLUTION_RECORD > uint32_t(LEVEL_MAX_OBJECTS)) {
        *error = "the solution has too many cuts (" + std::to_string(size / LEVEL_SOLUTION_RECORD) + "; " +
                 std::to_string(LEVEL_MAX_OBJECTS) + " at most)";
        return -1;
    }
    for (uint32_t i = 0; i < size / LEVEL_SOLUTION_RECORD; ++i) {
        const uint8_t* r = data + i * LEVEL_SOLUTION_RECORD;
        LevelCut c{get_word(r), get_word(r + 4)};
        if (c.rope < 0 || c.rope >= LEVEL_MAX_OBJECTS || c.step < 0 || c.step > LEVEL_MAX_STEPS ||
            (!out->empty() && c.step < out->back().step)) {
            *error = "cut " + std::to_string(i + 1) + " of the solution names no rope or comes out of order";
            out->clear();
            return -1;
        }
        out->push_back(c);
    }
    return 0;
}

std::string level_cut_line(const Level& level, int rope, int step) {
    const bool named = rope >= 0 && size_t(rope) < level.ropes.size();
    return "cut " + (named ? level.ropes[size_t(rope)].name : "rope" + std::to_string(rope + 1)) + " " +
           std::to_string(step);
}

int level_theme_song(int theme) {
    const char* name = level_theme_name(theme);
    for (int s = 0; s < LEVEL_THEME_COUNT; ++s)
        if (std::string(name) == SONG_THEMES[s]) return s + 1;
    return 1;
}
