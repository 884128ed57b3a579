// The desktop window's settings file: what it reads from lines of its own and of others,
// and a save that makes its folders and reads back the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/desktop.h"

namespace {

std::string temp_folder() {
    char name[] = "/tmp/tazzle_window_XXXXXX";
    return mkdtemp(name) ? std::string(name) : std::string("/tmp");
}

TEST(WindowStateFile, ReadsItsOwnLinesAndSkipsTheRest) {
    struct Case {
        const char* what;
        const char* text;
        WindowState want;
    };
    const WindowState before = {2, 0, 0, 0, 0};
    const Case cases[] = {
        {"all three", "scale 3\nfullscreen 1\nposition -40 25\n", {3, 1, 1, -40, 25}},
        {"junk and foreign lines are skipped", "# note\nscale three\nwidth 9\nposition 1\n", before},
        {"out of range is skipped", "scale 0\nscale 65\nfullscreen 2\nposition 100001 0\n", before},
        {"trailing words spoil a line", "scale 3 4\nfullscreen 1 x\n", before},
        {"no newline at the end", "scale 5", {5, 0, 0, 0, 0}},
    };
    const std::string dir = temp_folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/window.cfg";
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fputs(c.text, f);
        std::fclose(f);
        WindowState got = before;
        EXPECT_EQ(0, window_state_load(path, &got));
        EXPECT_EQ(got.scale, c.want.scale);
        EXPECT_EQ(got.fullscreen, c.want.fullscreen);
        EXPECT_EQ(got.has_position, c.want.has_position);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
    }
    WindowState untouched = before;
    EXPECT_EQ(-1, window_state_load(dir + "/missing.cfg", &untouched));
    EXPECT_EQ(2, untouched.scale);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(WindowStateFile, SavesIntoFoldersItMakesAndReadsBackTheSame) {
    const std::string dir = temp_folder();
    const std::string path = dir + "/config/tazzle/window.cfg";
    const WindowState saved = {4, 1, 1, 300, -12};
    ASSERT_EQ(0, window_state_save(path, saved));
    WindowState got = {0, 0, 0, 0, 0};
    ASSERT_EQ(0, window_state_load(path, &got));
    EXPECT_EQ(4, got.scale);
    EXPECT_EQ(1, got.fullscreen);
    EXPECT_EQ(1, got.has_position);
    EXPECT_EQ(300, got.x);
    EXPECT_EQ(-12, got.y);
    EXPECT_EQ(-1, window_state_save("", saved));
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(dir + "/tazzle/window.cfg", window_state_path());
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(dir + "/.config/tazzle/window.cfg", window_state_path());
    unsetenv("XDG_CONFIG_HOME");
    if (home) setenv("HOME", old_home.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
