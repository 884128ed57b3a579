// The game's first level, as shipped, played with the keyboard alone: a new player typed,
// then Tab and Space at the step its recorded solution cuts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "levelsrc/level_format.h"

namespace {

// Script time of a frame: frames are 1/60 s apart, script times whole milliseconds.
long frame_ms(long frame) { return frame * 50 / 3; }

constexpr long INTRO_FRAMES = 242;  // from the frame that takes BEGIN to play frame 0

TEST(KeyboardPlay, FirstLevelWonWithTabAndSpaceAtItsRecordedStep) {
    const std::string pack = std::string(TAZZLE_BINARY_DIR) + "/tazzle2.pak";
    const std::string game = std::string(TAZZLE_BINARY_DIR) + "/tazzle-headless";
    if (access(pack.c_str(), R_OK) != 0 || access(game.c_str(), X_OK) != 0) GTEST_SKIP() << "pack or game not built";
    std::ifstream source(std::string(TAZZLE_SOURCE_DIR) + "/assets/levels/level01.txt");
    std::stringstream text;
    text << source.rdbuf();
    Level level;
    std::string error;
    ASSERT_EQ(0, level_parse(text.str(), "level01.txt", &level, &error)) << error;
    ASSERT_EQ(1u, level.cuts.size()) << "one rope, one cut: Tab reaches it at once";

    char dir[] = "/tmp/tazzle_keys_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    ASSERT_EQ(0, symlink(pack.c_str(), (std::string(dir) + "/tazzle2.pak").c_str()));
    const long begin = 5200 * 3 / 50, play = begin + INTRO_FRAMES, step = level.cuts[0].step;
    std::ostringstream script;
    script << "2300 key Return\n3000 key Return\n3300 key Return\n3500 text Kay\n4000 key Return\n"
           << "4500 key Return\n" << frame_ms(begin) << " key Return\n"
           << frame_ms(play + step) << " key Tab\n" << frame_ms(play + step + 1) << " key Space\n"
           << frame_ms(play + step + 400) << " key Space\n" << frame_ms(play + step + 500) << " close\n";
    std::ofstream(std::string(dir) + "/s.txt") << script.str();
    const std::string cmd = game + " --dir " + dir + " --script " + dir + "/s.txt --until 60 >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream save(std::string(dir) + "/save.000", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(save)), std::istreambuf_iterator<char>());
    std::system((std::string("rm -rf ") + dir).c_str());
    ASSERT_EQ(1064u, bytes.size());
    EXPECT_EQ(std::string("Kay"), std::string(bytes.c_str() + 4));
    EXPECT_EQ(2, bytes[36]) << "the level was won";
}

}  // namespace
