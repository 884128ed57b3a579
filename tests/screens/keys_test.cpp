// The keyboard's short cuts around the designed taps: Quit from the pause menu of a level played
// from its source, Esc on the logo and the title, and the keys that retry a level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "gfx/gfx.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "world/world.h"

namespace {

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
    keys_shown = 0;
    hover_on = 0;
}

TEST(LevelSourceQuit, QuitInThePauseMenuEndsTheSession) {
    const std::string dir = fresh_run_dir("source_quit_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    std::ofstream(dir + "/swing.txt") << SWING_SOURCE;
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
    keys_shown = 0;  // later tests draw as for touch
}

class KeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fresh_run_dir("keys_" + std::to_string(getpid()));
        ASSERT_EQ(0, write_fixture_pack(dir));
        ASSERT_EQ(0, open_pack_in_process(dir));
    }
    static void TearDownTestSuite() { close_pack_in_process(); }
    // What a key or a mouse leaves shown stays with this suite: later ones draw as for touch.
    void TearDown() override {
        keys_shown = 0;
        hover_on = 0;
    }
    static std::string dir;
};

std::string KeysTest::dir;

int one_line_dialog() { return run_confirm_dialog("Really Quit?\0", "YES", "NO"); }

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
        {"title, the right button is Esc", run_title_screen, "500 right-click 120 160\n1000 key Return\n", -1, 1000},
        {"dialog, the right button is NO", one_line_dialog, "500 right-click 200 220\n", 0, 500},
        {"pause menu, the right button resumes", run_pause_menu, "500 right-click 120 177\n", 0, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_script(dir, c.script);
        EXPECT_EQ(c.result, c.screen());
        EXPECT_NEAR(double(c.ends_ms), double(headless_time_ms()), 40.0);
    }
}

int nodes_seen = -1;
void count_nodes(void*) { nodes_seen = world.node_count; }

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
    // BEGIN, skip "Ready?", win level 1 and press Return: level 2 (one ball, where level 1 has two)
    // runs without the options.
    start_script(dir, "100 key Return\n500 key Space\n1000 tap 120 100\n1100 tap 215 295\n4500 key Return\n"
                      "6000 key Space\n10000 key Escape\n11500 key Escape\n");
    headless_call_at(7000, count_nodes, nullptr);
    PlayerRecord record = {SAVE_VERSION, "Ann", 1, {}};
    EXPECT_EQ(0, run_game_options(&record, 0));
    EXPECT_EQ(2, record.level);
    EXPECT_EQ(1, nodes_seen);
}

std::vector<uint64_t> looks;
void look(void*) { looks.push_back(headless_frame_hash()); }

TEST_F(KeysTest, AMousePointingMarksWhatItIsOverAndTouchNeverDoes) {
    // Player select: a look before anything, after pointing at the first slot, after a tap on
    // nothing (a press ends the pointing), and after a touch dragged over the slots.
    start_script(dir, "600 hover 60 110\n1100 tap 200 60\n1500 down 200 60\n1550 move 60 110\n1600 move 60 134\n"
                      "1800 up 200 60\n2500 close\n");
    looks.clear();
    for (int ms : {500, 1000, 1400, 1700, 2000}) headless_call_at(ms, look, nullptr);
    headless_call_at(1000, [](void*) {
        // The slot's outline: black, then white inside it.
        EXPECT_EQ(0x0000, headless_frame()[103 * SCREEN_W + 30]);
        EXPECT_EQ(0xFFFF, headless_frame()[104 * SCREEN_W + 30]);
    }, nullptr);
    EXPECT_EQ(0, run_player_select());
    ASSERT_EQ(5u, looks.size());
    EXPECT_NE(looks[0], looks[1]) << "pointing at a slot marks it";
    EXPECT_EQ(looks[0], looks[2]) << "a press ends the mark";
    EXPECT_EQ(looks[0], looks[3]) << "a touch moving over the slots marks nothing";
    EXPECT_EQ(looks[0], looks[4]);
}

TEST_F(KeysTest, TheWheelStepsTheLevelOnTheOptionsAsLeftAndRightDo) {
    const char* const scripts[] = {"400 wheel-down\n500 wheel-down\n600 wheel-up\n", "400 key Left\n500 key Left\n600 key Right\n"};
    std::vector<uint64_t> seen;
    for (const char* script : scripts) {
        start_script(dir, std::string(script) + "1000 close\n");
        looks.clear();
        headless_call_at(300, look, nullptr);
        headless_call_at(900, look, nullptr);
        PlayerRecord record = {SAVE_VERSION, "Ann", 3, {}};
        EXPECT_EQ(SCREEN_MISSING, run_game_options(&record, 0));
        ASSERT_EQ(2u, looks.size());
        EXPECT_NE(looks[0], looks[1]);  // level 3 became 2
        seen.push_back(looks[1]);
    }
    EXPECT_EQ(seen[0], seen[1]);
}

int note_white = -1;
void count_note_white(void*) {
    note_white = 0;
    for (int y = 204; y < 216; ++y)
        for (int x = 84; x < 156; ++x) note_white += headless_frame()[y * SCREEN_W + x] == 0xFFFF;
}

TEST_F(KeysTest, F1OrAQuestionMarkOpensTheKeysPageAndThenTheTitleNamesF1) {
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"F1, closed by a key", "500 key F1\n1000 key Space\n"},
        {"?, closed by a tap", "500 text ?\n1000 tap 120 160\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_script(dir, std::string(c.script) + "1600 close\n");
        looks.clear();
        headless_call_at(300, count_note_white, nullptr);
        headless_call_at(300, look, nullptr);
        headless_call_at(800, look, nullptr);
        EXPECT_EQ(0, run_title_screen());
        ASSERT_EQ(2u, looks.size());
        EXPECT_NE(looks[0], looks[1]);
        EXPECT_EQ(0, note_white) << "a player who used no key sees no note";
        start_script(dir, std::string(c.script) + "1600 close\n");
        headless_call_at(1300, count_note_white, nullptr);
        run_title_screen();
        EXPECT_GT(note_white, 10) << "the title names F1 once a key was used";
    }
}

int page_white = -1;
void count_page_white(void*) {
    page_white = 0;
    for (int i = 60 * SCREEN_W; i < 240 * SCREEN_W; ++i) page_white += headless_frame()[i] == 0xFFFF;
}

TEST_F(KeysTest, F1InPlayPausesTheLevelUnderTheKeysPage) {
    // Play from 0.5 s; the page at 0.8 s, closed at 1.3 s, the level resumed at 1.8 s; R restarts it at
    // 2.3 s, 0.2 s before it would be lost: 0.8 s after, had it not waited.
    for (const char* ask : {"800 key F1\n", "800 text ?\n"}) {
        SCOPED_TRACE(ask);
        start_script(dir, std::string("500 key Space\n") + ask + "1300 key Space\n1800 key Escape\n2300 key R\n");
        headless_call_at(1100, count_page_white, nullptr);
        PlayerRecord record = {};
        EXPECT_EQ(0, run_play_session(&record, 0, FIXTURE_LOSE_LEVEL));
        EXPECT_NEAR(2300.0, double(headless_time_ms()), 40.0);
        EXPECT_GT(page_white, 500) << "the keys page's letters";
        EXPECT_EQ(0, level_outcome) << "the level waited under the page (it is judged lost a second into play)";
    }
}

// ---- contrast of our own lines ----------------------------------------------------

double luminance(uint16_t p) {
    const double channel[3] = {((p >> 11) & 31) / 31.0, ((p >> 5) & 63) / 63.0, (p & 31) / 31.0};
    double l[3];
    for (int i = 0; i < 3; ++i)
        l[i] = channel[i] <= 0.04045 ? channel[i] / 12.92 : std::pow((channel[i] + 0.055) / 1.055, 2.4);
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

double contrast(uint16_t a, uint16_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void plate_shaded() { shade_box(0, 0, SCREEN_W, SCREEN_H); }
void plate_band() { draw_choice_band(0, 0, SCREEN_W, SCREEN_H); }

TEST(Contrast, EveryLineOurAdditionsDrawReadsAtFourAndAHalfToOneAtLeast) {
    const std::string built = TAZZLE_BINARY_DIR;
    if (!file_exists(built + "/tazzle2.pak")) GTEST_SKIP() << "the game's pack is not built";
    ASSERT_EQ(0, open_pack_in_process(built));
    struct Case {
        const char* text;
        void (*plate)();   // what is drawn behind the letters
        void (*preset)();  // the letters' font
    };
    // Behind each, the brightest picture there is: white, so any picture below reads at least as well.
    const Case cases[] = {
        {"Resume", plate_band, font_preset_title},    // the pause menu's entry the keyboard would choose
        {"Restart", plate_band, font_preset_title},
        {"Quit", plate_band, font_preset_title},
        {"Watch solution", plate_shaded, font_preset_note},
        {"Watch solution (H)", plate_shaded, font_preset_note},
        {"SOLUTION", plate_shaded, font_preset_note},
        {"level.txt:12: unknown line \"rope\"", plate_shaded, font_preset_note},  // a level source's error
        {"F1: keys", plate_shaded, font_preset_note},                            // the title's note
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const char* const* line = keys_page_lines; *line; ++line)
        if (**line) all.push_back({*line, plate_shaded, font_preset_note});  // a tab draws nothing
    for (const Case& c : all) {
        SCOPED_TRACE(c.text);
        std::fill(std::begin(frame_buffer), std::end(frame_buffer), uint16_t(0xFFFF));
        c.plate();
        std::memcpy(frame_snapshot, frame_buffer, sizeof frame_buffer);
        c.preset();
        font_print(4, 100, frame_buffer, "%s", c.text);
        int ink = 0;
        double worst = 21.0;
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            if (frame_buffer[i] == frame_snapshot[i]) continue;
            ++ink;
            worst = std::min(worst, contrast(frame_buffer[i], frame_snapshot[i]));
        }
        EXPECT_GT(ink, 10);
        EXPECT_GE(worst, 4.5);
    }
    // The longer hint still fits its button (128 pixels less a margin).
    font_preset_note();
    EXPECT_LE(font_width("Watch solution (H)"), 124);
    close_pack_in_process();
}

}  // namespace
