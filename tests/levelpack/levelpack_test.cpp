// Level packs as outside input, and the progress kept per pack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "levelpack/levelpack.h"
#include "pack/pack.h"

namespace {

// One rope and one recorded cut at step 60 make the smallest level that also carries a solution;
// the parse test reads that 60 back.
const char LEVEL[] =
    "theme forest\n"
    "rig pot pot_red fixed 190 262.5\n"
    "node hook anchor 60 60\n"
    "node ball red 60 120\n"
    "rope r hemp hook ball\n"
    "cut r 60\n";

Level small_level() {
    Level level;
    std::string error;
    // EXPECT_EQ is used rather than ASSERT_EQ, because gtest's fatal assertions need a function
    // returning void.
    EXPECT_EQ(0, level_parse(LEVEL, "small.txt", &level, &error)) << error;
    return level;
}

std::vector<uint8_t> small_pack(int levels, const std::string& name = "Two of mine", const std::string& author = "Kim") {
    // Every level of the pack is a copy of the same parsed level, so any of them compares equal to
    // level_compile(small_level()).
    return levelpack_build(name, author, std::vector<Level>(size_t(levels), small_level()));
}

// A pack rebuilt from its chunks, one of them changed by the edit (which may drop it by clearing its tag).
std::vector<uint8_t> edited(const std::vector<uint8_t>& bytes, const char* name,
                            const std::function<void(FourCC*, std::vector<uint8_t>*)>& edit) {
    // Walks the top-level chunks and adds each back through ko_packwriter, which writes sizes and
    // paddings anew. A resized payload therefore still frames correctly, and the parse error comes
    // from the content alone.
    ko_chunkreader reader(bytes.data(), 0, uint32_t(bytes.size()));
    ko_packwriter out;
    FourCC tag;
    const char* n;
    uint32_t size;
    const uint8_t* payload;
    while (reader.next(&tag, &n, &size, &payload)) {
        std::vector<uint8_t> p(payload, payload + size);
        if (std::strcmp(n, name) == 0) edit(&tag, &p);
        // A tag cleared to 0 by the edit drops the chunk from the rebuilt pack.
        if (tag) out.add(tag, n, p.data(), uint32_t(p.size()));
    }
    return out.bytes;
}

void put_word(std::vector<uint8_t>* p, size_t at, uint32_t v) {
    // Writes v little-endian at byte offset `at`; there is no bounds check, so the caller keeps at
    // + 4 within the payload.
    for (int k = 0; k < 4; ++k) (*p)[at + size_t(k)] = uint8_t(v >> (8 * k));
}

std::string temp_dir(const char* what) {
    // The process id keeps concurrent runs apart, and the folder is removed first, so nothing from
    // an earlier run with the same id survives.
    std::string dir = "/tmp/tazzle_levelpack_" + std::string(what) + "_" + std::to_string(getpid());
    std::system(("rm -rf '" + dir + "'").c_str());
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(LevelPack, ABuiltPackReadsBackWithItsLevelsCutsAndSongs) {
    const std::vector<uint8_t> bytes = small_pack(3);
    LevelPack pack;
    std::string error;
    ASSERT_EQ(0, levelpack_parse(bytes.data(), bytes.size(), &pack, &error)) << error;
    EXPECT_EQ("Two of mine", pack.name);
    EXPECT_EQ("Kim", pack.author);
    ASSERT_EQ(3u, pack.levels.size());
    EXPECT_EQ(level_compile(small_level()), pack.levels[2].level);
    ASSERT_EQ(1u, pack.levels[0].solution.size());
    EXPECT_EQ(60, pack.levels[0].solution[0].step);
    EXPECT_EQ(1, pack.levels[0].song);  // forest plays the first song
    EXPECT_LT(bytes.size(), 4096u);      // the pictures and sounds stay in the game's pack
    // Another pack's bytes give another key, so progress never passes between packs.
    const std::vector<uint8_t> other = small_pack(3, "Two of yours");
    LevelPack second;
    ASSERT_EQ(0, levelpack_parse(other.data(), other.size(), &second, &error));
    EXPECT_NE(pack.key, second.key);
}

TEST(LevelPack, DamagedOrHostilePacksAreRefusedWithAReason) {
    const std::vector<uint8_t> good = small_pack(2);
    // Overwrites one 32-bit word of the pack header payload; the cases use offset 0 for the format
    // and offset 4 for the level count.
    auto header = [&](size_t at, uint32_t v) {
        return edited(good, LEVELPACK_CHUNK, [=](FourCC*, std::vector<uint8_t>* p) { put_word(p, at, v); });
    };
    // Clears the name field at offset 8 and copies in at most 32 characters of `text`.
    auto name = [&](const char* text) {
        return edited(good, LEVELPACK_CHUNK, [=](FourCC*, std::vector<uint8_t>* p) {
            std::memset(p->data() + 8, 0, LEVELPACK_TEXT_BYTES);
            std::memcpy(p->data() + 8, text, std::strlen(text) < 32 ? std::strlen(text) : 32);
        });
    };
    // The last 5 bytes are cut off, so the final chunk runs past the end of the data.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<uint8_t> huge_size = good;
    put_word(&huge_size, 4, 0xFFFFFFF0u);  // the header chunk claims more than the file
    std::vector<uint8_t> oversized = good;
    // Zero bytes pad the file to 4 bytes past LEVELPACK_MAX_BYTES, so only the size limit is at
    // fault.
    oversized.resize(LEVELPACK_MAX_BYTES + 4, 0);
    ko_chunkreader first(good.data(), 0, uint32_t(good.size()));
    FourCC tag;
    const char* chunk;
    uint32_t chunk_size;
    const uint8_t* payload;
    // The first chunk is read only to learn where it ends (first.pos). Appending its bytes gives
    // the pack a second header chunk; the case counts on the header being the first chunk.
    ASSERT_EQ(1, first.next(&tag, &chunk, &chunk_size, &payload));
    std::vector<uint8_t> two_headers = good;
    two_headers.insert(two_headers.end(), good.begin(), good.begin() + first.pos);
    // The pack holds two levels, so a count of 3 looks for a third that is absent, and a count of
    // 1 finds level 2 beyond it. Writing 7 into the first word of the cuts payload must give the
    // "rope it lacks" refusal.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "no pack header"},
        {"truncated", truncated, "damaged chunks"},
        {"a chunk longer than the file", huge_size, "damaged chunks"},
        {"oversized", oversized, "larger than"},
        {"format 2", header(0, 2), "format 2"},
        {"no level", header(4, 0), "level count of 0"},
        {"51 levels", header(4, 51), "level count of 51"},
        {"more levels than it holds", header(4, 3), "level 3 or its recorded cuts missing"},
        {"fewer levels than it holds", header(4, 1), "level 2 beyond its count"},
        {"a name without its NUL", name("0123456789012345678901234567890123"), "bad pack name"},
        {"an empty name", name(""), "bad pack name"},
        {"a control character", name("bad\x1b[2Jname"), "bad pack name"},
        {"no cuts", edited(good, "cuts2_2", [](FourCC* t, std::vector<uint8_t>*) { *t = 0; }), "missing"},
        {"a level that does not decode",
         edited(good, "level2_1", [](FourCC*, std::vector<uint8_t>* p) { p->resize(p->size() / 2); }), "level 1: "},
        {"a cut of a rope the level lacks",
         edited(good, "cuts2_1", [](FourCC*, std::vector<uint8_t>* p) { put_word(p, 0, 7); }), "rope it lacks"},
        {"a level numbered 0",
         edited(good, "level2_1", [](FourCC* t, std::vector<uint8_t>*) { *t = 0; }), "missing"},
        {"two headers", two_headers, "two pack headers"},
    };
    // A refused pack must also leave pack.levels empty, so no part of a bad pack is handed on.
    for (const auto& c : cases) {
        LevelPack pack;
        std::string error;
        EXPECT_EQ(-1, levelpack_parse(c.bytes.data(), c.bytes.size(), &pack, &error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.what << ": " << error;
        EXPECT_TRUE(pack.levels.empty()) << c.what;
    }
}

TEST(LevelPack, EachBadPackIsRefusedAloneAndTheOthersLoad) {
    const std::string dir = temp_dir("load");
    const std::vector<uint8_t> good = small_pack(2);
    ko_packwriter w;
    // ko_packwriter serves here only to save raw bytes to a file.
    w.bytes = good;
    ASSERT_EQ(0, w.save((dir + "/a_good.tzl").c_str()));
    // The good pack without its last 9 bytes, the only file expected to produce a message.
    w.bytes.assign(good.begin(), good.end() - 9);
    ASSERT_EQ(0, w.save((dir + "/b_broken.tzl").c_str()));
    w.bytes = small_pack(1, "Another");
    ASSERT_EQ(0, w.save((dir + "/c_other.tzl").c_str()));
    // This file has the same bytes as the other pack but does not end in .tzl; the count of 2
    // below shows it is passed over, as are the .tzl folder and the pipe.
    ASSERT_EQ(0, w.save((dir + "/not_a_pack.txt").c_str()));
    mkdir((dir + "/folder.tzl").c_str(), 0755);
    ASSERT_EQ(0, mkfifo((dir + "/d_pipe.tzl").c_str(), 0644));  // read, it would wait for a writer
    testing::internal::CaptureStderr();
    // Besides the folder named twice, a folder that does not exist is passed over without a
    // message.
    const std::vector<LevelPack> packs = levelpack_load_all({dir, dir + "/", dir + "/absent"});
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(2u, packs.size());  // the folder looked at twice lists its packs once
    EXPECT_EQ("Two of mine", packs[0].name);
    // Here the packs come back as a_good, then c_other.
    EXPECT_EQ("Another", packs[1].name);
    EXPECT_EQ(0u, said.find("tazzle: level pack " + dir + "/b_broken.tzl refused: damaged chunks at byte ")) << said;
    // Exactly one line goes to stderr: the folder, the pipe, the .txt file and the absent folder
    // add none.
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    LevelPack pipe;
    std::string error;
    // Read directly, the pipe is refused with its own error, without blocking on it.
    EXPECT_EQ(-1, levelpack_read(dir + "/d_pipe.tzl", &pipe, &error));
    EXPECT_EQ("not a readable file", error);
}

TEST(LevelPack, ProgressIsKeptPerPackAndPerPlayer) {
    const std::string dir = temp_dir("progress");
    const std::string file = dir + "/packs.000";
    // levelpack_progress_get answers 1 when nothing is stored: for an absent file, an unknown pack
    // key or a different player name.
    EXPECT_EQ(1, levelpack_progress_get(file, "ace", 11));  // no file yet
    ASSERT_EQ(0, levelpack_progress_set(file, "ace", 11, 3));
    ASSERT_EQ(0, levelpack_progress_set(file, "ace", 22, 2));
    ASSERT_EQ(0, levelpack_progress_set(file, "ace", 11, 4));
    EXPECT_EQ(4, levelpack_progress_get(file, "ace", 11));
    EXPECT_EQ(2, levelpack_progress_get(file, "ace", 22));  // one pack never changes another's
    EXPECT_EQ(1, levelpack_progress_get(file, "bea", 11));  // a new player in the slot starts afresh
    // Out-of-range progress is refused with -1 and leaves the stored 4 as it was.
    EXPECT_EQ(-1, levelpack_progress_set(file, "ace", 11, 52));
    EXPECT_EQ(4, levelpack_progress_get(file, "ace", 11));
    // No temporary file is left behind.
    EXPECT_EQ(0, std::system(("test $(ls '" + dir + "' | wc -l) = 1").c_str()));

    // A damaged file reads as no progress, and is kept aside rather than overwritten.
    std::vector<uint8_t> damaged = read_all(file);
    // Three bytes cut off the end make the progress file damaged.
    damaged.resize(damaged.size() - 3);
    ko_packwriter w;
    w.bytes = damaged;
    ASSERT_EQ(0, w.save(file.c_str()));
    EXPECT_EQ(1, levelpack_progress_get(file, "ace", 11));
    // The first write after the damage moves the damaged bytes, unchanged, to packs.000.bad, and
    // starts a fresh file that reads back the new value.
    ASSERT_EQ(0, levelpack_progress_set(file, "ace", 22, 3));
    EXPECT_EQ(damaged, read_all(file + ".bad"));
    EXPECT_EQ(3, levelpack_progress_get(file, "ace", 22));
}

}  // namespace
