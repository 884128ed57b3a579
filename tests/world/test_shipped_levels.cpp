// The 50 shipped levels played with their recorded cuts: the pruned step and
// the plain loops give the same world after every step.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "content/content.h"
#include "levelsrc/level_format.h"
#include "world/world.h"

namespace {

void silent(PackResource*, Fixed, Fixed) {}

// The world hash after every step, cuts applied as the play session applies them, to the end.
std::vector<uint64_t> play(const std::vector<uint8_t>& bytes, const std::vector<LevelCut>& cuts) {
    std::vector<uint64_t> hashes;
    EXPECT_EQ(world_start(bytes.data(), uint32_t(bytes.size())), LEVEL_OK);
    size_t next = 0;
    for (int step = 0; step < LEVEL_MAX_STEPS && level_outcome == 0; ++step) {
        while (next < cuts.size() && cuts[next].step <= step) world_cut_rope(cuts[next++].rope);
        world_step(0);
        hashes.push_back(world_hash());
    }
    return hashes;
}

TEST(ShippedLevels, PrunedStepsMatchThePlainLoops) {
    content_build();
    world_set_sound_hook(silent);
    uint64_t folded = 0;
    size_t steps = 0;
    for (int n = 1; n <= 50; ++n) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/assets/levels/level%02d.txt", TAZZLE_SOURCE_DIR, n);
        Level level;
        std::string error;
        ASSERT_EQ(level_parse_file(path, &level, &error), 0) << error;
        std::vector<uint8_t> bytes = level_compile(level);

        world_set_pruning(1);
        std::vector<uint64_t> pruned = play(bytes, level.cuts);
        world_set_pruning(0);
        std::vector<uint64_t> plain = play(bytes, level.cuts);
        ASSERT_EQ(pruned.size(), plain.size()) << "level " << n;
        for (size_t s = 0; s < plain.size(); ++s) {
            ASSERT_EQ(pruned[s], plain[s]) << "level " << n << " diverged at step " << s + 1;
            folded = folded * 0x100000001B3ull ^ plain[s];
        }
        steps += plain.size();
    }
    world_set_pruning(1);
    world_set_sound_hook(nullptr);
    world_clear();
    std::printf("%zu steps; folded world hash %016" PRIx64 "\n", steps, folded);
}

}  // namespace
