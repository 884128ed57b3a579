// Frame services driven through the headless backend: real frame loops on the
// virtual clock (60 frames a second, 166 ticks a frame).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/frame.h"

namespace {

constexpr int FRAME_TICKS_60HZ = 166;  // 1/60 s in ticks, truncated

// Each test starts with the display open and focused, the stylus up, an empty input queue and a
// fresh tick reading. Because headless_reset runs both before and after, no test sees another's
// posted messages, script or clock.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        plat_display_open();
        display_active = 1;
        stylus_down = 0;
        input_clear();
        frame_ticks();  // start timing, as every loop does
    }
    void TearDown() override { headless_reset(); }

    // Writes one value into every pixel of the frame buffer, so any pixel then shows the fade
    // result for that single input.
    static void fill(uint16_t value) {
        for (auto& p : frame_buffer) p = value;
    }

    // Pops the input queue until it is empty and returns the events oldest first, leaving the
    // queue empty for the next check.
    static std::vector<InputEvent> drain() {
        std::vector<InputEvent> out;
        InputEvent e;
        while (input_pop(&e.kind, &e.x, &e.y)) out.push_back(e);
        return out;
    }

    static void script(const char* text) {
        std::string error;
        ASSERT_EQ(headless_parse_script(text, &error), 0) << error;
    }
};

// Worked cases follow the per-channel formula of the next test. At level 128, 0xF800 has red 31,
// and (31 * 128) >> 8 = 15, giving 0x7800. At level 64, green 63 gives 15, which is 0x01E0. At
// level 192, blue 31 gives 5952 >> 8 = 23, which is 0x0017. At level 1, every channel truncates to
// 0.
TEST_F(FrameTest, FadeIsExactPerChannel) {
    struct Case {
        int level;
        uint16_t in, out;
    } cases[] = {
        {256, 0xFFFF, 0xFFFF}, {256, 0x1234, 0x1234}, {0, 0xFFFF, 0x0000},   {128, 0xFFFF, 0x7BEF},
        {128, 0xF800, 0x7800}, {64, 0x07E0, 0x01E0},  {192, 0x001F, 0x0017}, {1, 0xFFFF, 0x0000},
    };
    for (const Case& c : cases) {
        fill(c.in);
        // frame_fade returns the level it was given.
        EXPECT_EQ(frame_fade(c.level), c.level);
        EXPECT_EQ(frame_buffer[0], c.out) << "level " << c.level << " pixel " << c.in;
        EXPECT_EQ(frame_buffer[SCREEN_PIXELS - 1], c.out);
    }
}

// Each 5-6-5 channel is scaled on its own and truncated, so no channel's bits carry into its
// neighbour. The check runs over all 257 levels from 0 to 256 inclusive.
TEST_F(FrameTest, FadeMatchesTheFormulaForEveryPixelAndLevel) {
    for (int level = 0; level <= 256; ++level) {
        for (int i = 0; i < SCREEN_PIXELS; ++i) frame_buffer[i] = uint16_t(i);  // every value 0..65535
        frame_fade(level);
        for (int p = 0; p < 65536; ++p) {
            const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            const int want = (((r * level) >> 8) << 11) + (((g * level) >> 8) << 5) + ((b * level) >> 8);
            if (frame_buffer[p] != want) {
                FAIL() << "level " << level << " pixel " << p << ": " << frame_buffer[p] << " != " << want;
            }
        }
    }
}

TEST_F(FrameTest, FadeAtFullLevelLeavesEveryPixelUnchanged) {
    // Fills the buffer with scattered values, so that a full-level fade which altered any bit
    // pattern would show up.
    for (int i = 0; i < SCREEN_PIXELS; ++i) frame_buffer[i] = uint16_t(i * 2654435761u >> 16);
    std::vector<uint16_t> before(frame_buffer, frame_buffer + SCREEN_PIXELS);
    frame_fade(256);
    EXPECT_EQ(0, std::memcmp(before.data(), frame_buffer, sizeof frame_buffer));
}

// Nine pushes into a queue that keeps eight. The oldest event, x = 1, is lost, and x runs from 2
// to 9 in push order.
TEST_F(FrameTest, QueueKeepsTheNewestEightInOrder) {
    for (int i = 1; i <= 9; ++i) input_push(INPUT_DOWN, i, 100 + i);
    std::vector<InputEvent> got = drain();
    ASSERT_EQ(got.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i].x, i + 2) << "the first pushed is dropped, the rest come oldest first";
        EXPECT_EQ(got[i].y, 102 + i);
    }
}

// A pop from an empty queue returns 0 and writes none of its three outputs. scripted_run depends
// on this to keep the last coordinates.
TEST_F(FrameTest, PopOnEmptyQueueLeavesOutputs) {
    input_push(INPUT_UP, 1, 2);
    input_clear();
    int kind = -5, x = -6, y = -7;
    EXPECT_EQ(input_pop(&kind, &x, &y), 0);
    EXPECT_EQ(kind, -5);
    EXPECT_EQ(x, -6);
    EXPECT_EQ(y, -7);
}

// Each row sets the stylus and focus globals and sends one message. It then checks what was
// queued, both globals afterwards, whether a quit is waiting, and pause_requested.
TEST_F(FrameTest, WindowProcTable) {
    struct Case {
        const char* what;
        int stylus_before, focus_before;
        int message, x, y;
        std::vector<InputEvent> queued;
        int stylus_after, focus_after;
        bool quit_posted;
    } cases[] = {
        {"down while up", 0, 1, MSG_LBUTTONDOWN, 10, 20, {{INPUT_DOWN, 10, 20}}, 1, 1, false},
        {"down while down is a move", 1, 1, MSG_LBUTTONDOWN, 11, 21, {{INPUT_MOVE, 11, 21}}, 1, 1, false},
        {"up", 1, 1, MSG_LBUTTONUP, 12, 22, {{INPUT_UP, 12, 22}}, 0, 1, false},
        {"up while up still queues", 0, 1, MSG_LBUTTONUP, 13, 23, {{INPUT_UP, 13, 23}}, 0, 1, false},
        {"move while down", 1, 1, MSG_MOUSEMOVE, 14, 24, {{INPUT_MOVE, 14, 24}}, 1, 1, false},
        {"move while up queues nothing", 0, 1, MSG_MOUSEMOVE, 15, 25, {}, 0, 1, false},
        {"focus lost", 0, 1, MSG_KILLFOCUS, 0, 0, {}, 0, 0, false},
        {"focus gained", 1, 0, MSG_SETFOCUS, 0, 0, {}, 1, 1, false},
        {"destroy posts quit", 0, 1, MSG_DESTROY, 0, 0, {}, 0, 1, true},
        {"quit itself does nothing", 0, 1, MSG_QUIT, 0, 0, {}, 0, 1, false},
        {"key down queues the key and its modifiers", 1, 1, MSG_KEYDOWN, PLAT_KEY_TAB, PLAT_MOD_SHIFT,
         {{INPUT_KEY, PLAT_KEY_TAB, PLAT_MOD_SHIFT}}, 1, 1, false},
        {"key up queues nothing", 0, 1, MSG_KEYUP, PLAT_KEY_TAB, 0, {}, 0, 1, false},
        {"a typed character", 0, 1, MSG_CHAR, '~', 0, {{INPUT_CHAR, '~', 0}}, 0, 1, false},
        {"a character the name field cannot hold", 0, 1, MSG_CHAR, 0xE9, 0, {}, 0, 1, false},
        {"a control character", 0, 1, MSG_CHAR, '\n', 0, {}, 0, 1, false},
        {"a pause request queues nothing", 0, 1, MSG_PAUSE_REQUEST, 0, 0, {}, 0, 1, false},
        {"other messages do nothing", 1, 1, 0x999, 3, 4, {}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless_reset();
        input_clear();
        stylus_down = c.stylus_before;
        display_active = c.focus_before;
        // window_proc returns 0 for every message in the table, including the unknown 0x999.
        EXPECT_EQ(window_proc(c.message, c.x, c.y), 0);
        std::vector<InputEvent> got = drain();
        ASSERT_EQ(got.size(), c.queued.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.queued[i].kind);
            EXPECT_EQ(got[i].x, c.queued[i].x);
            EXPECT_EQ(got[i].y, c.queued[i].y);
        }
        EXPECT_EQ(stylus_down, c.stylus_after);
        EXPECT_EQ(display_active, c.focus_after);
        PlatMessage m{};
        // A quit counts as posted only if it is the first message waiting after the call.
        const bool quit = plat_peek_message(&m) == 1 && m.message == MSG_QUIT;
        EXPECT_EQ(quit, c.quit_posted);
        EXPECT_EQ(pause_requested, c.message == MSG_PAUSE_REQUEST ? 1 : 0);
        pause_requested = 0;
    }
}

// Queue order here is down, destroy, up, and then the quit that destroy adds. pump_messages
// dispatches all of them, so both stylus events are queued, and returns -1 because a quit passed
// through. The second call finds nothing and returns 0.
TEST_F(FrameTest, PumpReportsQuitAndStillDispatchesWhatFollows) {
    headless_post_message(MSG_LBUTTONDOWN, 1, 2);
    headless_post_message(MSG_DESTROY, 0, 0);  // posts the quit behind what is waiting
    headless_post_message(MSG_LBUTTONUP, 3, 4);
    EXPECT_EQ(pump_messages(), -1);
    std::vector<InputEvent> got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, INPUT_DOWN);
    EXPECT_EQ(got[1].kind, INPUT_UP);
    EXPECT_EQ(pump_messages(), 0);
}

// Each present and pump moves the virtual clock on by one sixtieth of a second. frame_ticks then
// reports 166 truncated ticks per frame, and a long gap is capped at TICKS_PER_SECOND.
TEST_F(FrameTest, TicksAreSteadyAndClampedToOneSecond) {
    std::vector<int> seen;
    for (int frame = 0; frame < 5; ++frame) {
        seen.push_back(frame_ticks());
        frame_present();
        pump_messages();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, FRAME_TICKS_60HZ, FRAME_TICKS_60HZ, FRAME_TICKS_60HZ, FRAME_TICKS_60HZ}))
        << "the first read shares the frame of the loop's starting read";
    headless_wait(3000);
    EXPECT_EQ(frame_ticks(), TICKS_PER_SECOND);  // a three-second stall counts as one second
    // No time passes between the two reads, so the second returns 0.
    EXPECT_EQ(frame_ticks(), 0);
}

// The child process has never read the timer, so its first gap is measured from 0 and capped at
// one second.
TEST(FrameTimer, FirstTicksReadInTheProcessIsOneSecond) {
    // A fresh process, where the timer's previous reading is still 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(frame_ticks() == TICKS_PER_SECOND ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// 2700 waits of 1e9 ms come to about 2.7e9 seconds.
TEST(FrameTimer, StallTooLongForTheTickArithmeticIsOneSecond) {
    // 1.6e15 counts at 600000 a second: times 10000 it no longer fits in 64 bits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            frame_ticks();
            for (int i = 0; i < 2700; ++i) headless_wait(1000000000);
            std::exit(frame_ticks() == TICKS_PER_SECOND ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The 0x1111 fill is changed only in pixel 0, which carries the frame number, so the final shown
// pixel reveals which frame was presented last.
TEST_F(FrameTest, PresentIsSkippedWhileFocusIsOut) {
    script("0 focus-out\n100 focus-in\n");
    std::vector<int> results, presented, ticks;
    fill(0x1111);
    for (int frame = 0; frame < 10; ++frame) {
        ticks.push_back(frame_ticks());
        frame_buffer[0] = uint16_t(frame);
        results.push_back(frame_present());
        presented.push_back(headless_frames_presented());
        pump_messages();
    }
    // The loop's frame f pumps at (f + 1) / 60 s: frame 0 presents, then the focus
    // leaves; it comes back in frame 5's pump (100 ms) and frame 6 presents again.
    EXPECT_EQ(presented, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 3, 4, 5}));
    // Frame 9 was the last one presented.
    EXPECT_EQ(headless_frame()[0], 9);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], FRAME_TICKS_60HZ) << "the clock runs on, frame " << i;
    EXPECT_EQ(display_active, 1);
}

// A zero-length fade presents no frame but still empties the input queue.
TEST_F(FrameTest, FadeOutOfZeroShowsNothingAndClearsTheQueue) {
    input_push(INPUT_DOWN, 1, 1);
    EXPECT_EQ(frame_fade_out(0), 0);
    EXPECT_EQ(headless_frames_presented(), 0);
    int k, x, y;
    EXPECT_EQ(input_pop(&k, &x, &y), 0);
}

TEST_F(FrameTest, FadeOutRunsItsFramesToTheEnd) {
    fill(0xFFFF);
    input_push(INPUT_DOWN, 1, 1);
    EXPECT_EQ(frame_fade_out(1000), 0);
    // elapsed at each present: 0, 0, 166, 332, 498, 664, 830, 996; the last level is 2.
    EXPECT_EQ(headless_frames_presented(), 8);
    // Both the shown frame and the working buffer end fully black.
    EXPECT_EQ(headless_frame()[0], 0x0000);
    EXPECT_EQ(frame_buffer[0], 0x0000);
    int k, x, y;
    EXPECT_EQ(input_pop(&k, &x, &y), 0);
}

// The close at 100 ms ends the fade early with -1. Unlike a completed fade, this leaves the down
// event from 50 ms in the queue.
TEST_F(FrameTest, QuitInterruptsFadeOutAndKeepsTheQueue) {
    script("50 down 7 8\n100 close\n");
    fill(0xFFFF);
    EXPECT_EQ(frame_fade_out(10000), -1);
    const uint16_t shown = headless_frame()[0];
    EXPECT_NE(shown, 0xFFFF);
    EXPECT_NE(shown, 0x0000) << "a tenth of a second into a second's fade is only slightly dark";
    int k = 0, x = 0, y = 0;
    ASSERT_EQ(input_pop(&k, &x, &y), 1);
    EXPECT_EQ(k, INPUT_DOWN);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

// A loop in the screens' pattern whose picture depends on time, input and focus.
struct RunResult {
    std::vector<uint64_t> hashes;
    uint64_t audio;
    int64_t blocks;
};

// A deterministic audio source whose state lives in the caller's int. Each sample advances the
// phase. For non-negative phases the values lie in -2000..2000; phase 0 gives -2000 and phase 1
// gives 37 - 2000 = -1963.
void tone(int16_t* block, int samples, void* user) {
    int* phase = static_cast<int*>(user);
    for (int i = 0; i < samples; ++i) block[i] = int16_t((*phase)++ * 37 % 4001 - 2000);
}

// Resets the backend first, so repeated calls start from the same virtual time and script. The
// picture mixes in elapsed ticks and the last popped coordinates, so both timing and input reach
// the hash.
RunResult scripted_run() {
    headless_reset();
    plat_display_open();
    display_active = 1;
    stylus_down = 0;
    int phase = 0;
    plat_audio_open(tone, &phase);
    std::string error;
    EXPECT_EQ(headless_parse_script("# a short session\n"
                                    "100 tap 30 40\n250 down 100 100\n300 move 120 130\n350 up 120 130\n"
                                    "400 focus-out\n600 focus-in\n900 close\n",
                                    &error),
              0)
        << error;
    RunResult r;
    input_clear();
    frame_ticks();
    int elapsed = 0, x = 0, y = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        elapsed += frame_ticks();
        for (int i = 0; i < SCREEN_PIXELS; ++i) frame_buffer[i] = uint16_t(i * 31 + elapsed + x * 7 + y);
        frame_present();
        const bool quit = pump_messages() < 0;
        int kind;
        // Empties the queue, and x and y keep the last event's coordinates because an empty pop
        // leaves them untouched.
        while (input_pop(&kind, &x, &y)) {
        }
        r.hashes.push_back(headless_frame_hash());
        // The frame whose pump saw the quit is still hashed before the loop stops.
        if (quit) break;
    }
    plat_audio_close();
    r.audio = headless_audio_hash();
    r.blocks = headless_audio_blocks();
    return r;
}

// Frame f pumps at (f + 1) / 60 s, so the 900 ms close lands in frame 53's pump and produces 54
// hashes.
TEST_F(FrameTest, TwoRunsOfOneScriptAreIdentical) {
    RunResult a = scripted_run();
    RunResult b = scripted_run();
    EXPECT_EQ(a.hashes.size(), 54u) << "the close at 900 ms reaches the 54th frame's pump";
    EXPECT_EQ(a.hashes, b.hashes);
    EXPECT_EQ(a.audio, b.audio);
    EXPECT_EQ(a.blocks, b.blocks);
    EXPECT_GE(a.blocks, 9);
}

// A directory of more than 600 characters must come back whole, joined directly to the file name.
TEST_F(FrameTest, ExeDirPathTakesAnyLength) {
    std::string long_dir = "/tmp/" + std::string(600, 'd') + "/";
    headless_set_dir(long_dir);
    EXPECT_EQ(exe_dir_path("config.dat"), long_dir + "config.dat");
    headless_set_dir("/opt/game");
    EXPECT_EQ(exe_dir_path("tazzle2.pak"), "/opt/game/tazzle2.pak");
    // Clears the directory so later tests do not inherit it.
    headless_set_dir("");
}

}  // namespace
