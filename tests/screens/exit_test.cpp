// How the game ends when its pack cannot be used, and what it says when the player's
// folder takes no files: one line each, and an exit status that tells the failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// The offset of every chunk of a pack, in file order.
std::vector<size_t> chunk_offsets(const std::vector<uint8_t>& pack) {
    std::vector<size_t> offsets;
    size_t pos = 0;
    while (pos + 9 <= pack.size()) {
        offsets.push_back(pos);
        uint32_t size = 0;
        std::memcpy(&size, &pack[pos + 4], 4);
        const size_t n = pack[pos + 8];
        const size_t start = pos + 9 + n + (4 - (n + 1) % 4) % 4;
        pos = start + size + (4 - size % 4) % 4;
    }
    return offsets;
}

TEST(GameExits, APackThatCannotBeUsedEndsTheGameWithOneLineAndStatusOne) {
    const std::string packed = fresh_run_dir("exit_source");
    ASSERT_EQ(0, write_fixture_pack(packed));
    const std::vector<uint8_t> pack = read_file(packed + "/tazzle2.pak");
    ASSERT_FALSE(pack.empty());
    const std::string last_at = std::to_string(chunk_offsets(pack).back());
    struct Case {
        const char* what;
        void (*make)(const std::string& dir, const std::vector<uint8_t>& pack);
        std::string says;  // what follows "tazzle: DIR/tazzle2.pak "
    };
    const Case cases[] = {
        {"empty", [](const std::string& dir, const std::vector<uint8_t>&) { write_file(dir + "/tazzle2.pak", {}); },
         "is not a game pack: no resource in it can be read"},
        {"cut inside a chunk",
         [](const std::string& dir, const std::vector<uint8_t>& pack) {
             const size_t last = chunk_offsets(pack).back();
             write_file(dir + "/tazzle2.pak", std::vector<uint8_t>(pack.begin(), pack.begin() + long(last) + 40));
         },
         "is cut short or damaged at byte " + last_at +
             ": the resource \"level2_50\" and what follows cannot be read"},
        {"cut between chunks",
         [](const std::string& dir, const std::vector<uint8_t>& pack) {
             const size_t last = chunk_offsets(pack).back();
             write_file(dir + "/tazzle2.pak", std::vector<uint8_t>(pack.begin(), pack.begin() + long(last)));
         },
         "lacks the level \"level2_50\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = fresh_run_dir(std::string("exit_") + std::to_string(&c - cases));
        c.make(dir, pack);
        const GameRun r = run_game(dir, "", 20);
        EXPECT_EQ(1, r.exit_code);
        const std::string expected = "tazzle: " + dir + "/tazzle2.pak " + c.says;
        EXPECT_EQ(expected + "\n", r.output);
        EXPECT_FALSE(file_exists(dir + "/config.dat"));
    }
}

TEST(GameExits, AFolderThatTakesNoFilesIsNamedOnceAndTheGameGoesOn) {
    const std::string dir = fresh_run_dir("unwritable_folder");
    ASSERT_EQ(0, write_fixture_pack(dir));
    // Logo, title, player select (four fresh files fail), the quit corner and YES (the settings fail).
    const std::string script = "2300 tap 120 40\n3100 tap 120 40\n3500 tap 10 310\n3700 tap 200 220\n";
    ASSERT_EQ(0, write_file(dir + "/script.txt", std::vector<uint8_t>(script.begin(), script.end())));
    // No file may grow past 0 bytes, whoever runs the test; what the game says goes through a pipe.
    const std::string cmd = "(trap '' XFSZ; ulimit -f 0; exec '" TAZZLE_BINARY_DIR "/tazzle-headless' --dir '" + dir +
                            "' --script '" + dir + "/script.txt' --until 20) 2>&1 | cat > '" + dir + "/output.txt'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    const std::vector<uint8_t> out = read_file(dir + "/output.txt");
    EXPECT_EQ("tazzle: cannot save in " + dir + "/ (File too large); the game goes on without saving\n",
              std::string(out.begin(), out.end()));
    for (const char* f : {"config.dat", "save.000", "save.003"}) EXPECT_FALSE(file_exists(dir + "/" + f)) << f;
}

}  // namespace
