// Screens run in this process on the headless backend, one at a time, with
// scripted taps on the edges of their areas and the quit message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "content/content.h"
#include "fixture.h"
#include "gfx/gfx.h"
#include "pack/pack.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"
#include "judge/judge.h"
#include "world/world.h"

namespace {

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per process: the tests may run side by side.
        dir = fresh_run_dir("in_process_" + std::to_string(getpid()));
        ASSERT_EQ(0, write_fixture_pack(dir));
        ASSERT_EQ(0, open_pack_in_process(dir));
    }
    static void TearDownTestSuite() { close_pack_in_process(); }
    // Starts a script; the window is closed at until_ms should the screen not return by then.
    void start(const std::string& script, int64_t until_ms) {
        headless_reset();
        headless_set_dir(dir);
        plat_display_open();
        std::string error;
        ASSERT_EQ(0, headless_parse_script(script.c_str(), &error)) << error;
        headless_set_until(until_ms);
        endgame_seen = 0;
        stylus_down = 0;  // a lift left in the previous script was dropped with it
    }
    static std::string dir;
};

std::string ScreenTest::dir;

int one_line_dialog() { return run_confirm_dialog("Really Quit?\0", "YES", "NO"); }
int unlabelled_dialog() { return run_confirm_dialog("Really Quit?\0", nullptr, nullptr); }
int name_entry() {
    PlayerRecord record = {};
    return run_name_entry(&record);
}
int game_options() {
    PlayerRecord record = {SAVE_VERSION, "Ann", 3, {}};
    return run_game_options(&record, 0);
}

struct EdgeCase {
    const char* what;
    int (*screen)();
    const char* ignored;  // script lines that must leave the screen up
    const char* taken;    // the tap that ends it, at 1000 ms
    int result;
};

const EdgeCase edge_cases[] = {
    {"dialog NO", one_line_dialog,
     "100 tap 80 220\n150 tap 160 220\n200 tap 40 211\n250 tap 40 229\n300 tap 200 211\n350 tap 200 229\n"
     "400 up 40 220\n450 down 120 40\n460 move 40 220\n500 up 120 40\n",
     "1000 tap 79 220", 0},
    {"dialog YES", one_line_dialog, "100 tap 160 220\n", "1000 tap 161 220", 1},
    {"dialog without labels", unlabelled_dialog, "100 tap 120 220\n", "1000 tap 239 212", 1},
    {"pause Resume", run_pause_menu, "100 tap 70 120\n150 tap 170 120\n200 tap 120 112\n250 tap 120 130\n",
     "1000 tap 71 113", 0},
    {"pause Restart", run_pause_menu, "100 tap 120 158\n150 up 120 150\n", "1000 tap 169 141", 1},
    {"pause Quit", run_pause_menu, "100 tap 120 186\n150 tap 70 177\n", "1000 tap 120 185", 2},
    {"instructions", run_instructions, "100 tap 180 290\n150 tap 200 280\n200 tap 200 305\n250 up 200 290\n",
     "1000 tap 181 290", 1},
    {"logo lift after two seconds", run_logo_screen, "100 tap 120 160\n1500 down 120 160\n",
     "2100 up 120 160", 1},
    {"name entry DONE refused while empty", name_entry, "100 tap 210 264\n500 tap 12 177\n",
     "1000 tap 239 256", 1},
    {"options BACK", game_options, "100 tap 40 213\n150 tap 40 231\n200 tap 100 220\n", "1000 tap 0 214", 0},
    // Keys stand for the taps of their buttons; other keys and key lifts do nothing.
    {"dialog: Return is YES", one_line_dialog, "100 key Space\n150 key Y\n200 keyup Return\n", "1000 key Return", 1},
    {"dialog: Esc is NO", one_line_dialog, "100 key Delete\n150 text n\n", "1000 key Escape", 0},
    {"pause: Up from nothing is Quit", run_pause_menu, "100 key Up\n150 key Space\n", "1000 key Return", 2},
    {"pause: Down twice is Restart", run_pause_menu, "100 key Down\n150 key Down\n", "1000 key Return", 1},
    {"pause: Esc resumes", run_pause_menu, "100 key Down\n150 key Down\n", "1000 key Escape", 0},
    {"name entry: Esc leaves", name_entry, "100 key Return\n200 key Backspace\n300 key Tab\n", "1000 key Escape",
     NAME_ENTRY_LEFT},
    {"name entry: Return is DONE once a key typed", name_entry, "100 text ~\n200 key Return\n300 text x\n",
     "1000 key Return", 1},
    {"instructions: Space", run_instructions, "100 key Escape\n150 key Tab\n", "1000 key Space", 1},
    {"logo: Return after two seconds", run_logo_screen, "100 key Return\n", "2100 key Return", 1},
    {"options: Esc is BACK", game_options, "100 key Up\n150 key Down\n200 key Delete\n", "1000 key Escape", 0},
};

TEST_F(ScreenTest, TypedTextGoesThroughTheOnScreenKeysAndTheirShift) {
    // The shift follows what was typed: after "B" a tap on the first key of row 2 types "A", after "1" an "a".
    PlayerRecord record = {};
    start("100 text aB\n200 tap 12 177\n300 text 1~\n400 tap 12 177\n500 text  !x\n600 key Backspace\n"
          "700 key Return\n", 5000);
    EXPECT_EQ(1, run_name_entry(&record));
    EXPECT_STREQ("aBA1a !", record.name);
    // Esc puts back the record as it came, bytes after the first included.
    PlayerRecord empty = {};
    empty.name[1] = 'q';
    empty.level = 7;
    PlayerRecord edited = empty;
    start("100 text Zed\n300 key Escape\n", 5000);
    EXPECT_EQ(NAME_ENTRY_LEFT, run_name_entry(&edited));
    EXPECT_EQ(0, std::memcmp(&empty, &edited, sizeof empty));
}

TEST_F(ScreenTest, TapAreasAreStrictAndOnlyTheirEventKindsAct) {
    for (const EdgeCase& c : edge_cases) {
        SCOPED_TRACE(c.what);
        start(std::string(c.ignored) + c.taken + "\n", 5000);
        EXPECT_EQ(c.result, c.screen());
        const int64_t taken_at = std::stoll(c.taken);
        EXPECT_GE(headless_time_ms(), taken_at) << "an edge tap was taken";
        EXPECT_LT(headless_time_ms(), taken_at + 100);
    }
}

struct QuitCase {
    const char* what;
    int (*screen)();
    int result;
};

const QuitCase quit_cases[] = {
    {"logo", run_logo_screen, -1},          {"title", run_title_screen, 0},
    {"player select", run_player_select, 0}, {"name entry", name_entry, 0},
    {"instructions", run_instructions, -10}, {"options", game_options, -10},
    {"pause menu", run_pause_menu, -10},    {"dialog", one_line_dialog, -1},
};

TEST_F(ScreenTest, EachScreenLeavesWithItsOwnResultOnTheQuitMessage) {
    for (const QuitCase& c : quit_cases) {
        SCOPED_TRACE(c.what);
        start("300 close\n", 5000);
        EXPECT_EQ(c.result, c.screen());
        EXPECT_LT(headless_time_ms(), 400);
        EXPECT_EQ(0, pump_messages()) << "the quit message was taken once";
    }
}

TEST_F(ScreenTest, EndgameSetsItsFlagAndKeepsTheQuitMessageForTheTitle) {
    start("300 close\n", 5000);
    EXPECT_EQ(-1, run_endgame());
    EXPECT_EQ(1, endgame_seen);
    EXPECT_EQ(-1, pump_messages()) << "the title still sees the quit message";
    endgame_seen = 0;
}

TEST_F(ScreenTest, ATapTakenInTheFrameOfTheQuitMessagePassesTheMessageOn) {
    // Touch and lift after two seconds, in the same frame as the window's destruction.
    start("2100 down 120 160\n2100 up 120 160\n2100 close\n", 5000);
    EXPECT_EQ(1, run_logo_screen());
    EXPECT_EQ(-1, pump_messages());
}

TEST_F(ScreenTest, OptionSwitchesChangeOnlyTheSettingsInMemory) {
    settings = {SAVE_VERSION, 0, 0};
    std::remove((dir + "/config.dat").c_str());
    start("100 tap 50 160\n200 tap 50 185\n300 tap 50 185\n400 tap 50 185\n500 close\n", 5000);
    EXPECT_EQ(-10, game_options());
    EXPECT_EQ(1, settings.music_off);
    EXPECT_EQ(1, settings.sfx_off);
    EXPECT_FALSE(file_exists(dir + "/config.dat")) << "written only when the game ends";
    settings = {SAVE_VERSION, 0, 0};
}

TEST_F(ScreenTest, BeginIsRefusedBeyondTheLastLevel) {
    PlayerRecord record = {SAVE_VERSION, "Fin", 51, {}};
    // BEGIN at level 51 does nothing; had it started a level, the options would have left with -1.
    start("100 tap 215 222\n500 close\n", 5000);
    EXPECT_EQ(-10, run_game_options(&record, 0));
    EXPECT_GE(headless_time_ms(), 500);
}

TEST_F(ScreenTest, FrameDarkenHalvesEveryChannelWithoutSpill) {
    frame_buffer[0] = 0xFFFF;
    frame_buffer[1] = 0x0821;  // the lowest bit of each channel
    frame_buffer[2] = 0xF800;
    frame_buffer[3] = 0x07E0;
    frame_darken();
    EXPECT_EQ(0x7BEF, frame_buffer[0]);
    EXPECT_EQ(0x0000, frame_buffer[1]);
    EXPECT_EQ(0x7800, frame_buffer[2]);
    EXPECT_EQ(0x03E0, frame_buffer[3]);
}

TEST_F(ScreenTest, KeyLayoutRowsAndSpecialKeys) {
    const char* lower[] = {"1234567890", "qwertyuiop", "asdfghjkl:", "zxcvbnm,./"};
    const char* upper[] = {"!@#$%^&*()", "QWERTYUIOP", "ASDFGHJKL:", "ZXCVBNM<>/"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(std::string(lower[row]), std::string(key_layout[0][row], KEY_COLUMNS));
        EXPECT_EQ(std::string(upper[row]), std::string(key_layout[1][row], KEY_COLUMNS));
    }
    for (int shift = 0; shift < 2; ++shift) {
        EXPECT_EQ(std::string(6, ' '), std::string(key_layout[shift][4], 6));
        EXPECT_EQ(KEY_SHIFT, key_layout[shift][4][6]);
        EXPECT_EQ(KEY_SHIFT, key_layout[shift][4][7]);
        EXPECT_EQ(KEY_BACKSPACE, key_layout[shift][4][8]);
        EXPECT_EQ(KEY_BACKSPACE, key_layout[shift][4][9]);
    }
}

// World steps of the fixture's losing level until it is lost, by the world or, as the
// play session judges it, once it can no longer be won.
int steps_until_lost() {
    if (world_load_level(FIXTURE_LOSE_LEVEL, nullptr, 0) != 0) return -1;
    level_outcome = 0;  // as the play session does: the loader leaves the last level's outcome
    Judge judge{};
    int steps = 0;
    while (level_outcome == 0 && steps < 100000) {
        world_step(0);
        ++steps;
        if (level_outcome == 0 && judge_update(&judge) != JUDGE_RUNNING) level_outcome = -1;
    }
    return steps;
}

// A tap in every frame (1/60 s) from `from` ms to `to` ms, at (x, y).
std::string tap_every_frame(int from, int to, int x, int y) {
    std::string s;
    for (int t = from; t <= to; t += 16)
        s += std::to_string(t) + " tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return s;
}

TEST_F(ScreenTest, PlaySessionEndsOnTheFirstTapAfterTheGraceSecondWithAHalfSecondFade) {
    const int steps = steps_until_lost();
    ASSERT_GT(steps, 0);
    start(tap_every_frame(4100, 12000, 120, 40), 20000);
    PlayerRecord record = {};
    EXPECT_EQ(-1, run_play_session(&record, 0, FIXTURE_LOSE_LEVEL));
    // Frames of 166 ticks. A loop's first frame counts no ticks: the reading dropped before the loop took
    // them. So the 40000-tick introduction presents 242 frames, and play frame n has simulated n - 2 steps:
    // the losing step shows in frame steps + 2. Taps are dropped until more than 10000 ticks later
    // (61 frames); then the 5000-tick fade presents 32 frames.
    const int expected = 242 + (steps + 2 + 61) + 32;
    EXPECT_NEAR(expected, headless_frames_presented(), 2) << steps << " steps";
}

struct PauseCase {
    const char* what;
    int menu_x, menu_y;  // the pause menu entry tapped
    int result;
    int fade_ms;         // how long the session takes to return after that tap
};

TEST_F(ScreenTest, PauseMenuRestartReturnsAtOnceAndQuitFadesOut) {
    const PauseCase cases[] = {{"Restart", 120, 150, 0, 0}, {"Quit", 120, 177, -1, 500}};
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.what);
        start("5000 tap 10 300\n5500 tap " + std::to_string(c.menu_x) + " " + std::to_string(c.menu_y) + "\n", 20000);
        PlayerRecord record = {};
        EXPECT_EQ(c.result, run_play_session(&record, 0, FIXTURE_WIN_LEVEL));
        EXPECT_GE(headless_time_ms(), 5500 + c.fade_ms);
        EXPECT_LT(headless_time_ms(), 5500 + c.fade_ms + 50);
    }
}

TEST_F(ScreenTest, MissingLevelEndsThePlaySessionWithTheErrorResult) {
    start("", 5000);
    PlayerRecord record = {};
    EXPECT_EQ(-10, run_play_session(&record, 0, 3));  // the fixture pack has no level 3
    EXPECT_EQ(-10, run_play_session(&record, 0, 0));
    EXPECT_EQ(0, headless_frames_presented());
}

}  // namespace
