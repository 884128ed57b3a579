// The headless backend: script reading, the virtual clock, when script events
// and audio blocks arrive, screenshots and sound files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "paths/paths.h"
#include "platform/headless/headless.h"
#include "png/png.h"
#include "platform/platform.h"

namespace {

constexpr int64_t FRAME_COUNTS = 10000;  // one 60 Hz frame at 600000 counter steps a second

// Folders the tests make, removed when the test program ends.
struct TempDirs {
    // Every folder temp_dir made; the destructor of this global runs after all tests and removes
    // them.
    std::vector<std::string> made;
    ~TempDirs() {
        for (const std::string& d : made) std::system(("rm -rf '" + d + "'").c_str());
    }
} temp_dirs;

// When mkdtemp fails, /tmp itself is returned and not recorded, so it is never removed.
std::string temp_dir() {
    char name[] = "/tmp/tazzle_platform_XXXXXX";
    const char* made = mkdtemp(name);
    if (!made) return std::string("/tmp");
    temp_dirs.made.push_back(made);
    return std::string(made);
}

// Reads the whole file; an unopenable path gives the empty string, which later checks read as "not
// written".
std::string read_file(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this helper only, so the calling test carries on without the file.
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class HeadlessTest : public ::testing::Test {
protected:
    // The headless backend's state outlives a test, so it is reset before and after each one;
    // TearDown also restores the shots folder and the 60 Hz rate that some tests change.
    void SetUp() override { headless_reset(); }
    void TearDown() override {
        headless_reset();
        headless_set_shots_dir("");
        headless_set_frame_rate(60);
    }
};

// Line numbers count comment and blank lines too. Times must be whole non-negative milliseconds:
// 1000000001 is already refused, and a 20-digit time is refused rather than wrapped. Command names
// are case-sensitive, unlike key names (a later test uses return and ESCAPE).
TEST_F(HeadlessTest, ScriptErrorsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 down 1\n", "line 1: \"down\" takes X Y"},
        {"# setup\n\n100 jump 1 2\n", "line 3: unknown command \"jump\""},
        {"abc tap 1 2\n", "line 1: bad time \"abc\" (milliseconds expected)"},
        {"-5 tap 1 2\n", "line 1: bad time \"-5\" (milliseconds expected)"},
        {"1.5 tap 1 2\n", "line 1: bad time \"1.5\" (milliseconds expected)"},
        {"1000000001 close\n", "line 1: bad time \"1000000001\" (milliseconds expected)"},
        {"99999999999999999999 close\n", "line 1: bad time \"99999999999999999999\" (milliseconds expected)"},
        {"10 tap 240 0\n", "line 1: bad X \"240\" (0..239)"},
        {"10 move 0 320\n", "line 1: bad Y \"320\" (0..319)"},
        {"10 up 5 y\n", "line 1: bad Y \"y\" (0..319)"},
        {"1 tap 1 2\n2 shot\n", "line 2: \"shot\" takes a NAME"},
        {"10 shot ../escape\n", "line 1: bad file name \"../escape\" (letters, digits, _ - .)"},
        {"10 wait-file ../x\n", "line 1: bad file name \"../x\" (letters, digits, _ - .)"},
        {"10 close now\n", "line 1: \"close\" takes nothing"},
        {"10 focus-out 1 2\n", "line 1: \"focus-out\" takes nothing"},
        {"0 tap 1 2\n10\n", "line 2: command missing after the time"},
        {"10 TAP 1 2\n", "line 1: unknown command \"TAP\""},
        {"10 key\n", "line 1: \"key\" takes a key NAME"},
        {"10 keydown Return Tab\n", "line 1: \"keydown\" takes a key NAME"},
        {"10 keyup Hyper\n", "line 1: unknown key \"Hyper\""},
        {"10 key Shift+\n", "line 1: unknown key \"Shift+\""},
        {"10 key ab\n", "line 1: unknown key \"ab\""},
        {"10 text\n", "line 1: \"text\" takes a STRING"},
        {"10 text caf\xc3\xa9\n", "line 1: \"text\" takes printable ASCII characters"},
        {"10 pause-request now\n", "line 1: \"pause-request\" takes nothing"},
    };
    for (const Case& c : cases) {
        std::string error;
        // -1 marks a script that parsed badly; with no file involved the message starts at the
        // line number.
        EXPECT_EQ(headless_parse_script(c.text, &error), -1) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// CRLF endings, lines of only spaces and tabs, a trailing # note and a last line without a newline
// are all accepted, and an empty script is valid.
TEST_F(HeadlessTest, ScriptAcceptsCommentsBlanksAndCarriageReturns) {
    std::string error;
    EXPECT_EQ(headless_parse_script("# a comment\r\n\r\n  \t\n0 tap 239 319 # trailing note\r\n5 close", &error), 0)
        << error;
    EXPECT_EQ(headless_parse_script("", &error), 0);
}

// -2 means the file could not be read, and -1 that it was read but failed to parse. In that case
// the error is the path, a colon and the parse message. A NUL byte in the file also gives -1.
TEST_F(HeadlessTest, ScriptFileErrorsNameTheFile) {
    std::string dir = temp_dir();
    std::string error;
    EXPECT_EQ(headless_load_script((dir + "/missing.txt").c_str(), &error), -2);
    EXPECT_EQ(error, "cannot read " + dir + "/missing.txt");
    EXPECT_EQ(headless_load_script(dir.c_str(), &error), -2);  // a folder opens, but reads nothing
    EXPECT_EQ(error, "cannot read " + dir);
    write_file(dir + "/bad.txt", "0 tap 1 2\n0 wiggle\n");
    EXPECT_EQ(headless_load_script((dir + "/bad.txt").c_str(), &error), -1);
    EXPECT_EQ(error, dir + "/bad.txt: line 2: unknown command \"wiggle\"");
    write_file(dir + "/nul.txt", std::string("0 close\n\0", 9));
    EXPECT_EQ(headless_load_script((dir + "/nul.txt").c_str(), &error), -1);
}

// Reads within one frame return the same value, and each drain that finds no message moves the
// counter one frame on. 83 ms is five frames (5000/60 rounded down), one more than the four since
// t0. headless_wait adds 600000 counts without a frame, and at 30 Hz one drain is 20000 counts.
TEST_F(HeadlessTest, ClockMovesOnceAFrameWhateverTheLoopReads) {
    EXPECT_EQ(plat_frequency(), 600000);
    PlatMessage m;
    // A frame that reads the counter three times.
    const int64_t t0 = plat_counter();
    EXPECT_EQ(plat_counter(), t0);
    EXPECT_EQ(plat_counter(), t0);
    EXPECT_EQ(plat_peek_message(&m), 0);
    EXPECT_EQ(plat_counter(), t0 + FRAME_COUNTS);
    EXPECT_EQ(plat_peek_message(&m), 0);
    // Two frames that never read it: the drains move it.
    EXPECT_EQ(plat_peek_message(&m), 0);
    EXPECT_EQ(plat_peek_message(&m), 0);
    EXPECT_EQ(plat_counter(), t0 + 4 * FRAME_COUNTS);
    EXPECT_EQ(headless_time_ms(), 83) << "five frames since the reset";
    headless_wait(1000);
    EXPECT_EQ(plat_counter(), t0 + 4 * FRAME_COUNTS + 600000) << "a stall is not a frame";
    headless_set_frame_rate(30);
    EXPECT_EQ(plat_peek_message(&m), 0);
    EXPECT_EQ(plat_counter(), t0 + 4 * FRAME_COUNTS + 600000 + 2 * FRAME_COUNTS);
}

// One message as run_frames saw it, with the index of the frame it came in; == lets whole vectors
// be compared.
struct Seen {
    int frame, message, x, y;
    bool operator==(const Seen& o) const {
        return frame == o.frame && message == o.message && x == o.x && y == o.y;
    }
};

// Plays a main loop: each frame may read the counter, then takes messages until none is left,
// which ends the frame.
std::vector<Seen> run_frames(bool read_counter, int frames) {
    std::vector<Seen> seen;
    for (int f = 0; f < frames; ++f) {
        if (read_counter) plat_counter();
        PlatMessage m;
        while (plat_peek_message(&m)) seen.push_back({f, m.message, m.x, m.y});
    }
    return seen;
}

TEST_F(HeadlessTest, ScriptEventsArriveInTheFrameTheirTimeComes) {
    const char* script =
        "200 close\n"  // out of order on purpose: events are taken by time
        "0 down 5 6\n50 move 7 8\n50 tap 9 10\n100 focus-out\n100 focus-in\n";
    // A loop that reads the clock sees frame f at (f + 1) / 60 s; one that doesn't, at f / 60 s.
    for (bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "reading the counter" : "never reading the counter");
        headless_reset();
        std::string error;
        ASSERT_EQ(headless_parse_script(script, &error), 0) << error;
        // 50 ms is frame 2's time when the counter is read and frame 3's when it is not, so late
        // shifts every later event by one. A tap gives button-down, then button-up at the same
        // point in the next frame, and equal times keep script order.
        const int late = reads ? 0 : 1;
        std::vector<Seen> want = {
            {0, MSG_LBUTTONDOWN, 5, 6},       {2 + late, MSG_MOUSEMOVE, 7, 8}, {2 + late, MSG_LBUTTONDOWN, 9, 10},
            {3 + late, MSG_LBUTTONUP, 9, 10}, {5 + late, MSG_KILLFOCUS, 0, 0}, {5 + late, MSG_SETFOCUS, 0, 0},
            {11 + late, MSG_DESTROY, 0, 0},
        };
        EXPECT_EQ(run_frames(reads, 20), want);
    }
}

TEST_F(HeadlessTest, KeysTextAndPauseRequestsArriveAsTheirMessages) {
    // A key lifts one frame after it goes down; text comes one character a frame, '#' and spaces included.
    const char* script =
        "0 key Shift+Tab # back\n0 keydown return\n0 keyup ESCAPE\n"
        "50 text a #b\r\n50 key m\n100 pause-request\n100 key Ctrl+Alt+7\n";
    std::string error;
    ASSERT_EQ(headless_parse_script(script, &error), 0) << error;
    // Key names ignore case, letters arrive in upper case (m gives 'M'), and modifiers ride in y.
    // "text a #b" starts in frame 2 and gives a, space, # and b in frames 2 to 5, so a # inside
    // text is no comment and the carriage return is dropped.
    const std::vector<Seen> want = {
        {0, MSG_KEYDOWN, PLAT_KEY_TAB, PLAT_MOD_SHIFT}, {0, MSG_KEYDOWN, PLAT_KEY_RETURN, 0},
        {0, MSG_KEYUP, PLAT_KEY_ESCAPE, 0},             {1, MSG_KEYUP, PLAT_KEY_TAB, PLAT_MOD_SHIFT},
        {2, MSG_CHAR, 'a', 0},                          {2, MSG_KEYDOWN, 'M', 0},
        {3, MSG_CHAR, ' ', 0},                          {3, MSG_KEYUP, 'M', 0},
        {4, MSG_CHAR, '#', 0},                          {5, MSG_CHAR, 'b', 0},
        {5, MSG_PAUSE_REQUEST, 0, 0},                   {5, MSG_KEYDOWN, '7', PLAT_MOD_CTRL | PLAT_MOD_ALT},
        {6, MSG_KEYUP, '7', PLAT_MOD_CTRL | PLAT_MOD_ALT},
    };
    EXPECT_EQ(run_frames(true, 10), want);
}

TEST_F(HeadlessTest, FortyThousandTapsAtOneTimeLiftInTheOrderTheyTouched) {
    constexpr int TAPS = 40000;
    std::string script;
    // 1 ms falls in frame 0; i % 240 and i / 240 keep every point on the screen, with y at most
    // 39999 / 240 = 166.
    for (int i = 0; i < TAPS; ++i) script += "1 tap " + std::to_string(i % 240) + " " + std::to_string(i / 240) + "\n";
    std::string error;
    ASSERT_EQ(headless_parse_script(script.c_str(), &error), 0) << error;
    std::vector<Seen> want;
    // All 40000 button-downs come in frame 0 in script order, then all button-ups in frame 1 in
    // the same order.
    for (int message : {MSG_LBUTTONDOWN, MSG_LBUTTONUP})
        for (int i = 0; i < TAPS; ++i) want.push_back({message == MSG_LBUTTONDOWN ? 0 : 1, message, i % 240, i / 240});
    const std::vector<Seen> seen = run_frames(true, 3);
    ASSERT_EQ(seen.size(), want.size());
    // EXPECT_TRUE reports only true or false, so a failure prints no vectors of 80000 entries.
    EXPECT_TRUE(seen == want);
}

TEST_F(HeadlessTest, UntilClosesTheWindowAndKeepsTrying) {
    headless_set_until(100);
    headless_post_message(MSG_LBUTTONDOWN, 1, 1);
    // With the counter read each frame, 100 ms falls in frame 5; the close comes again 60 frames
    // later, at frame 65.
    std::vector<Seen> want = {{0, MSG_LBUTTONDOWN, 1, 1}, {5, MSG_DESTROY, 0, 0}, {65, MSG_DESTROY, 0, 0}};
    EXPECT_EQ(run_frames(true, 70), want);
}

TEST_F(HeadlessTest, QuitIsQueuedBehindWaitingMessages) {
    headless_post_message(MSG_LBUTTONDOWN, 1, 2);
    // A quit goes after messages already queued; once both are taken the queue is empty.
    plat_post_quit();
    PlatMessage m;
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, MSG_LBUTTONDOWN);
    ASSERT_EQ(plat_peek_message(&m), 1);
    EXPECT_EQ(m.message, MSG_QUIT);
    EXPECT_EQ(plat_peek_message(&m), 0);
}

TEST_F(HeadlessTest, DisplayKeepsEveryPresentAndNothingWhileSuspended) {
    // A draw target exists only between open and close, and not while suspended. Each
    // plat_end_draw counts as one presented frame, and headless_frame holds its pixels.
    EXPECT_EQ(plat_begin_draw(), nullptr) << "no display before it is opened";
    ASSERT_EQ(plat_display_open(), 0);
    const uint64_t black = headless_frame_hash();
    uint16_t* target = plat_begin_draw();
    ASSERT_NE(target, nullptr);
    // uint16_t(i) wraps above 65535, which still leaves index 1234 holding 1234.
    for (int i = 0; i < PLAT_SCREEN_W * PLAT_SCREEN_H; ++i) target[i] = uint16_t(i);
    EXPECT_EQ(plat_end_draw(), 0);
    EXPECT_EQ(headless_frames_presented(), 1);
    EXPECT_EQ(headless_frame()[1234], 1234);
    EXPECT_NE(headless_frame_hash(), black);
    plat_suspend();
    EXPECT_EQ(plat_begin_draw(), nullptr);
    plat_resume();
    EXPECT_NE(plat_begin_draw(), nullptr);
    plat_display_close();
    EXPECT_EQ(plat_begin_draw(), nullptr);
}

// order records the block number of each call, and threads records the thread it ran on.
struct AudioLog {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    int next = 0;
};

void numbered_blocks(int16_t* block, int samples, void* user) {
    AudioLog* log = static_cast<AudioLog*>(user);
    log->order.push_back(log->next);
    log->threads.push_back(std::this_thread::get_id());
    // Sample i of block n is n*100 - i, so any sample in the sound file shows its block and place.
    for (int i = 0; i < samples; ++i) block[i] = int16_t(log->next * 100 - i);
    log->next += 1;
}

TEST_F(HeadlessTest, AudioBlocksArriveInOrderAsVirtualTimeComes) {
    AudioLog log;
    headless_capture_audio(1);
    ASSERT_EQ(plat_audio_open(numbered_blocks, &log), 0);
    EXPECT_TRUE(log.order.empty()) << "never called from inside the open";
    PlatMessage m;
    // Each frame reads the counter and then drains, so after 60 frames virtual time is exactly one
    // second.
    for (int f = 0; f < 60; ++f) {  // one virtual second
        plat_counter();
        while (plat_peek_message(&m)) {
        }
    }
    // Blocks start every 2048 / 22050 s (92.9 ms): 0 .. 10 have started within the second.
    ASSERT_EQ(log.order.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(log.order[i], i);
    for (const auto& id : log.threads) EXPECT_NE(id, std::this_thread::get_id()) << "runs on the audio thread";
    EXPECT_EQ(headless_audio_blocks(), 11);
    // At 1.5 s blocks 0 to 16 have started (16 * 92.9 = 1486 ms, 17 * 92.9 = 1579 ms), 17 in all.
    headless_wait(500);  // a stall still asks for the blocks that fall due
    EXPECT_EQ(log.order.size(), 17u);
    plat_audio_close();
    headless_wait(1000);
    EXPECT_EQ(log.order.size(), 17u) << "nothing after the close";

    std::string dir = temp_dir();
    ASSERT_EQ(headless_write_wav((dir + "/out.wav").c_str()), 0);
    const std::string wav = read_file(dir + "/out.wav");
    // A 44-byte header then 17 blocks of 2048 samples at two bytes each: 44 + 69632 = 69676 bytes.
    ASSERT_EQ(wav.size(), 44u + 17 * 2048 * 2);
    const unsigned char header[44] = {'R', 'I', 'F', 'F', 0x24, 0x10, 0x01, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't',
                                      ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
                                      2, 0, 16, 0, 'd', 'a', 't', 'a', 0x00, 0x10, 0x01, 0x00};
    EXPECT_EQ(0, std::memcmp(wav.data(), header, 44));
    // Block 3, sample 5: 3 * 100 - 5 = 295, little-endian.
    const size_t at = 44 + (3 * 2048 + 5) * 2;
    EXPECT_EQ(uint8_t(wav[at]), 295 & 0xFF);
    EXPECT_EQ(uint8_t(wav[at + 1]), 295 >> 8);
}

TEST_F(HeadlessTest, PngHoldsTheFrameWithFullRangeChannels) {
    std::vector<uint16_t> pixels(size_t(PLAT_SCREEN_W) * PLAT_SCREEN_H);
    // Multiplying by 7919 and keeping 16 bits gives varied colours for the sampled check below.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(i * 7919u);
    pixels[0] = 0xFFFF;
    pixels[1] = 0x0000;
    pixels[2] = 0x8410;  // the middle of every channel
    std::string path = temp_dir() + "/frame.png";
    ASSERT_EQ(png_write_rgb565(pixels.data(), path.c_str()), 0);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0);
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 320u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed rows, so pixel i starts at byte i * 3.
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 255);
    EXPECT_EQ(rgb[3], 0);
    EXPECT_EQ(rgb[6], 0x84);  // red 16 of 31
    EXPECT_EQ(rgb[7], 0x82);  // green 32 of 63
    EXPECT_EQ(rgb[8], 0x84);  // blue 16 of 31
    // Each channel is widened by repeating its top bits below it, so 31 becomes 255 and 0 stays 0;
    // every 997th pixel from the fourth is checked.
    for (size_t i = 3; i < pixels.size(); i += 997) {
        const int p = pixels[i], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        EXPECT_EQ(rgb[i * 3 + 0], (r << 3) | (r >> 2));
        EXPECT_EQ(rgb[i * 3 + 1], (g << 2) | (g >> 4));
        EXPECT_EQ(rgb[i * 3 + 2], (b << 3) | (b >> 2));
    }
}

TEST_F(HeadlessTest, ShotWritesTheLastPresentedFrame) {
    std::string dir = temp_dir();
    // Shots go to this folder; a script names only the file, to which .png is added.
    headless_set_shots_dir(dir);
    std::string error;
    ASSERT_EQ(headless_parse_script("20 shot first\n20 shot second\n", &error), 0) << error;
    plat_display_open();
    PlatMessage m;
    // Frame 0 is drawn red (0xF800), frames 1 and 2 green (0x07E0). The green result shows the
    // shot follows frame 1's draw.
    for (int f = 0; f < 3; ++f) {
        plat_counter();
        uint16_t* target = plat_begin_draw();
        for (int i = 0; i < PLAT_SCREEN_W * PLAT_SCREEN_H; ++i) target[i] = uint16_t(f == 0 ? 0xF800 : 0x07E0);
        plat_end_draw();
        while (plat_peek_message(&m)) {
        }
    }
    // 20 ms falls in frame 1 (its time is 33 ms): the green frame.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (dir + "/first.png").c_str()), 0);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 255);
    // Both shots fall due at the same moment, so the two files hold the same bytes.
    EXPECT_EQ(read_file(dir + "/first.png"), read_file(dir + "/second.png"));
    EXPECT_EQ(headless_errors(), 0);

    // The clock is already past 0 ms, so the next drain takes the shot at once. The missing folder
    // makes it fail, and the failure is counted in headless_errors rather than returned.
    headless_set_shots_dir(dir + "/no/such/folder");
    ASSERT_EQ(headless_parse_script("0 shot lost\n", &error), 0);
    plat_peek_message(&m);
    EXPECT_EQ(headless_errors(), 1);
}

// ---- the program itself ----

std::string program() { return std::string(TAZZLE_BINARY_DIR) + "/tazzle-headless"; }

// Runs the headless program through the shell with stderr caught in a file; stdout is not
// redirected, and a signal gives -1.
int run(const std::string& args, std::string* err) {
    std::string errfile = temp_dir() + "/stderr.txt";
    const int status = std::system((program() + " " + args + " 2>" + errfile).c_str());
    if (err) *err = read_file(errfile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessProgram, WithoutAPackItEndsAtOnceAndWritesNoSettings) {
    if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "tazzle-headless not built";
    std::string dir = temp_dir();
    std::string err;
    // --dir names the pack's folder, so a TAZZLE_DATA_DIR of the environment is not looked at.
    const std::string program_in_env = "TAZZLE_DATA_DIR=/elsewhere " + program();
    std::string errfile = dir + "/stderr.txt";
    const int status = std::system((program_in_env + " --dir " + dir + " 2>" + errfile).c_str());
    err = read_file(errfile);
    // Exit code 1, a message listing the two places tried under --dir, and no config.dat left
    // behind.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(err, "tazzle: no tazzle2.pak; looked in " + dir + "/tazzle2.pak, " + dir +
                       "/" + installed_data_rel() + "/tazzle2.pak\n");
    EXPECT_NE(access((dir + "/config.dat").c_str(), F_OK), 0);
}

TEST(HeadlessProgram, RefusesBadArgumentsAndScripts) {
    if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "tazzle-headless not built";
    std::string dir = temp_dir();
    write_file(dir + "/s.txt", "0 tap 1 2\n# fine\n30 tap 300 2\n");
    std::string err;
    EXPECT_EQ(run("--dir " + dir + " --script " + dir + "/s.txt", &err), 2);
    EXPECT_EQ(err, "tazzle-headless: " + dir + "/s.txt: line 3: bad X \"300\" (0..239)\n");
    EXPECT_EQ(run("--dir " + dir + " --script " + dir, &err), 1);  // a folder is no empty script
    EXPECT_EQ(err, "tazzle-headless: cannot read " + dir + "\n");
    // Unknown options, and an --until with no number or a non-number, all exit 2.
    EXPECT_EQ(run("--frobnicate", &err), 2);
    EXPECT_EQ(run("--until", &err), 2);
    EXPECT_EQ(run("--until soon", &err), 2);
}

TEST(HeadlessProgram, TwoRunsOfTheGameGiveTheSameFramesAndSound) {
    const std::string pack = std::string(TAZZLE_BINARY_DIR) + "/tazzle2.pak";
    if (access(program().c_str(), X_OK) != 0 || access(pack.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "tazzle-headless or the pack not built";
    }
    // outputs[i][0] is screenshot b and outputs[i][1] the sound of run i; the two runs must match
    // byte for byte.
    std::string outputs[2][2];
    for (int i = 0; i < 2; ++i) {
        std::string dir = temp_dir();
        // Each run gets a fresh folder holding only a link to the built pack, so files one run
        // writes cannot reach the other.
        ASSERT_EQ(symlink(pack.c_str(), (dir + "/tazzle2.pak").c_str()), 0);
        write_file(dir + "/s.txt", "500 shot a\n1500 tap 120 160\n2500 shot b\n");
        std::string err;
        EXPECT_EQ(run("--dir " + dir + " --script " + dir + "/s.txt --shots " + dir + " --wav " + dir +
                          "/o.wav --until 3",
                      &err),
                  0)
            << err;
        outputs[i][0] = read_file(dir + "/b.png");
        outputs[i][1] = read_file(dir + "/o.wav");
        if (outputs[i][0].empty()) GTEST_SKIP() << "the game ended before 2.5 s (the pack lacks a screen): " << err;
        EXPECT_GT(outputs[i][1].size(), 44u);
    }
    EXPECT_EQ(outputs[0][0], outputs[1][0]);
    EXPECT_EQ(outputs[0][1], outputs[1][1]);
}

}  // namespace
