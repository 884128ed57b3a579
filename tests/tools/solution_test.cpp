// The recorded solutions in the pack: one "CUTS" resource beside every level,
// and the game's reading of that payload as outside input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "pack_fixture.h"

namespace {

// Encodes each (rope, step) pair as two little-endian 32-bit words, 8 bytes a cut, the layout
// level_solution_decode reads.
std::vector<uint8_t> records(const std::vector<std::pair<int32_t, int32_t>>& cuts) {
    std::vector<uint8_t> out;
    for (const auto& c : cuts)
        for (int32_t v : {c.first, c.second})
            for (int k = 0; k < 4; ++k) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return out;
}

TEST(LevelSolution, EveryLevelOfThePackHasItsRecordedCutsBesideIt) {
    ASSERT_FALSE(built_pack().empty());
    ko_packsystem sys;
    // Both types are registered without loaders, so the pack opens and getdata hands back the raw
    // payload.
    sys.registertype(fourcc("OOID"), nullptr, nullptr);
    sys.registertype(fourcc(LEVEL_SOLUTION_TAG), nullptr, nullptr);
    ASSERT_EQ(0, sys.openpack(built_pack().c_str()));
    // For each of levels 01 to 50, the resource named by LEVEL_SOLUTION_NAME must decode to the
    // same ropes and steps, in the same order, as the source's cut lines.
    for (int n = 1; n <= 50; ++n) {
        char source[256], name[32];
        std::snprintf(source, sizeof source, "%s/assets/levels/level%02d.txt", TAZZLE_SOURCE_DIR, n);
        std::snprintf(name, sizeof name, LEVEL_SOLUTION_NAME, n);
        Level level;
        std::string error;
        ASSERT_EQ(0, level_parse_file(source, &level, &error)) << error;
        PackResource* res = sys.getres(fourcc(LEVEL_SOLUTION_TAG), name);
        ASSERT_NE(nullptr, res) << name;
        std::vector<LevelCut> cuts;
        ASSERT_EQ(0, level_solution_decode(sys.getdata(res), res->size, &cuts, &error)) << name << ": " << error;
        ASSERT_EQ(level.cuts.size(), cuts.size()) << name;
        for (size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_EQ(level.cuts[i].rope, cuts[i].rope) << name;
            EXPECT_EQ(level.cuts[i].step, cuts[i].step) << name;
        }
    }
}

TEST(LevelSolution, ADamagedPayloadIsRefusedWhole) {
    // 257 records is one more than the 256 allowed. Dropping ragged's last byte leaves 15 bytes,
    // not whole 8-byte records.
    std::vector<uint8_t> too_many = records(std::vector<std::pair<int32_t, int32_t>>(257, {0, 0}));
    std::vector<uint8_t> ragged = records({{0, 10}});
    ragged.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"not whole records", ragged, "not whole cut records"},
        {"more cuts than ropes", too_many, "too many cuts (257; 256 at most)"},
        {"a negative rope", records({{-1, 10}}), "names no rope"},
        {"a rope past the last slot", records({{256, 10}}), "names no rope"},
        {"a negative step", records({{0, -1}}), "out of order"},
        {"a step past the longest run", records({{0, LEVEL_MAX_STEPS + 1}}), "out of order"},
        {"steps out of order", records({{0, 30}, {1, 20}}), "out of order"},
    };
    for (const auto& c : cases) {
        // The vector starts non-empty, so each refusal must clear it rather than leave old or
        // partly decoded cuts.
        std::vector<LevelCut> cuts{{5, 5}};
        std::string error;
        EXPECT_EQ(-1, level_solution_decode(c.bytes.data(), uint32_t(c.bytes.size()), &cuts, &error)) << c.what;
        EXPECT_TRUE(cuts.empty()) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.says)) << c.what << ": " << error;
    }
    std::vector<LevelCut> cuts;
    std::string error;
    // Rope 255, step 0 and step LEVEL_MAX_STEPS are the edges still accepted, and equal-or-rising
    // steps pass in order.
    const std::vector<uint8_t> fine = records({{3, 0}, {255, LEVEL_MAX_STEPS}});
    ASSERT_EQ(0, level_solution_decode(fine.data(), uint32_t(fine.size()), &cuts, &error)) << error;
    EXPECT_EQ(2u, cuts.size());
}

}  // namespace
