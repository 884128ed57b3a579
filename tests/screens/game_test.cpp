// Whole-game runs of tazzle-headless on the fixture pack: scripted taps
// through every screen, then the player files, the settings file and the
// screenshots the run left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Script times in virtual milliseconds. A frame lasts 1/60 s and counts 166 ticks.
constexpr int LOGO_TAP = 2300;       // the logo takes lifts after two seconds
constexpr int TITLE_SHOT = 3000;
constexpr int TITLE_TAP = 3100;      // the lift opens the player select
constexpr int PLAYERS_SHOT = 3300;
constexpr int INTRO_MS = 4100;       // the introduction takes 40000 ticks

// Points to tap.
struct Point { int x, y; };
constexpr Point SELECT_OR_NEW = {200, 220};
constexpr Point DELETE_PLAYER = {50, 220};
constexpr Point QUIT_CORNER = {10, 310};
constexpr Point DIALOG_YES = {200, 220};
constexpr Point DIALOG_NO = {40, 220};
constexpr Point NAME_DONE = {210, 264};
constexpr Point INSTRUCTIONS_GO = {200, 290};
constexpr Point MUSIC_SWITCH = {50, 160};
constexpr Point SFX_SWITCH = {50, 185};
constexpr Point OPTIONS_BACK = {40, 222};
constexpr Point BEGIN = {215, 222};
constexpr Point ROPE = {ROPE_TAP_X, ROPE_TAP_Y};
constexpr Point SCISSORS = {215, 295};
constexpr Point MENU = {10, 300};
constexpr Point PAUSE_RESTART = {120, 150};
constexpr Point PAUSE_QUIT = {120, 177};
constexpr Point ANYWHERE = {120, 40};

// The centre of key (row, column) of the name entry keyboard.
Point key(int row, int column) { return {column * 24 + 12, 117 + row * 24 + 12}; }

// Frames hashed over their RGB triples, as the fixture pack draws them.
struct GoldenFrame { const char* shot; uint64_t hash; };
const GoldenFrame golden[] = {
    {"title", 0x798a4ec93d172f9bull},
    {"players", 0xe3432b1e05e8bd5bull},
    {"options", 0x335a54210832d6aull},
    {"play_selected", 0x89c67933a15cc9d7ull},
    {"pause", 0x91e94fd76a50d76dull},
};

class Script {
public:
    Script& tap(int ms, Point p) { return line(ms, "tap", p); }
    Script& key(int ms, const char* name) {
        text << ms << " key " << name << "\n";
        return *this;
    }
    Script& shot(int ms, const char* name) {
        text << ms << " shot " << name << "\n";
        return *this;
    }
    Script& event(int ms, const char* what) {
        text << ms << " " << what << "\n";
        return *this;
    }
    // Logo, then the title, then the player select by ~3.15 s.
    Script& to_player_select() { return tap(LOGO_TAP, ANYWHERE).shot(TITLE_SHOT, "title").tap(TITLE_TAP, ANYWHERE); }
    std::string str() const { return text.str(); }

private:
    Script& line(int ms, const char* what, Point p) {
        text << ms << " " << what << " " << p.x << " " << p.y << "\n";
        return *this;
    }
    std::ostringstream text;
};

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fresh_run_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(0, write_fixture_pack(dir));
    }
    // Runs the script; the game must end by itself before the window is closed for it.
    void run(const Script& script, double until) {
        GameRun r = run_game(dir, script.str(), until);
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    std::string path(const char* file) const { return dir + "/" + file; }
    std::vector<uint8_t> file(const char* name) const { return read_file(path(name)); }
    uint64_t hash(const char* shot) const { return shot_hash(dir + "/" + shot + ".png"); }
    void expect_golden(const char* shot) const {
        for (const GoldenFrame& g : golden)
            if (std::strcmp(g.shot, shot) == 0) {
                const uint64_t h = hash(shot);
                EXPECT_NE(0u, h) << shot;
                EXPECT_EQ(g.hash, h) << shot << " hashes to 0x" << std::hex << h;
            }
    }
    std::string dir;
};

std::vector<uint8_t> fresh_player_file() {
    std::vector<uint8_t> bytes(1064, 0);
    bytes[0] = bytes[1] = 0x02;
    bytes[36] = 0x01;
    return bytes;
}

TEST_F(GameRunTest, FirstRunMakesFourFreshPlayersAndSavesDefaultSettings) {
    Script s;
    s.to_player_select().shot(PLAYERS_SHOT, "players").tap(3500, QUIT_CORNER).tap(3700, DIALOG_YES);
    run(s, 20);
    for (const char* name : {"save.000", "save.001", "save.002", "save.003"}) {
        const std::vector<uint8_t> bytes = file(name);
        ASSERT_EQ(1064u, bytes.size()) << name;
        EXPECT_EQ(0x02, bytes[0]);
        EXPECT_EQ(0x02, bytes[1]);
        EXPECT_EQ(0x00, bytes[2]);
        EXPECT_EQ(0x00, bytes[3]);
        EXPECT_EQ(1, word_at(bytes, 36)) << name;
        EXPECT_EQ(fresh_player_file(), bytes) << name;
    }
    const std::vector<uint8_t> config = {0x02, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // music and effects on
    EXPECT_EQ(config, file("config.dat"));
    expect_golden("title");
    expect_golden("players");
}

TEST_F(GameRunTest, QuittingFromTheLogoWritesNothing) {
    Script s;
    s.event(500, "close").shot(1500, "late");
    run(s, 20);
    EXPECT_FALSE(file_exists(path("late.png"))) << "the game ended when the window closed";
    EXPECT_FALSE(file_exists(path("config.dat")));
    EXPECT_FALSE(file_exists(path("save.000")));
}

TEST_F(GameRunTest, NewPlayerTypedThenFirstLevelWonAndNextChosen) {
    Script s;
    s.to_player_select().tap(3400, SELECT_OR_NEW);
    int t = 3600;
    const Point shift = key(4, 6), backspace = key(4, 8);
    // DONE with an empty name is refused; then "a", shift, "B", shift, "c", backspace.
    for (Point p : {NAME_DONE, key(2, 0), shift, key(3, 4), shift, key(3, 2), backspace}) s.tap(t += 50, p);
    for (int i = 0; i < 23; ++i) s.tap(t += 50, key(3, 1));  // the 23rd "x" passes the 24-character limit
    s.shot(t + 50, "name").tap(t + 100, NAME_DONE);
    t += 100;
    s.tap(t + 300, INSTRUCTIONS_GO).shot(t + 600, "options").tap(t + 700, BEGIN);
    t += 700;
    const int play = t + INTRO_MS;
    s.shot(t + 2000, "ready");
    s.tap(play + 400, ROPE).shot(play + 600, "play_selected").tap(play + 800, SCISSORS);
    s.shot(play + 3000, "won").tap(play + 4000, ANYWHERE).shot(play + 5000, "options_next");
    s.event(play + 5200, "close");
    run(s, 60);

    const std::vector<uint8_t> player = file("save.000");
    ASSERT_EQ(1064u, player.size());
    char name[33] = {};
    std::memcpy(name, &player[4], 32);
    EXPECT_STREQ("aBxxxxxxxxxxxxxxxxxxxxxx", name);
    EXPECT_EQ(2, word_at(player, 36)) << "the won level raises the player's level";
    EXPECT_EQ(fresh_player_file(), file("save.001"));
    // Two seconds into the introduction: the old picture faded to black, "Text_Ready" over it.
    const std::vector<uint8_t> ready = read_shot(path("ready.png"));
    ASSERT_FALSE(ready.empty());
    auto pixel = [&](int x, int y) { return &ready[size_t(y * 240 + x) * 3]; };
    for (int c = 0; c < 3; ++c) EXPECT_LT(pixel(10, 10)[c], 16) << "faded out";
    EXPECT_GT(pixel(120, 140)[0], 150) << "the caption at full brightness";
    expect_golden("options");
    expect_golden("play_selected");
    EXPECT_NE(hash("options"), hash("options_next")) << "level 2 is chosen after the win";
}

TEST_F(GameRunTest, LostLevelPauseRestartQuitAndSwitchesSavedAtTheEnd) {
    ASSERT_EQ(0, write_file(path("save.000"), player_file("Bob", 2, 0)));
    Script s;
    s.to_player_select().tap(3400, SELECT_OR_NEW).tap(3600, MUSIC_SWITCH).tap(3700, SFX_SWITCH);
    s.shot(3900, "options_off").tap(4000, BEGIN);
    int play = 4000 + INTRO_MS;
    s.shot(play + 3500, "lost").tap(play + 4500, ANYWHERE).shot(play + 6000, "options_back");
    s.tap(play + 6100, BEGIN);
    play += 6100 + INTRO_MS;
    s.tap(play + 300, MENU).shot(play + 500, "pause").tap(play + 700, PAUSE_RESTART);
    play += 700 + INTRO_MS;
    s.tap(play + 300, MENU).tap(play + 600, PAUSE_QUIT).shot(play + 2000, "options_quit");
    s.tap(play + 2100, OPTIONS_BACK).tap(play + 2400, QUIT_CORNER).tap(play + 2700, DIALOG_YES);
    run(s, 60);

    EXPECT_EQ(2, word_at(file("save.000"), 36)) << "a lost level keeps the level";
    const std::vector<uint8_t> config = {0x02, 0x02, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(config, file("config.dat"));
    EXPECT_EQ(hash("options_off"), hash("options_back")) << "back on the options after the lost level";
    EXPECT_EQ(hash("options_off"), hash("options_quit")) << "back on the options after Quit in the pause menu";
    expect_golden("pause");
}

TEST_F(GameRunTest, DeletingAPlayerChangesOnlyTheFirstNameByte) {
    const std::vector<uint8_t> carol = player_file("Carol", 7, 0x5A);
    ASSERT_EQ(0, write_file(path("save.001"), carol));
    Script s;
    s.to_player_select().tap(3400, {120, 135}).tap(3600, DELETE_PLAYER).shot(3800, "delete_dialog");
    s.tap(4000, DIALOG_NO).shot(4200, "kept").tap(4400, DELETE_PLAYER).tap(4600, DIALOG_YES).shot(4800, "deleted");
    s.tap(5000, QUIT_CORNER).tap(5200, DIALOG_YES);
    run(s, 20);

    std::vector<uint8_t> expected = carol;
    expected[4] = 0;
    EXPECT_EQ(expected, file("save.001"));
    EXPECT_NE(hash("kept"), hash("deleted")) << "the slot shows EMPTY at once";
}

// Runs the last level to its win; returns the script time at which the endgame is up.
int win_last_level(Script& s) {
    s.to_player_select().tap(3400, SELECT_OR_NEW).tap(3600, BEGIN);
    const int play = 3600 + INTRO_MS;
    s.tap(play + 400, ROPE).tap(play + 700, SCISSORS).tap(play + 4000, ANYWHERE);
    return play + 4600;
}

TEST_F(GameRunTest, WinningTheLastLevelShowsTheEndgameThenTheTitle) {
    ASSERT_EQ(0, write_file(path("save.000"), player_file("Dee", 50, 0)));
    Script s;
    const int endgame = win_last_level(s);
    s.shot(endgame + 500, "endgame").tap(endgame + 1000, ANYWHERE).shot(endgame + 1500, "still_endgame");
    s.tap(endgame + 2600, ANYWHERE).shot(endgame + 3000, "title_again").event(endgame + 3500, "close");
    run(s, 60);

    EXPECT_EQ(51, word_at(file("save.000"), 36));
    EXPECT_EQ(hash("endgame"), hash("still_endgame")) << "lifts in the first two seconds are ignored";
    // The title's lower strip does not scroll: the same rows as in the first title picture.
    const std::vector<uint8_t> first = read_shot(path("title.png")), again = read_shot(path("title_again.png"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(again.empty());
    const size_t row = 240 * 3;
    EXPECT_TRUE(std::equal(first.begin() + 214 * row, first.begin() + 260 * row, again.begin() + 214 * row));
    EXPECT_TRUE(file_exists(path("config.dat")));
}

TEST_F(GameRunTest, ClosingTheWindowDuringTheEndgameEndsTheGame) {
    ASSERT_EQ(0, write_file(path("save.000"), player_file("Dee", 50, 0)));
    Script s;
    const int endgame = win_last_level(s);
    s.shot(endgame + 500, "endgame").event(endgame + 800, "close").shot(endgame + 2500, "late");
    run(s, 60);
    EXPECT_FALSE(file_exists(path("late.png"))) << "the close was lost; the game went on";
    EXPECT_EQ(51, word_at(file("save.000"), 36));
    EXPECT_TRUE(file_exists(path("config.dat")));
}

TEST_F(GameRunTest, FocusLossStopsPresentingButNotTheGame) {
    Script focused;
    focused.shot(400, "logo").tap(LOGO_TAP, ANYWHERE).shot(3700, "title_late").event(4000, "close");
    run(focused, 20);
    const uint64_t logo = hash("logo"), title_late = hash("title_late");

    Script unfocused;
    unfocused.event(500, "focus-out").tap(LOGO_TAP, ANYWHERE).shot(3000, "frozen").event(3500, "focus-in");
    unfocused.shot(3700, "title_late").event(4000, "close");
    run(unfocused, 20);
    EXPECT_EQ(logo, hash("frozen")) << "nothing is presented while the window lacks the focus";
    EXPECT_EQ(title_late, hash("title_late")) << "the tap and the title's timing went on meanwhile";
    EXPECT_NE(logo, title_late);
}

TEST_F(GameRunTest, KeyboardAloneFromTheLogoThroughAWonLevel) {
    Script s;
    s.key(LOGO_TAP, "Return").key(3000, "Return").key(3200, "Return");  // logo, title, NEW PLAYER
    s.key(3400, "Escape").shot(3600, "players");                        // out of the name entry
    s.key(3800, "Return").event(4000, "text Anne").key(4200, "Backspace").key(4400, "Return");  // DONE
    s.key(4600, "Return").shot(4800, "options").key(4900, "Return");  // instructions, BEGIN
    int play = 4900 + INTRO_MS;
    s.key(play + 300, "Escape").shot(play + 500, "pause_keyed").key(play + 600, "Escape");  // pause, resume
    s.shot(play + 800, "resumed").key(play + 900, "R");  // restart
    play += 900 + INTRO_MS;
    s.key(play + 400, "Tab").shot(play + 600, "play_selected").key(play + 800, "Space");
    s.shot(play + 3000, "won").key(play + 4000, "Return").shot(play + 5000, "options_next");
    s.key(play + 5200, "Escape").key(play + 5400, "Escape").key(play + 5600, "Return");  // BACK, quit, YES
    run(s, 60);

    const std::vector<uint8_t> player = file("save.000");
    ASSERT_EQ(1064u, player.size());
    EXPECT_STREQ("Ann", reinterpret_cast<const char*>(&player[4]));
    EXPECT_EQ(2, word_at(player, 36)) << "won with Tab and Space";
    for (const char* name : {"save.001", "save.002", "save.003"}) EXPECT_EQ(fresh_player_file(), file(name));
    expect_golden("players");  // Esc left the name entry with the slot still empty
    expect_golden("options");
    expect_golden("play_selected");  // Tab selects as a tap does
    EXPECT_NE(hash("pause_keyed"), hash("resumed"));
    EXPECT_NE(hash("options"), hash("options_next")) << "level 2 is chosen after the win";
    EXPECT_TRUE(file_exists(path("config.dat"))) << "the game ended through YES";
}

TEST_F(GameRunTest, APauseRequestPausesALevelAndNothingElse) {
    ASSERT_EQ(0, write_file(path("save.000"), player_file("Bob", 2, 0)));
    Script s;
    s.event(2600, "pause-request").to_player_select().tap(3400, SELECT_OR_NEW).tap(3600, BEGIN);
    const int play = 3600 + INTRO_MS;
    s.event(play + 300, "pause-request").shot(play + 500, "pause").shot(play + 1500, "still_paused");
    s.key(play + 1600, "Escape").shot(play + 1800, "resumed").key(play + 1900, "Escape").key(play + 2100, "Down");
    s.key(play + 2200, "Down").key(play + 2300, "Return").tap(play + 3000, OPTIONS_BACK);  // Quit, then BACK
    s.tap(play + 3200, QUIT_CORNER).tap(play + 3400, DIALOG_YES);
    run(s, 60);
    expect_golden("title");  // the request on the title changed nothing
    expect_golden("pause");  // the same pause menu as the menu button opens
    EXPECT_EQ(hash("pause"), hash("still_paused")) << "the level waits";
    EXPECT_NE(hash("pause"), hash("resumed"));
    EXPECT_TRUE(file_exists(path("config.dat"))) << "Quit from the pause menu by keys, then back to the end";
}

// ---- Two copies of the game on one folder, started together ----

// A copy of tazzle-headless started in the background, with NAME.txt as its script and NAME.out for its output.
pid_t start_copy(const std::string& dir, const char* name, const Script& script, double until) {
    const std::string base = dir + "/" + name;
    std::ofstream(base + ".txt") << script.str();
    const std::string cmd = std::string("exec '") + TAZZLE_BINARY_DIR + "/tazzle-headless' --dir '" + dir +
                            "' --shots '" + dir + "' --script '" + base + ".txt' --until " + std::to_string(until) +
                            " > '" + base + ".out' 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int finish_copy(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (60 s at most) until the file is there; the first copy's first screenshot says it holds the folder.
bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 6000 && !file_exists(path); ++i) usleep(10000);
    return file_exists(path);
}

std::string text_of(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string name_in(const std::vector<uint8_t>& player) {
    return player.size() < 36 ? std::string() : std::string(reinterpret_cast<const char*>(&player[4]));
}

class TwoCopiesTest : public GameRunTest {
protected:
    // Starts copy A, then copy B as soon as A holds the folder; B's script may wait for "a_done",
    // which appears once A has ended. Both must end by themselves.
    void run_both(Script& a, const Script& b, double until) {
        a.shot(1, "a_started");  // after start-up, where the folder's lock is taken
        const pid_t first = start_copy(dir, "a", a, until);
        ASSERT_GT(first, 0);
        ASSERT_TRUE(wait_for_file(path("a_started.png")));
        const pid_t second = start_copy(dir, "b", b, until);
        ASSERT_GT(second, 0);
        EXPECT_EQ(0, finish_copy(first)) << text_of(path("a.out"));
        ASSERT_EQ(0, write_file(path("a_done"), {}));
        EXPECT_EQ(0, finish_copy(second)) << text_of(path("b.out"));
        EXPECT_EQ(std::string::npos, text_of(path("a.out")).find("already running"));
        EXPECT_NE(std::string::npos, text_of(path("b.out")).find("the game is already running")) << text_of(path("b.out"));
    }
};

// B waits at the player select, where slot 1 is EMPTY; A makes "ace" there and wins level 1; then B makes "bob".
TEST_F(TwoCopiesTest, ANewPlayerMadeMeanwhileIsNeverOverwritten) {
    Script a, b;
    a.to_player_select().event(3300, "wait-file b_players.png").tap(3400, SELECT_OR_NEW).event(3600, "text ace");
    a.tap(3800, NAME_DONE).tap(4100, INSTRUCTIONS_GO).tap(4500, BEGIN);
    const int play = 4500 + INTRO_MS;
    a.tap(play + 400, ROPE).tap(play + 800, SCISSORS).tap(play + 4000, ANYWHERE);
    a.tap(play + 5000, OPTIONS_BACK).tap(play + 5300, QUIT_CORNER).tap(play + 5600, DIALOG_YES);
    b.to_player_select().shot(PLAYERS_SHOT, "b_players").event(3400, "wait-file a_done");
    b.tap(3500, SELECT_OR_NEW).event(3700, "text bob").tap(3900, NAME_DONE).shot(4300, "b_after");
    b.tap(4500, QUIT_CORNER).tap(4800, DIALOG_YES);
    run_both(a, b, 60);

    const std::vector<uint8_t> slot1 = file("save.000");
    ASSERT_EQ(1064u, slot1.size());
    EXPECT_EQ("ace", name_in(slot1));
    EXPECT_EQ(2, word_at(slot1, 36));
    EXPECT_NE(std::string::npos, text_of(path("b.out")).find("put another player in")) << text_of(path("b.out"));
    EXPECT_NE(hash("b_players"), hash("b_after")) << "B's player select shows ace now";
}

// B opens "ace" at level 1 and waits; A opens "ace" and wins level 1; then B leaves level 1 unwon.
TEST_F(TwoCopiesTest, ProgressNeverGoesBack) {
    ASSERT_EQ(0, write_file(path("save.000"), player_file("ace", 1, 0x11)));
    Script a, b;
    a.to_player_select().event(3300, "wait-file b_options.png").tap(3400, SELECT_OR_NEW).tap(3700, BEGIN);
    const int play = 3700 + INTRO_MS;
    a.tap(play + 400, ROPE).tap(play + 800, SCISSORS).tap(play + 4000, ANYWHERE);
    a.tap(play + 5000, OPTIONS_BACK).tap(play + 5300, QUIT_CORNER).tap(play + 5600, DIALOG_YES);
    b.to_player_select().tap(3400, SELECT_OR_NEW).shot(3600, "b_options").event(3700, "wait-file a_done");
    b.tap(3800, BEGIN);
    const int b_play = 3800 + INTRO_MS;
    b.tap(b_play + 300, MENU).tap(b_play + 600, PAUSE_QUIT).tap(b_play + 2000, OPTIONS_BACK);
    b.tap(b_play + 2300, QUIT_CORNER).tap(b_play + 2600, DIALOG_YES);
    run_both(a, b, 60);

    std::vector<uint8_t> expected = player_file("ace", 2, 0x11);
    EXPECT_EQ(expected, file("save.000")) << "level " << word_at(file("save.000"), 36);
}

// Both copies win level 1 again and again on one player, while this process reads the file.
TEST_F(TwoCopiesTest, AReaderNeverFindsAShortPlayerFile) {
    ASSERT_EQ(0, write_file(path("save.000"), player_file("ace", 1, 0)));
    Script a, b;
    for (Script* s : {&a, &b}) {
        s->to_player_select().tap(3400, SELECT_OR_NEW);
        int t = 3600;
        for (int round = 0; round < 8; ++round) {
            s->tap(t, BEGIN);
            const int play = t + INTRO_MS;
            s->tap(play + 400, ROPE).tap(play + 800, SCISSORS).tap(play + 4000, ANYWHERE).key(play + 5100, "Left");
            t = play + 5300;
        }
        s->tap(t, OPTIONS_BACK).tap(t + 300, QUIT_CORNER).tap(t + 600, DIALOG_YES);
    }
    a.shot(1, "a_started");
    const pid_t first = start_copy(dir, "a", a, 200);
    ASSERT_TRUE(wait_for_file(path("a_started.png")));
    const pid_t second = start_copy(dir, "b", b, 200);
    int reads = 0, short_reads = 0;
    for (int running = 2; running > 0;) {
        ++reads;
        if (file("save.000").size() != 1064u) ++short_reads;
        usleep(100);  // leaves the two copies most of the machine
        running = 0;
        for (pid_t p : {first, second})
            if (waitpid(p, nullptr, WNOHANG) == 0) ++running;
    }
    EXPECT_GT(reads, 100);
    EXPECT_EQ(0, short_reads) << "of " << reads;
    EXPECT_EQ(player_file("ace", 2, 0), file("save.000"));
    EXPECT_NE(std::string::npos, text_of(path("b.out")).find("already running")) << text_of(path("b.out"));
}

}  // namespace
