// The pack row of the game options: drawn only while level packs are present, in its own
// band above the level row, and going round the campaign and every pack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fixture.h"
#include "levelpack/levelpack.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "save/save.h"
#include "screens/screens.h"
#include "shell/frame.h"

namespace {

constexpr int ROW_TOP = 95, ROW_BOTTOM = 117;  // the band the pack row may draw in

std::vector<std::vector<uint16_t>> frames;
void keep_frame(void*) {
    const uint16_t* f = headless_frame();
    frames.emplace_back(f, f + SCREEN_W * SCREEN_H);
}

// The options screen under keys at 300 ms apart, with a frame kept before each key and at the end.
void run_options(const std::string& dir, const std::vector<const char*>& keys) {
    frames.clear();
    headless_reset();
    headless_set_dir(dir);
    plat_display_open();
    std::string script;
    int64_t t = 800;
    for (const char* k : keys) {
        script += std::to_string(t) + " key " + k + "\n";
        t += 300;
    }
    script += std::to_string(t + 200) + " key Escape\n";
    std::string error;
    ASSERT_EQ(0, headless_parse_script(script.c_str(), &error)) << error;
    for (int64_t at = 700; at <= t; at += 300) headless_call_at(at, keep_frame, nullptr);
    headless_set_until(t + 3000);
    PlayerRecord record = {SAVE_VERSION, "Ann", 3, {}};
    EXPECT_EQ(0, run_game_options(&record, 0));
}

// True when the two frames differ only within rows top..bottom-1.
bool same_outside(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int top, int bottom) {
    for (int y = 0; y < SCREEN_H; ++y)
        if ((y < top || y >= bottom) &&
            std::memcmp(&a[size_t(y * SCREEN_W)], &b[size_t(y * SCREEN_W)], SCREEN_W * sizeof(uint16_t)) != 0)
            return false;
    return true;
}

LevelPack named_pack(const char* name, uint64_t key) {
    LevelPack p;
    p.name = name;
    p.key = key;
    p.levels.resize(2);
    return p;
}

TEST(PackRow, ShowsOnlyWithPacksInItsOwnBandAndGoesRound) {
    const std::string dir = fresh_run_dir("pack_row_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir));
    ASSERT_EQ(0, open_pack_in_process(dir));
    level_packs.clear();
    run_options(dir, {"Up", "Down"});  // without packs, Up and Down do nothing
    ASSERT_EQ(3u, frames.size());
    const std::vector<uint16_t> plain = frames[0];
    EXPECT_EQ(plain, frames[1]);
    EXPECT_EQ(plain, frames[2]);

    level_packs = {named_pack("First pack", 1), named_pack("Second pack", 2)};
    run_options(dir, {"Down", "Down", "Down", "Up"});
    level_packs.clear();
    close_pack_in_process();
    ASSERT_EQ(5u, frames.size());
    // Campaign, first, second, campaign again, second again.
    EXPECT_TRUE(same_outside(plain, frames[0], ROW_TOP, ROW_BOTTOM));
    EXPECT_NE(plain, frames[0]);
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_EQ(frames[0], frames[3]);
    EXPECT_EQ(frames[2], frames[4]);
    // A pack the player has not played starts at its level 1, the campaign at the player's level 3:
    // the level row changes with the pack, and nothing else does.
    EXPECT_TRUE(same_outside(frames[0], frames[1], ROW_TOP, 140));
    EXPECT_FALSE(same_outside(frames[0], frames[1], ROW_TOP, ROW_BOTTOM));
}

}  // namespace
