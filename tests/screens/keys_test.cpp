// The keyboard's short cuts around the designed taps: Quit from the pause menu of a level played
// from its source, Esc on the logo and the title, and the keys that retry a level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "fixture.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "world/world.h"

namespace {

// A blue ball swinging on a rope: play goes on until the player leaves.
const char SWING[] =
    "theme forest\n"
    "node hook anchor 60 60\n"
    "node ball blue 160 60\n"
    "rope r hemp hook ball\n";

constexpr int UNTIL_MS = 30000;  // the window is closed then, should a screen not return before

void start_script(const std::string& dir, const std::string& script) {
    headless_reset();
    headless_set_dir(dir);
    plat_display_open();
    std::string error;
    ASSERT_EQ(0, headless_parse_script(script.c_str(), &error)) << error;
    headless_set_until(UNTIL_MS);
    stylus_down = 0;
    endgame_seen = 0;
}

TEST(LevelSourceQuit, QuitInThePauseMenuEndsTheSession) {
    const std::string dir = fresh_run_dir("source_quit_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    std::ofstream(dir + "/swing.txt") << SWING;
    const struct {
        const char* what;
        const char* script;  // play begins at 4 s
    } cases[] = {
        {"keys", "5000 key Escape\n5200 key Down\n5400 key Down\n5800 key Return\n"},
        {"menu button", "5000 tap 10 300\n5800 tap 120 177\n"},
        {"window hidden", "5000 pause-request\n5800 tap 120 177\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_script(dir, c.script);
        EXPECT_EQ(0, level_flow((dir + "/swing.txt").c_str()));
        // Quit fades out for half a second, then the session ends.
        EXPECT_GE(headless_time_ms(), 6300);
        EXPECT_LT(headless_time_ms(), 6400);
    }
}

class KeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fresh_run_dir("keys_" + std::to_string(getpid()));
        ASSERT_EQ(0, write_fixture_pack(dir));
        ASSERT_EQ(0, open_pack_in_process(dir));
    }
    static void TearDownTestSuite() { close_pack_in_process(); }
    static std::string dir;
};

std::string KeysTest::dir;

TEST_F(KeysTest, EscOnTheLogoAndTheTitleAsksReallyQuit) {
    const struct {
        const char* what;
        int (*screen)();
        const char* script;
        int result;
        int64_t ends_ms;  // when the screen returns
    } cases[] = {
        {"logo, YES", run_logo_screen, "500 key Escape\n1000 key Return\n", -1, 1000},
        {"logo, NO, then on", run_logo_screen, "500 key Escape\n1000 key Escape\n3500 key Return\n", 1, 3500},
        {"logo, window closed in the dialog", run_logo_screen, "500 key Escape\n1000 close\n", -1, 1000},
        {"title, YES tapped", run_title_screen, "500 key Escape\n1000 tap 200 220\n", -1, 1000},
        {"title, NO, then closed", run_title_screen, "500 key Escape\n1000 tap 40 220\n2000 close\n", 0, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_script(dir, c.script);
        EXPECT_EQ(c.result, c.screen());
        EXPECT_NEAR(double(c.ends_ms), double(headless_time_ms()), 40.0);
    }
}

int rigs_seen = -1;
void count_rigs(void*) { rigs_seen = world.rig_count; }

TEST_F(KeysTest, KeysRetryALevelAndSkipTheIntroduction) {
    // Space at 0.5 s skips "Ready?"; the lost level ends about two seconds into play,
    // the won one soon after its cut, each well before 4.5 s.
    const char* const win = "500 key Space\n1000 tap 120 100\n1100 tap 215 295\n";
    const struct {
        const char* what;
        int level;
        std::string script;
        int result;
        int64_t ends_ms;  // when the session returns
        int outcome;      // level_outcome then
    } cases[] = {
        {"R plays a lost level again at once", FIXTURE_LOSE_LEVEL, "500 key Space\n4500 key R\n", 0, 4500, -1},
        {"R plays a won level again at once", FIXTURE_WIN_LEVEL, std::string(win) + "4500 key R\n", 0, 4500, 1},
        {"Return after a failure plays it again", FIXTURE_LOSE_LEVEL, "500 key Return\n4500 key Return\n", 0, 5000,
         -1},
        {"Return after a win asks for the next level", FIXTURE_WIN_LEVEL, std::string(win) + "4500 key Return\n",
         PLAY_NEXT, 5000, 1},
        {"Space closes a finished level as before", FIXTURE_LOSE_LEVEL, "500 key Space\n4500 key Space\n", -1, 5000,
         -1},
        {"R during play restarts, too", FIXTURE_LOSE_LEVEL, "500 key Space\n1000 key R\n", 0, 1000, 0},
        {"Tab and Esc do not skip the introduction", FIXTURE_LOSE_LEVEL,
         "500 key Tab\n600 key Escape\n4500 key R\n", 0, 4500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_script(dir, c.script);
        PlayerRecord record = {};
        EXPECT_EQ(c.result, run_play_session(&record, 0, c.level));
        EXPECT_NEAR(double(c.ends_ms), double(headless_time_ms()), 40.0);
        EXPECT_EQ(c.outcome, level_outcome);
    }
}

TEST_F(KeysTest, ReturnAfterAWinPlaysTheNextLevelFromTheOptions) {
    // BEGIN, skip "Ready?", win level 1 and press Return: level 2 (no rigs) runs without the options.
    start_script(dir, "100 key Return\n500 key Space\n1000 tap 120 100\n1100 tap 215 295\n4500 key Return\n"
                      "6000 key Space\n10000 key Escape\n11500 key Escape\n");
    headless_call_at(7000, count_rigs, nullptr);
    PlayerRecord record = {SAVE_VERSION, "Ann", 1, {}};
    EXPECT_EQ(0, run_game_options(&record, 0));
    EXPECT_EQ(2, record.level);
    EXPECT_EQ(0, rigs_seen);
}

}  // namespace
