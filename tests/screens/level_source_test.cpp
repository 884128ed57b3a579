// Levels played from their source (the maker's flow, in this process and through
// tazzle-headless --level), and the "Watch solution" hint of the play session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "content/content.h"
#include "fixture.h"
#include "gfx/gfx.h"
#include "levelcode/levelcode.h"
#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "world/world.h"

namespace {

constexpr int SOURCE_LEVEL = 4;  // where the fixture pack holds a compiled source
constexpr int UNSOLVED_LEVEL = 5;  // the same level without its recorded solution

// Two balls swinging, as the fixture's swing level has one.
const char TWO_SWINGS[] =
    "theme forest\n"
    "rig pot pot_blue fixed 210 290\n"
    "node hook anchor 60 60\n"
    "node ball blue 160 60\n"
    "rope r hemp hook ball\n"
    "node hook2 anchor 180 40\n"
    "node ball2 blue 100 40\n"
    "rope r2 hemp hook2 ball2\n";

// A blue and a steel ball over the blue pot: cutting the blue one's rope wins, the steel one's loses.
const char BLUE_AND_STEEL[] =
    "theme forest\n"
    "rig pot pot_blue fixed 120 262.5\n"
    "node hook1 anchor 105 40\n"
    "node blue blue 105 120\n"
    "rope left hemp hook1 blue\n"
    "node hook2 anchor 135 40\n"
    "node steel steel 135 120\n"
    "rope right hemp hook2 steel\n";
const char BLUE_AND_STEEL_SOLUTION[] = "cut left 90\n";

// Taps, in screen pixels.
struct Point { int x, y; };
constexpr Point LEFT_ROPE = {105, 80};
constexpr Point RIGHT_ROPE = {135, 80};
constexpr Point SCISSORS = {215, 295};
constexpr Point ANYWHERE = {120, 40};
constexpr Point WATCH_SOLUTION = {120, 188};
constexpr int TEXT_LINE = 10;  // the small font's line step in the error text
constexpr int WHITE = 0xFFFF;  // the fixture's small font ink, and the hint button's edge

Level compile_or_die(const std::string& text) {
    Level level;
    std::string error;
    EXPECT_EQ(0, level_parse(text, "fixture.txt", &level, &error)) << error;
    return level;
}

std::vector<ExtraResource> source_level(const std::string& text) {
    const Level level = compile_or_die(text);
    char name[32];
    std::snprintf(name, sizeof name, LEVEL_SOLUTION_NAME, SOURCE_LEVEL);
    return {{"OOID", "level2_" + std::to_string(SOURCE_LEVEL), level_compile(level)},
            {LEVEL_SOLUTION_TAG, name, level_solution_payload(level)}};
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Pixels of the picture presented last that are exactly white within a rectangle.
int white_pixels(int left, int top, int right, int bottom) {
    const uint16_t* frame = headless_frame();
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += frame[y * SCREEN_W + x] == WHITE;
    return n;
}

void start_script(const std::string& dir, const std::string& script, int64_t until_ms) {
    headless_reset();
    headless_set_dir(dir);
    headless_set_shots_dir(dir);
    plat_display_open();
    std::string error;
    ASSERT_EQ(0, headless_parse_script(script.c_str(), &error)) << error;
    headless_set_until(until_ms);
    stylus_down = 0;
}

// ---- the maker's flow, in this process ----------------------------------------

TEST(LevelSource, PlaysTheSameWorldAsTheLevelCompiledIntoAPack) {
    const std::string dir = fresh_run_dir("source_world_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, source_level(SWING_SOURCE)));
    write_text(dir + "/swing.txt", SWING_SOURCE);
    start_script(dir, "", 14060);  // the introduction, then 600 steps of play
    ASSERT_EQ(0, level_flow((dir + "/swing.txt").c_str()));
    const uint64_t played = world_hash();

    packsys = new ko_packsystem();
    packsys->registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    packsys->registertype(fourcc("OOID"), nullptr, nullptr);
    ASSERT_EQ(0, packsys->openpack((dir + "/tazzle2.pak").c_str()));
    content_build();
    ASSERT_EQ(0, world_load_level(SOURCE_LEVEL, nullptr, 0));
    level_outcome = 0;
    int matched_at = -1;
    for (int step = 0; step <= 700 && matched_at < 0; ++step) {
        if (world_hash() == played) matched_at = step;
        world_step(0);
    }
    delete packsys;
    packsys = nullptr;
    EXPECT_EQ(600, matched_at);
}

struct Reload {
    std::string path;
    std::vector<int> node_counts;  // world.node_count when looked at
    std::vector<uint64_t> hashes;
};
Reload reload;

void write_two_swings(void*) { write_text(reload.path, TWO_SWINGS); }
void write_broken(void*) { write_text(reload.path, std::string(TWO_SWINGS) + "rope r3 hemp hook nowhere\n"); }
void write_fixed(void*) { write_text(reload.path, SWING_SOURCE); }
void look(void*) {
    reload.node_counts.push_back(world.node_count);
    reload.hashes.push_back(world_hash());
}

TEST(LevelSource, ReloadsWhenTheFileChangesAndWaitsOutABrokenOne) {
    const std::string dir = fresh_run_dir("source_reload_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    reload = Reload{dir + "/level.txt", {}, {}};
    write_text(reload.path, SWING_SOURCE);
    // Mid-level rewrites; the world is looked at between them.
    start_script(dir, "10500 shot broken_a\n11500 shot broken_b\n", 15000);
    headless_call_at(6000, write_two_swings, nullptr);
    headless_call_at(7200, look, nullptr);
    headless_call_at(9000, write_broken, nullptr);
    headless_call_at(10200, look, nullptr);
    headless_call_at(11800, look, nullptr);
    headless_call_at(12000, write_fixed, nullptr);
    headless_call_at(13200, look, nullptr);
    headless_call_at(14000, look, nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, level_flow(reload.path.c_str()));
    const std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_EQ(5u, reload.node_counts.size());
    EXPECT_EQ(4, reload.node_counts[0]);  // the second version within a second of the rewrite
    // While the file does not compile, the world stands still under the error...
    EXPECT_EQ(reload.hashes[1], reload.hashes[2]);
    EXPECT_EQ(read_shot(dir + "/broken_a.png"), read_shot(dir + "/broken_b.png"));
    EXPECT_NE(std::string::npos, errors.find(reload.path + ":9: ")) << errors;
    // ...and the fixed file plays again, from its start.
    EXPECT_EQ(2, reload.node_counts[3]);
    EXPECT_NE(reload.hashes[3], reload.hashes[4]);
}

TEST(LevelSource, ShowsTheErrorLineOverTheLastFrame) {
    const std::string dir = fresh_run_dir("source_error_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    reload = Reload{dir + "/level.txt", {}, {}};
    write_text(reload.path, SWING_SOURCE);
    start_script(dir, "", 12000);
    headless_call_at(9000, write_broken, nullptr);
    headless_call_at(9500, look, nullptr);  // before the next look at the file: still playing
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, level_flow(reload.path.c_str()));
    testing::internal::GetCapturedStderr();
    // The error's letters at the top, as many lines as the path needs; the frozen picture
    // below them is untouched (the swinging ball and rope draw nothing white).
    int text_bottom = 0;
    for (int y = 0; y < SCREEN_H - 40; ++y)
        if (white_pixels(0, y, SCREEN_W, y + 1) > 0) {
            EXPECT_LT(y - text_bottom, 2 * TEXT_LINE) << "white below the error text at row " << y;
            text_bottom = y;
        }
    EXPECT_GT(white_pixels(0, 0, SCREEN_W, TEXT_LINE + 4), 20);
    EXPECT_LT(text_bottom, 4 + 12 * TEXT_LINE);
}

TEST(LevelSource, ABrokenFileWaitsForASaveAndAnUnreadableOneEndsAtOnce) {
    const std::string dir = fresh_run_dir("source_refused_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    write_text(dir + "/broken.txt", "theme forest\nnode a anchor 60 600\n");
    write_text(dir + "/empty.txt", "");
    const struct {
        std::string path;
        int status;           // a file that can be read opens the window whatever it holds
        const char* message;
    } cases[] = {
        {dir + "/broken.txt", 0, "broken.txt:2: "},
        {dir + "/empty.txt", 0, "empty.txt:1: no theme line"},
        {dir + "/absent.txt", 1, "cannot read"},
        // A code stands in for a file whose name it is not; read once, a broken or hostile one ends at once.
        {level_code_encode("theme forest\nnode a anchor 60 600\n"), 1, "level code:2: "},
        {"1____________", 1, "damaged"},
        {"1" + std::string(size_t(LEVEL_CODE_MAX_CHARS), 'A'), 1, "too long"},
        {"7abc", 1, "format \"7\""},
    };
    for (const auto& c : cases) {
        start_script(dir, "", 8000);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.status, level_flow(c.path.c_str())) << c.path;
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
    }
}

TEST(LevelSource, AFileThatNeverCompiledPlaysOnceASaveMendsIt) {
    const std::string dir = fresh_run_dir("source_mended_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    reload = Reload{dir + "/level.txt", {}, {}};
    write_text(reload.path, "");
    start_script(dir, "", 10000);
    headless_call_at(5500, look, nullptr);        // the empty scene: no node
    headless_call_at(6000, write_fixed, nullptr);
    headless_call_at(9000, look, nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, level_flow(reload.path.c_str()));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(2u, reload.node_counts.size());
    EXPECT_EQ(0, reload.node_counts[0]);
    EXPECT_EQ(2, reload.node_counts[1]);
}

TEST(LevelSource, ACodePlaysTheSameWorldAsItsFileAndNothingReloads) {
    const std::string dir = fresh_run_dir("source_code_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    write_text(dir + "/swing.txt", SWING_SOURCE);
    start_script(dir, "", 14060);
    ASSERT_EQ(0, level_flow((dir + "/swing.txt").c_str()));
    const uint64_t from_file = world_hash();
    start_script(dir, "", 14060);
    ASSERT_EQ(0, level_flow(level_code_encode(SWING_SOURCE).c_str()));
    EXPECT_EQ(from_file, world_hash());
    // A file of the code's name would be read instead; none exists, and none is made.
    EXPECT_EQ(nullptr, std::fopen(level_code_encode(SWING_SOURCE).c_str(), "rb"));
}

// A linked level: after the win's closing tap, the player may play again or go to the game.
TEST(LevelSource, ALinkedLevelOffersAgainOrTheGameAfterAWin) {
    const std::string dir = fresh_run_dir("source_linked_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    const std::string code = level_code_encode(BLUE_AND_STEEL);
    const struct {
        const char* what;
        bool offer;
        Point answer;
        int result;
    } cases[] = {
        {"the game", true, {40, 220}, LEVEL_TO_GAME},
        {"again", true, {200, 220}, 0},
        {"no offer on the desktop", false, {40, 220}, 0},
    };
    for (const auto& c : cases) {
        std::ostringstream script;
        script << "5000 tap " << LEFT_ROPE.x << " " << LEFT_ROPE.y << "\n5100 tap " << SCISSORS.x << " " << SCISSORS.y
               << "\n7500 tap 120 40\n8500 shot offer\n9000 tap " << c.answer.x << " " << c.answer.y << "\n";
        start_script(dir, script.str(), 16000);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, level_flow(code.c_str(), c.offer)) << c.what;
        testing::internal::GetCapturedStdout();
        // The dialog's question in the regular font's white, only when offered.
        const std::vector<uint8_t> offer = read_shot(dir + "/offer.png");
        int white = 0;
        for (size_t i = 0; i + 2 < offer.size(); i += 3) white += offer[i] == 255 && offer[i + 1] == 255 && offer[i + 2] == 255;
        EXPECT_EQ(c.offer, white > 100) << c.what << ": " << white << " white pixels";
    }
}

// ---- a source fed by a host (the browser's workshop) ----------------------------

struct FakeHost {
    std::string next;        // the source to hand over at the next look
    bool has_next = false;
    bool restart = false;
    bool check = false;
    std::vector<std::pair<std::string, std::string>> told;
    std::vector<int> node_counts;  // world.node_count when looked at
};
FakeHost fake;

const LevelHost fake_host = {
    [](std::string* text) {
        if (!fake.has_next) return false;
        *text = fake.next;
        fake.has_next = false;
        return true;
    },
    [] { return std::exchange(fake.restart, false); },
    [] { return std::exchange(fake.check, false); },
    [](const char* what, const std::string& text) { fake.told.emplace_back(what, text); },
};

void give(const char* text) {
    fake.next = text;
    fake.has_next = true;
}

TEST(LevelSource, AHostsSourcePlaysItsErrorsAreToldAndTheLastGoodOnePlaysOn) {
    const std::string dir = fresh_run_dir("source_host_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    fake = FakeHost{};
    give(BLUE_AND_STEEL);
    std::ostringstream script;
    script << "5000 tap " << LEFT_ROPE.x << " " << LEFT_ROPE.y << "\n5100 tap " << SCISSORS.x << " " << SCISSORS.y << "\n";
    start_script(dir, script.str(), 20000);
    auto look = [](void*) { fake.node_counts.push_back(world.node_count); };
    headless_call_at(8000, [](void*) { give("theme forest\nnode a anchor 60 600\n"); }, nullptr);
    headless_call_at(9500, look, nullptr);
    headless_call_at(10000, [](void*) { give((std::string(BLUE_AND_STEEL) + BLUE_AND_STEEL_SOLUTION).c_str()); },
                     nullptr);
    headless_call_at(11500, [](void*) { fake.check = true; }, nullptr);
    headless_call_at(13000, [](void*) { give(SWING_SOURCE); }, nullptr);
    headless_call_at(14500, look, nullptr);
    ASSERT_EQ(0, level_host_flow(&fake_host));

    std::vector<std::string> order;
    for (const auto& t : fake.told) order.push_back(t.first);
    EXPECT_EQ((std::vector<std::string>{"ok", "cut", "won", "error", "ok", "check", "ok"}), order);
    EXPECT_EQ(0u, fake.told[1].second.find("cut left ")) << fake.told[1].second;
    EXPECT_EQ(fake.told[1].second + "\n", fake.told[2].second);  // the win's list: the one cut made
    EXPECT_EQ(0u, fake.told[3].second.find("level:2: ")) << fake.told[3].second;
    EXPECT_EQ(0u, fake.told[5].second.find("level: ok: ")) << fake.told[5].second;
    // The broken source left the last good level in play; the next good one replaced it.
    ASSERT_EQ(2u, fake.node_counts.size());
    EXPECT_EQ(4, fake.node_counts[0]);
    EXPECT_EQ(2, fake.node_counts[1]);
}

// ---- recording, through the program ----------------------------------------------

TEST(LevelSource, TheCutsPrintedByAWinningRunPassTheLevelCheck) {
    const std::string dir = fresh_run_dir("source_record_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    const std::string level = dir + "/level.txt";
    write_text(level, BLUE_AND_STEEL);
    std::ostringstream script;
    script << "5000 tap " << LEFT_ROPE.x << " " << LEFT_ROPE.y << "\n"
           << "5100 tap " << SCISSORS.x << " " << SCISSORS.y << "\n";
    write_text(dir + "/script.txt", script.str());
    const std::string run = "'" TAZZLE_BINARY_DIR "/tazzle-headless' --dir '" + dir + "' --level '" + level +
                            "' --script '" + dir + "/script.txt' --until 8 > '" + dir + "/out.txt'";
    ASSERT_EQ(0, std::system(run.c_str()));
    const std::vector<uint8_t> out = read_file(dir + "/out.txt");
    const std::string printed(out.begin(), out.end());
    const size_t won = printed.find("# won");
    ASSERT_NE(std::string::npos, won) << printed;
    EXPECT_EQ(0u, printed.find("cut left "));  // printed when it was made, too
    const std::string solution = printed.substr(printed.find('\n', won) + 1);
    EXPECT_EQ(0u, solution.find("cut left ")) << solution;

    write_text(level, std::string(BLUE_AND_STEEL) + solution);
    const std::string check = "'" TAZZLE_BINARY_DIR "/tazzle-level' check '" + level + "' > '" + dir + "/check.txt'";
    EXPECT_EQ(0, std::system(check.c_str())) << std::string(read_file(dir + "/check.txt").begin(),
                                                             read_file(dir + "/check.txt").end());
}

// ---- sources that are not plain files, through the program ----------------------------

struct SourceRun {
    int status;          // the program's exit status; 124 when it hung and was stopped
    std::string output;  // stdout and stderr
};

// Runs tazzle-headless --level with the source given as the shell word `source`, its input from the
// shell command `feed` when given; a run that hangs is stopped after a minute.
SourceRun run_source(const std::string& dir, const std::string& source, const std::string& script, double until,
                     const std::string& feed = "") {
    write_text(dir + "/script.txt", script);
    const std::string cmd = (feed.empty() ? "" : feed + " | ") + "timeout -k 5 60 '" TAZZLE_BINARY_DIR "/tazzle-headless' --dir '" + dir + "' --shots '" +
                            dir + "' --script '" + dir + "/script.txt' --until " + std::to_string(until) + " --level " +
                            source + " > '" + dir + "/out.txt' 2>&1";
    const int status = std::system(cmd.c_str());
    const std::vector<uint8_t> out = read_file(dir + "/out.txt");
    return SourceRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end())};
}

TEST(LevelSource, AFifoADeviceAHugeFileOrAFolderIsRefusedAtOnce) {
    const std::string dir = fresh_run_dir("source_odd_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    ASSERT_EQ(0, mkfifo((dir + "/fifo.txt").c_str(), 0644));
    ASSERT_EQ(0, truncate((write_text(dir + "/huge.txt", "theme forest\n"), dir + "/huge.txt").c_str(), 3ll << 30));
    const struct {
        std::string source;
        const char* says;
    } cases[] = {
        {"'" + dir + "/fifo.txt'", "no theme line"},  // nobody writes it: an empty source
        {"/dev/zero", "/dev/zero: larger than 1 MB, not read"},
        {"'" + dir + "/huge.txt'", "huge.txt: larger than 1 MB, not read"},
        {"'" + dir + "'", ": not a file"},
    };
    for (const auto& c : cases) {
        const SourceRun run = run_source(dir, c.source, "", 5);
        EXPECT_EQ(1, run.status) << c.source << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.says)) << c.source << "\n" << run.output;
    }
}

TEST(LevelSource, APipeIsReadOnceAndNeverReloaded) {
    const std::string dir = fresh_run_dir("source_pipe_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    write_text(dir + "/swing.txt", SWING_SOURCE);
    // Five seconds of play: a drained pipe looked at again would read as an empty, broken source.
    const SourceRun run = run_source(dir, "/dev/stdin", "", 6, "cat '" + dir + "/swing.txt'");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ("", run.output);
}

TEST(LevelSource, AFifoPutInPlaceOfTheSourceIsNeverOpened) {
    const std::string dir = fresh_run_dir("source_swap_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    const std::string level = dir + "/level.txt";
    write_text(level, SWING_SOURCE);
    std::thread swapper([&] {
        // Once the level plays, a FIFO takes the file's place; once that was looked at, the file comes back.
        for (int i = 0; i < 6000 && !file_exists(dir + "/playing.png"); ++i) usleep(10000);
        mkfifo((dir + "/fifo").c_str(), 0644);
        std::rename((dir + "/fifo").c_str(), level.c_str());
        write_text(dir + "/swapped", "");
        for (int i = 0; i < 6000 && !file_exists(dir + "/fifo_seen.png"); ++i) usleep(10000);
        write_text(dir + "/back", TWO_SWINGS);
        std::rename((dir + "/back").c_str(), level.c_str());
        write_text(dir + "/restored", "");
    });
    const SourceRun run = run_source(dir, "'" + level + "'",
                                     "6000 shot playing\n6100 wait-file swapped\n8000 shot fifo_seen\n"
                                     "8100 wait-file restored\n10000 shot two_swings\n",
                                     11);
    swapper.join();
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(level + ": cannot read the file\n", run.output);
    EXPECT_NE(shot_hash(dir + "/fifo_seen.png"), shot_hash(dir + "/two_swings.png")) << "the file was read again";
}

TEST(LevelSource, ACutPastTheLastStepASourceHoldsIsNotPrinted) {
    const std::string dir = fresh_run_dir("source_late_" + std::to_string(getpid()));
    ASSERT_EQ(0, write_fixture_pack(dir, {}));
    write_text(dir + "/level.txt", BLUE_AND_STEEL);
    std::ostringstream script;  // the introduction, then 62 seconds: past step 3600
    script << "66000 tap " << LEFT_ROPE.x << " " << LEFT_ROPE.y << "\n"
           << "66100 tap " << SCISSORS.x << " " << SCISSORS.y << "\n";
    const SourceRun run = run_source(dir, "'" + dir + "/level.txt'", script.str(), 70);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("cut left")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("# the attempt ran past step 3600, the last step a cut may have"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find("# won, but no solution to paste")) << run.output;
}

// ---- the hint ----------------------------------------------------------------------

class HintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fresh_run_dir("hint_" + std::to_string(getpid()));
        std::vector<ExtraResource> extra = source_level(std::string(BLUE_AND_STEEL) + BLUE_AND_STEEL_SOLUTION);
        extra.push_back({"OOID", "level2_" + std::to_string(UNSOLVED_LEVEL), extra[0].payload});
        ASSERT_EQ(0, write_fixture_pack(dir, extra));
        ASSERT_EQ(0, open_pack_in_process(dir, {fourcc(LEVEL_SOLUTION_TAG)}));
    }
    static void TearDownTestSuite() { close_pack_in_process(); }
    // One play of the source level, cutting a rope a second into play; whether the
    // failure or success screen showed the hint button, and the session's result.
    struct Played {
        bool button;
        int result;
    };
    Played play(Point rope, const std::string& after_end = "7500 tap 120 40\n", int level = SOURCE_LEVEL) {
        std::ostringstream s;
        s << "5000 tap " << rope.x << " " << rope.y << "\n5100 tap " << SCISSORS.x << " " << SCISSORS.y << "\n"
          << after_end;
        start_script(dir, s.str(), 30000);
        headless_call_at(7000, look_for_button, nullptr);
        button_seen = false;
        PlayerRecord record{};
        const int result = run_play_session(&record, 0, level);
        return {button_seen, result};
    }
    static void look_for_button(void*) { button_seen = white_pixels(56, 176, 184, 177) == 128; }
    static bool button_seen;
    static std::string dir;
};

bool HintTest::button_seen;
std::string HintTest::dir;

TEST_F(HintTest, WatchSolutionShowsAfterThreeFailuresInARowOnOneLevel) {
    const struct {
        const char* plays;  // W win, L loss on the source level, O a loss on another level,
                            // N a loss on a level whose pack holds no solution
        bool button;        // on the last failure screen
    } cases[] = {
        {"LL", false}, {"LLL", true}, {"LLLL", true}, {"LLWLL", false}, {"LLOL", false}, {"LWLLL", true},
        {"NNN", false},
    };
    for (const auto& c : cases) {
        play(LEFT_ROPE);  // a win first: every case starts with no failure behind it
        bool button = false;
        for (const char* p = c.plays; *p; ++p) {
            if (*p == 'O') {
                start_script(dir, "7500 tap 120 40\n", 30000);
                PlayerRecord record{};
                EXPECT_EQ(-1, run_play_session(&record, 0, FIXTURE_LOSE_LEVEL));
                continue;
            }
            const Played played = play(*p == 'W' ? LEFT_ROPE : RIGHT_ROPE, "7500 tap 120 40\n",
                                       *p == 'N' ? UNSOLVED_LEVEL : SOURCE_LEVEL);
            EXPECT_EQ(*p == 'W' ? 1 : -1, played.result) << c.plays;
            if (*p == 'W') {
                EXPECT_FALSE(played.button) << c.plays;
            }
            button = played.button;
        }
        EXPECT_EQ(c.button, button) << c.plays;
    }
}

struct ReplayLook {
    int ms;
    bool label;         // "SOLUTION" at the top
    uint16_t scissors;  // a pixel of the scissors button's place: the button shows with a selection
    int outcome;
};
std::vector<ReplayLook> replay_looks;

void look_at_replay(void* ms) {
    replay_looks.push_back({int(reinterpret_cast<intptr_t>(ms)), white_pixels(80, 4, 160, 20) > 0,
                            headless_frame()[298 * SCREEN_W + 218], level_outcome});
}

TEST_F(HintTest, TheReplayWinsOnScreenWithTheSelectionAndLabelThenRestartsForThePlayer) {
    for (int i = 0; i < HINT_FAILURES - 1; ++i) play(RIGHT_ROPE);
    std::ostringstream s;
    s << "5000 tap " << RIGHT_ROPE.x << " " << RIGHT_ROPE.y << "\n5100 tap " << SCISSORS.x << " " << SCISSORS.y
      << "\n7500 tap " << WATCH_SOLUTION.x << " " << WATCH_SOLUTION.y << "\n";
    start_script(dir, s.str(), 30000);
    // The replay starts at 7.5 s; its cut comes 90 steps (1.5 s) later, its rope selected half a second before.
    for (int ms : {8400, 8900, 11000}) headless_call_at(ms, look_at_replay, reinterpret_cast<void*>(intptr_t(ms)));
    replay_looks.clear();
    PlayerRecord record{};
    record.level = SOURCE_LEVEL;
    EXPECT_EQ(0, run_play_session(&record, 0, SOURCE_LEVEL));  // the level starts again for the player
    EXPECT_EQ(SOURCE_LEVEL, record.level);
    ASSERT_EQ(3u, replay_looks.size());
    for (const ReplayLook& l : replay_looks) EXPECT_TRUE(l.label) << l.ms;
    EXPECT_EQ(0, replay_looks[0].outcome);
    EXPECT_NE(replay_looks[0].scissors, replay_looks[1].scissors);  // selected before the cut
    EXPECT_EQ(replay_looks[0].scissors, replay_looks[2].scissors);  // and cut
    EXPECT_EQ(1, replay_looks[2].outcome);                          // the replay won on screen
}

TEST_F(HintTest, HReplaysTheSolutionAtAnyTimeAndEscStopsIt) {
    // With no failure behind it: H during play replays the solution, which wins on screen.
    start_script(dir, "5000 key H\n", 30000);
    PlayerRecord record{};
    EXPECT_EQ(0, run_play_session(&record, 0, SOURCE_LEVEL));
    EXPECT_EQ(1, level_outcome);
    // Esc stops a replay before its cut; on a level whose pack holds no solution, H does nothing.
    start_script(dir, "5000 key H\n5500 key Escape\n", 30000);
    EXPECT_EQ(0, run_play_session(&record, 0, SOURCE_LEVEL));
    EXPECT_EQ(0, level_outcome);
    const Played unsolved = play(RIGHT_ROPE, "4500 key H\n7500 tap 120 40\n", UNSOLVED_LEVEL);
    EXPECT_EQ(-1, unsolved.result);
}

TEST_F(HintTest, ATapStopsTheReplay) {
    for (int i = 0; i < HINT_FAILURES - 1; ++i) play(RIGHT_ROPE);
    const Played stopped = play(RIGHT_ROPE, "7500 tap 120 188\n8000 tap 120 40\n");
    EXPECT_TRUE(stopped.button);
    EXPECT_EQ(0, stopped.result);
    EXPECT_EQ(0, level_outcome);  // stopped before its cut
}

}  // namespace
