// The desktop window's settings file: what it reads from lines of its own and of others,
// and a save that makes its folders and reads back the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/desktop.h"

namespace {

// mkdtemp overwrites the six X's in place, so the template must be a writable array; when it
// fails, the tests fall back to /tmp itself.
std::string temp_folder() {
    char name[] = "/tmp/tazzle_window_XXXXXX";
    return mkdtemp(name) ? std::string(name) : std::string("/tmp");
}

// Compares every field the settings file can carry, so a failure names whichever one the loader
// set or left wrongly.
void expect_same(const WindowState& want, const WindowState& got) {
    EXPECT_EQ(want.scale, got.scale);
    EXPECT_EQ(want.fullscreen, got.fullscreen);
    EXPECT_EQ(want.has_position, got.has_position);
    EXPECT_EQ(want.x, got.x);
    EXPECT_EQ(want.y, got.y);
    EXPECT_EQ(want.integer, got.integer);
    EXPECT_EQ(want.has_borders, got.has_borders);
    EXPECT_EQ(want.border_left, got.border_left);
    EXPECT_EQ(want.border_top, got.border_top);
    EXPECT_EQ(want.border_right, got.border_right);
    EXPECT_EQ(want.border_bottom, got.border_bottom);
}

// Every other field starts at zero, borders included: has_borders and the four border sizes stay 0
// unless a caller sets them.
WindowState state(int scale, int fullscreen, int has_position, int x, int y, int integer = 0) {
    WindowState s = {};
    s.scale = scale;
    s.fullscreen = fullscreen;
    s.has_position = has_position;
    s.x = x;
    s.y = y;
    s.integer = integer;
    return s;
}

TEST(WindowStateFile, ReadsItsOwnLinesAndSkipsTheRest) {
    struct Case {
        const char* what;
        const char* text;
        WindowState want;
    };
    // The state each case loads over; a skipped line must leave its field at these values, so a
    // file with no usable line expects exactly this.
    const WindowState before = state(2, 0, 0, 0, 0);
    WindowState framed = state(3, 1, 1, -40, 25, 1);
    framed.has_borders = 1;
    framed.border_left = 1;
    framed.border_top = 22;
    framed.border_right = 1;
    framed.border_bottom = 4;
    // Three thousand spaces on one line, then a valid line: the loader has to get past the
    // overlong line without losing the next one, so scale 4 is read.
    const std::string long_line = std::string(3000, ' ') + "\nscale 4\n";
    const Case cases[] = {
        {"all of them", "scale 3\nfullscreen 1\ninteger 1\nposition -40 25\nborders 1 22 1 4\n", framed},
        {"junk and foreign lines are skipped", "# note\nscale three\nwidth 9\nposition 1\nborders 1 2\n", before},
        {"out of range is skipped", "scale 0\nscale 65\nfullscreen 2\ninteger -1\nposition 100001 0\nborders 0 -1 0 0\n",
         before},
        {"trailing words spoil a line", "scale 3 4\nfullscreen 1 x\ninteger 1 1\n", before},
        {"no newline at the end", "scale 5", state(5, 0, 0, 0, 0)},
        {"a line longer than any of ours", long_line.c_str(), state(4, 0, 0, 0, 0)},
    };
    const std::string dir = temp_folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/window.cfg";
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fputs(c.text, f);
        std::fclose(f);
        // Each load starts from the same state, so a field the text never mentions is expected
        // unchanged rather than zeroed.
        WindowState got = before;
        // The load returns 0 once the file is read, even when every line in it was skipped.
        EXPECT_EQ(0, window_state_load(path, &got));
        expect_same(c.want, got);
    }
    WindowState untouched = before;
    // A missing file returns -1 and leaves the state alone: scale stays 2.
    EXPECT_EQ(-1, window_state_load(dir + "/missing.cfg", &untouched));
    EXPECT_EQ(2, untouched.scale);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(WindowStateFile, OnlyARegularFileOfSettingsSizeIsRead) {
    // A FIFO would block an open for reading, and /dev/zero never ends: both are refused at once.
    const std::string dir = temp_folder();
    // Three names that are not regular files: a FIFO, a symlink to /dev/zero and a folder, each
    // expected to give -1 with nothing changed.
    ASSERT_EQ(0, mkfifo((dir + "/fifo.cfg").c_str(), 0600));
    ASSERT_EQ(0, symlink("/dev/zero", (dir + "/zero.cfg").c_str()));
    ASSERT_EQ(0, mkdir((dir + "/folder.cfg").c_str(), 0700));
    {
        // The first line is a valid scale 4, but the file runs past 5000 bytes; the load still
        // returns -1 and scale stays 2, so nothing from it is applied.
        std::string big = "scale 4\n" + std::string(5000, '#') + "\n";
        FILE* f = std::fopen((dir + "/big.cfg").c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fputs(big.c_str(), f);
        std::fclose(f);
    }
    for (const char* name : {"fifo.cfg", "zero.cfg", "folder.cfg", "big.cfg"}) {
        SCOPED_TRACE(name);
        WindowState got = state(2, 0, 0, 0, 0);
        EXPECT_EQ(-1, window_state_load(dir + "/" + name, &got));
        expect_same(state(2, 0, 0, 0, 0), got);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(WindowStateFile, SavesIntoFoldersItMakesAndReadsBackTheSame) {
    const std::string dir = temp_folder();
    // Neither config nor tazzle exists under the fresh folder, so the save has to create both
    // before writing.
    const std::string path = dir + "/config/tazzle/window.cfg";
    WindowState saved = state(4, 1, 1, 300, -12, 1);
    saved.has_borders = 1;
    saved.border_top = 20;
    ASSERT_EQ(0, window_state_save(path, saved));
    WindowState got = {};
    ASSERT_EQ(0, window_state_load(path, &got));
    expect_same(saved, got);
    // Saving again leaves no temporary file behind.
    ASSERT_EQ(0, window_state_save(path, saved));
    // ls must print exactly window.cfg, so a second save leaves nothing else beside it.
    EXPECT_EQ(0, std::system(("test \"$(ls '" + dir + "/config/tazzle')\" = window.cfg").c_str()));
    // An empty path is refused with -1.
    EXPECT_EQ(-1, window_state_save("", saved));
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    // An absolute XDG_CONFIG_HOME is used directly as the folder above tazzle.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(dir + "/tazzle/window.cfg", window_state_path());
    // A relative XDG_CONFIG_HOME is passed over, and the path falls back to HOME followed by
    // .config.
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(dir + "/.config/tazzle/window.cfg", window_state_path());
    unsetenv("XDG_CONFIG_HOME");
    // Puts HOME back so later tests see the value they started with.
    if (home) setenv("HOME", old_home.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
