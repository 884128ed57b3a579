// Level sources: the compiler's records, kind names that mean what the
// catalogue builds, errors by file and line, the way back from a payload, and
// the level tool's verdicts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>

#include "content/content.h"
#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "pack_fixture.h"
#include "world/world.h"

namespace {

const std::string LEVELS = std::string(TAZZLE_SOURCE_DIR) + "/assets/levels";
// The level tool of this build tree. Tests run it through run_capture with the dump, check and
// solve commands and search its combined stdout and stderr for fixed phrases.
const std::string TOOL = std::string(TAZZLE_BINARY_DIR) + "/tazzle-level";

// Parses text under the name "t.txt" and records a failure, with the parser's message, when
// level_parse does not return 0. The level is returned either way, so a test goes on with whatever
// was parsed.
Level parse_ok(const std::string& text) {
    Level level;
    std::string error;
    EXPECT_EQ(level_parse(text, "t.txt", &level, &error), 0) << error;
    return level;
}

// Reads a little-endian 32-bit word at byte offset at: the four bytes are or-ed from low to high
// and the unsigned sum is cast to int32_t, so FF FF FF FF reads as -1. There is no bounds check,
// so at + 3 must lie inside b.
int32_t word_at(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Lists every entry of LEVELS whose name starts with "level", in readdir's unspecified order. An
// unreadable folder gives an empty list, which the round-trip test's count of 50 then reports.
std::vector<std::string> level_files() {
    std::vector<std::string> files;
    if (DIR* d = opendir(LEVELS.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "level", 5) == 0) files.push_back(LEVELS + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

// Binary mode writes the text byte for byte, with no newline translation, so the tool reads
// exactly what the test built.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// The compiler writes exactly five chunks in this order. Each record is a run of 32-bit words of
// fixed size: 32 bytes a rig, 24 a node, 20 a rope and 32 an image, which the offsets below rely
// on.
TEST(LevelCompile, RecordsInChunkOrderWithDefaultRestLength) {
    Level level = parse_ok(
        "theme dungeon\n"
        "rig pot pot_blue pinned 100 200.5 angle 90\n"
        "node hook anchor 30 40\n"
        "node ball blue 60 80\n"
        "node rim anchor -25 -23 on pot\n"
        "rope r chain hook ball\n"
        "rope s strong ball rim rest 12.25\n"
        "platform p spring_narrow 120 150 layer 9 drift 0.5 -0.25 -5 100\n"
        "cut r 30\n");
    std::vector<uint8_t> bytes = level_compile(level);
    // The reader walks chunks from offset 0 to the end of the payload. next gives 1 for each chunk
    // and 0 once none remain, which is checked after the fifth.
    ko_chunkreader reader(bytes.data(), 0, uint32_t(bytes.size()));
    FourCC tag;
    const char* name;
    uint32_t size;
    const uint8_t* p;
    const char* order[] = {"HEAD", "RIGS", "NODS", "STRS", "IMGS"};
    // Three nodes of 24 bytes make 72, two ropes of 20 make 40, and three images (background,
    // ground, platform) of 32 make 96.
    const uint32_t sizes[] = {16, 32, 72, 40, 3 * 32};
    std::vector<std::vector<uint8_t>> chunks;
    for (int c = 0; c < 5; ++c) {
        ASSERT_EQ(reader.next(&tag, &name, &size, &p), 1);
        EXPECT_EQ(std::memcmp(&tag, order[c], 4), 0) << order[c];
        EXPECT_EQ(size, sizes[c]) << order[c];
        // Keeps each chunk's payload by position, so chunks[1] is the rigs and chunks[4] the
        // images.
        chunks.emplace_back(p, p + size);
    }
    EXPECT_EQ(reader.next(&tag, &name, &size, &p), 0);
    // Rig: kind, x, y, 0, 0, angle (90 degrees in 16.16 radians), 0, mode.
    const std::vector<uint8_t>& rig = chunks[1];
    EXPECT_EQ(word_at(rig, 0), RIG_POT_BLUE);
    EXPECT_EQ(word_at(rig, 4), 100 * FIXED_ONE);
    // 200.5 becomes 200 whole units plus half of FIXED_ONE, so half pixels in a source survive
    // compilation.
    EXPECT_EQ(word_at(rig, 8), 200 * FIXED_ONE + FIXED_ONE / 2);
    EXPECT_EQ(word_at(rig, 20), 102944);  // pi/2 x 65536, rounded
    EXPECT_EQ(word_at(rig, 28), RIG_PINNED);
    // Nodes: the anchor on the pot names rig slot 0 and keeps local coordinates.
    const std::vector<uint8_t>& nodes = chunks[2];
    // In a node record word 0 is the kind, word 4 the x and word 20 the rig slot. The hook has no
    // rig (-1). The anchor "on pot" names slot 0 and keeps x -25 local rather than adding the
    // rig's 100.
    EXPECT_EQ(word_at(nodes, 24 * 1 + 0), BALL_BLUE);
    EXPECT_EQ(word_at(nodes, 24 * 0 + 20), -1);
    EXPECT_EQ(word_at(nodes, 24 * 2 + 4), -25 * FIXED_ONE);
    EXPECT_EQ(word_at(nodes, 24 * 2 + 20), 0);
    // Ropes: the 30-40-50 triangle rests at exactly 50 px; a given rest length is kept.
    const std::vector<uint8_t>& ropes = chunks[3];
    // Words 4 and 8 are the rope's end nodes by their index in source order (hook 0, ball 1).
    // Words 12 and 16 both hold 50 px here. The second record starts at byte 20 and keeps its
    // given 12.25 as 12 plus a quarter.
    EXPECT_EQ(word_at(ropes, 0), ROPE_CHAIN);
    EXPECT_EQ(word_at(ropes, 4), 0);
    EXPECT_EQ(word_at(ropes, 8), 1);
    EXPECT_EQ(word_at(ropes, 12), 50 * FIXED_ONE);
    EXPECT_EQ(word_at(ropes, 16), 50 * FIXED_ONE);
    EXPECT_EQ(word_at(ropes, 20 + 12), 12 * FIXED_ONE + FIXED_ONE / 4);
    // Images: the theme's background and ground, then the platform with its drift.
    const std::vector<uint8_t>& images = chunks[4];
    EXPECT_EQ(word_at(images, 0), IMAGE_DUNGEON_BACKGROUND);
    EXPECT_EQ(word_at(images, 32), IMAGE_DUNGEON_LAYER2);
    // The ground's word 8 holds 280 px, which the compiler takes from the dungeon theme alone,
    // since no source line names the ground.
    EXPECT_EQ(word_at(images, 32 + 8), 280 * FIXED_ONE);
    // The platform is the third image, after background and ground, so its record starts at 2 x 32
    // = 64 bytes.
    const size_t plat = 64;
    // spring_narrow compiles to IMAGE_PLATFORM_SPECIAL2. Words 12 and 16 carry the drift 0.5 and
    // -0.25 in fixed point, words 20 and 24 keep the last two drift numbers as plain integers (-5,
    // 100), and word 28 holds layer 9.
    EXPECT_EQ(word_at(images, plat), IMAGE_PLATFORM_SPECIAL2);
    EXPECT_EQ(word_at(images, plat + 12), FIXED_ONE / 2);
    EXPECT_EQ(word_at(images, plat + 16), -FIXED_ONE / 4);
    EXPECT_EQ(word_at(images, plat + 20), -5);
    EXPECT_EQ(word_at(images, plat + 24), 100);
    EXPECT_EQ(word_at(images, plat + 28), 9);
    // The world loads it as written.
    ASSERT_EQ(world_load_level(0, bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(world.rig_count, 1);
    EXPECT_EQ(world.node_count, 3);
    EXPECT_EQ(world.rope_count, 2);
    EXPECT_EQ(world.image_count, 3);
    EXPECT_EQ(world.nodes[2]->rig, world.rigs[0]);
}

// Names in sources must mean what the catalogue builds for their numbers.
TEST(LevelCompile, KindNamesMeanWhatTheCatalogueBuilds) {
    // content_build fills the rig_kinds, node_kinds, rope_kinds and image_kinds tables indexed
    // below, so it must run before they are read.
    content_build();
    Level level = parse_ok(
        "theme marble\n"
        "rig a pot_red fixed 10 10\nrig b pot_gold fixed 10 10\nrig c pot_blue fixed 10 10\n"
        "rig d pot_green fixed 10 10\nrig e pot_purple fixed 10 10\nrig f sling1_long free 10 10\n"
        "rig g sling2_a free 10 10\nrig h block free 10 10\n"
        "node n1 red 1 1\nnode n2 gold 1 1\nnode n3 blue 1 1\nnode n4 green 1 1\nnode n5 purple 1 1\n"
        "node n6 steel 1 1\nnode n7 heavy 1 1\nnode n8 anchor 1 1\n"
        "rope r1 hemp n1 n2\nrope r2 chain n1 n2\nrope r3 pole n1 n2\nrope r4 strong n1 n2\n"
        "platform p1 steel_wide 50 50\nplatform p2 steel_narrow 50 50\nplatform p3 spring_wide 50 50\n");
    // Each pot's floor takes the ball of its own name.
    const int floors[] = {0x01, 0x04, 0x02, 0x08, 0x10};
    // Expected catalogue types of the red, gold, blue, green and purple balls, in the same order
    // as pots a to e, so entry i pairs pot i with node i.
    const int types[] = {3, 2, 1, 6, 7};
    for (int i = 0; i < 5; ++i) {
        // Segment 3 of each pot is taken as its floor, and its pot_colours mask must equal the
        // single bit listed for that colour.
        const RigKind& pot = rig_kinds[level.rigs[size_t(i)].kind];
        EXPECT_EQ(pot.segments[3].pot_colours, floors[i]) << level.rigs[size_t(i)].name;
        EXPECT_EQ(node_kinds[level.nodes[size_t(i)].kind].type, types[i]) << level.nodes[size_t(i)].name;
    }
    EXPECT_EQ(rig_kinds[level.rigs[5].kind].segment_count, 6);  // the long sling's two dips
    EXPECT_EQ(rig_kinds[level.rigs[6].kind].segment_count, 4);
    EXPECT_EQ(rig_kinds[level.rigs[7].kind].segment_count, 1);
    EXPECT_FALSE(is_colour_ball(node_kinds[level.nodes[5].kind].type));
    EXPECT_EQ(node_kinds[level.nodes[6].kind].mass, 16 * FIXED_ONE);
    EXPECT_EQ(node_kinds[level.nodes[7].kind].flags & NODE_STATIC, NODE_STATIC);
    EXPECT_EQ(rope_kinds[level.ropes[0].kind].stiffness, 983);
    EXPECT_EQ(rope_kinds[level.ropes[1].kind].flags, 0);
    EXPECT_EQ(rope_kinds[level.ropes[2].kind].flags, ROPE_RIGID);
    EXPECT_EQ(rope_kinds[level.ropes[3].kind].stiffness, 32768);
    // The three platforms are the last three images, after the theme's background and ground,
    // hence size - 3. Segment 0 ends at x 44 on a wide platform and 22 on a narrow one.
    const size_t first = level.images.size() - 3;
    EXPECT_EQ(image_kinds[level.images[first].kind].segments[0].to.x, 44 * FIXED_ONE);
    EXPECT_EQ(image_kinds[level.images[first + 1].kind].segments[0].to.x, 22 * FIXED_ONE);
    EXPECT_EQ(image_kinds[level.images[first + 2].kind].bounce, 0xF000);
    // The theme's ground lies where the level designer expects it.
    const LevelImage& ground = level.images[first - 1];
    EXPECT_EQ(ground.y + image_kinds[ground.kind].segments[0].from.y,
              int32_t(level_theme_ground(level.theme) * FIXED_ONE));
}

TEST(LevelCompile, EveryMistakeNamesFileAndLine) {
    std::string many = "theme ice\n";
    for (int i = 0; i < 257; ++i) many += "node n" + std::to_string(i) + " steel 10 10\n";
    // Each case gives a source, the line the error must name, and a fragment the message must
    // contain.
    const struct {
        const char* text;
        int line;
        const char* says;
    } cases[] = {
        {"theme ice\nwobble 1 2\n", 2, "unknown line"},
        {"\xEF\xBB\xBFtheme ice\nwobble 1 2\n", 2, "unknown line"},  // a byte-order mark counts no line
        {"theme ice\n\xEF\xBB\xBFnode a red 10 10\n", 2, "unknown line"},  // and is skipped at the start only
        {"theme ice\nnode a red 10 10\nrope r hemp a b\n", 3, "unknown node \"b\""},
        {"theme ice\nnode a red 10 10\nrope r hemp a a\n", 3, "two different nodes"},
        {"theme ice\nnode a red 10 10\nnode a blue 20 20\n", 3, "used twice"},
        {"theme ice\nnode a red 250 10\n", 2, "off the screen"},
        {"theme ice\nrig p pot_red fixed 230 10\nnode a anchor 20 0 on p\n", 3, "off the screen"},
        {"theme ice\nnode a violet 10 10\n", 2, "unknown ball"},
        {"theme ice\nrig p pot_pink fixed 10 10\n", 2, "unknown rig kind"},
        {"theme ice\nrig p pot_red sideways 10 10\n", 2, "unknown rig mode"},
        {"theme ice\nnode a red 1x0 10\n", 2, "bad x"},
        {"theme ice\nnode a red 10 10\nnode h anchor 10 5\nrope r hemp h a\ncut q 10\n", 5, "unknown rope"},
        {"theme ice\nnode a red 10 10\nnode h anchor 10 5\nnode b red 10 10\nrope r hemp h a\nrope s hemp h b\n"
         "cut r 10\ncut s 11\n", 8, "2 steps apart"},
        {"theme ice\nplatform p ice_wide 50 50 drift 1 0 5 10\n", 2, "time 0"},
        {"theme ice\nnode a red 10 10\nnode h anchor 10 5\nrope r hemp h a\ntrap q@10\n", 5, "unknown rope \"q\""},
        {"theme ice\nnode a red 10 10\nnode h anchor 10 5\nrope r hemp h a\ntrap r 10\n", 5, "bad trap cut"},
        {"theme ice\nnode a red 10 10\nnode h anchor 10 5\nrope r hemp h a\ntrap r@x\n", 5, "bad step"},
        {"theme ice\nnode a red 10 10\nnode h anchor 10 5\nrope r hemp h a\ntrap r@10 r@50\n", 5, "cut twice"},
        {"theme ice\nnode a red 10 10\nnode h anchor 10 5\nrope r hemp h a\ntrap\n", 5, "trap ROPE@STEP"},
        {"theme ice\nnode a red 10 10\ntheme forest\n", 3, "theme comes once"},
        {"node a red 10 10\n", 1, "no theme"},
        {many.c_str(), 258, "more than 256 nodes"},
    };
    // Every case must fail with -1 and a message that starts "bad.txt:LINE: ", counting lines from
    // 1.
    for (const auto& c : cases) {
        Level level;
        std::string error;
        EXPECT_EQ(level_parse(c.text, "bad.txt", &level, &error), -1) << c.says;
        std::string where = "bad.txt:" + std::to_string(c.line) + ": ";
        // compare(0, n, where) checks the prefix exactly, so a message naming another line fails
        // even when it holds the fragment.
        EXPECT_EQ(error.compare(0, where.size(), where), 0) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// The same source, with and without a leading UTF-8 byte-order mark, must compile to identical
// bytes, so the mark leaves no trace in names or positions.
TEST(LevelCompile, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
    const std::string text = "theme ice\nnode a red 10 10\nnode h anchor 10 5\nrope r hemp h a\n";
    Level plain, marked;
    std::string error;
    ASSERT_EQ(0, level_parse(text, "a.txt", &plain, &error)) << error;
    ASSERT_EQ(0, level_parse("\xEF\xBB\xBF" + text, "a.txt", &marked, &error)) << error;
    EXPECT_EQ(level_compile(plain), level_compile(marked));
}

// Every level of the game: source, payload, text again, and the same payload.
TEST(LevelDump, EveryLevelRoundTripsToTheSameBytes) {
    // A missing or extra levelNN file fails here, before any round trip runs.
    std::vector<std::string> files = level_files();
    ASSERT_EQ(files.size(), 50u);
    // Each source goes through parse, compile, decode, level_format, parse and compile again. The
    // last bytes must equal the first, so decode and format drop nothing the compiler writes, and
    // the dumped text is shown on failure.
    for (const std::string& f : files) {
        Level level, decoded, again;
        std::string error;
        ASSERT_EQ(level_parse_file(f, &level, &error), 0) << error;
        std::vector<uint8_t> bytes = level_compile(level);
        ASSERT_EQ(level_decode(bytes.data(), uint32_t(bytes.size()), &decoded, &error), 0) << f << ": " << error;
        std::string text = level_format(decoded);
        ASSERT_EQ(level_parse(text, "dump", &again, &error), 0) << f << ": " << error << "\n" << text;
        EXPECT_TRUE(level_compile(again) == bytes) << f << "\n" << text;
    }
}

TEST(LevelDump, RefusesPayloadsItCannotWriteBack) {
    Level level = parse_ok("theme clouds\nnode a red 10 10\n");
    std::vector<uint8_t> good = level_compile(level);
    Level out;
    std::string error;
    // Cut short, a stray chunk after the five, and a rope naming a node that is not there.
    std::vector<uint8_t> short_bytes(good.begin(), good.end() - 8);
    EXPECT_EQ(level_decode(short_bytes.data(), uint32_t(short_bytes.size()), &out, &error), -1);
    ko_packwriter extra;
    // Starting from the good payload, add appends an XTRA chunk after IMGS, which decode must
    // refuse.
    extra.bytes = good;
    extra.add(fourcc("XTRA"), "", "abcd", 4);
    EXPECT_EQ(level_decode(extra.bytes.data(), uint32_t(extra.bytes.size()), &out, &error), -1);
    // Five hand-built chunks with NODS empty: the rope record names nodes 0 and 3, neither of
    // which exists, so decode must fail with "missing node".
    ko_packwriter w;
    const int32_t head[4] = {1, 0, 0, 0};
    const int32_t rope[5] = {0, 0, 3, FIXED_ONE, FIXED_ONE};
    w.add(fourcc("HEAD"), "", head, 16);
    w.add(fourcc("RIGS"), "", nullptr, 0);
    w.add(fourcc("NODS"), "", nullptr, 0);
    w.add(fourcc("STRS"), "", rope, 20);
    w.add(fourcc("IMGS"), "", nullptr, 0);
    EXPECT_EQ(level_decode(w.bytes.data(), uint32_t(w.bytes.size()), &out, &error), -1);
    EXPECT_NE(error.find("missing node"), std::string::npos) << error;
}

// The tool end to end: dump from a pack, and check's verdicts on small levels.
TEST(LevelTool, DumpOfAPackGivesTheSourceBack) {
    Level level;
    std::string error;
    // level07 is compiled and stored under OOID as level2_7. dump by that name must print source
    // that compiles to the same bytes, and a name the pack lacks (level2_8) must give a nonzero
    // exit.
    ASSERT_EQ(level_parse_file(LEVELS + "/level07.txt", &level, &error), 0) << error;
    std::vector<uint8_t> bytes = level_compile(level);
    ko_packwriter pack;
    pack.add(fourcc("OOID"), "level2_7", bytes.data(), uint32_t(bytes.size()));
    const std::string pak = test_temp_dir() + "/levels.pak";
    ASSERT_EQ(pack.save(pak.c_str()), 0);
    std::string out;
    ASSERT_EQ(run_capture(TOOL + " dump " + pak + " level2_7", &out), 0) << out;
    Level again;
    ASSERT_EQ(level_parse(out, "dump", &again, &error), 0) << error;
    EXPECT_TRUE(level_compile(again) == bytes);
    EXPECT_NE(run_capture(TOOL + " dump " + pak + " level2_8", &out), 0);
}

TEST(LevelTool, CheckRefusesUnfairOrBrokenLevels) {
    // Forest theme, a red pot at (120, 262.5) and an anchor at (120, 40). Each case adds its ball,
    // rope and cuts.
    const std::string head = "theme forest\nrig pot pot_red fixed 120 262.5\nnode hook anchor 120 40\n";
    // Two balls over their pots, to be cut at the given steps.
    auto pair = [](int first, int second) {
        return "theme forest\nrig pot pot_red fixed 60 262.5\nnode hook anchor 60 40\nnode ball red 60 150\n"
               "rope rope hemp hook ball\nrig pot2 pot_blue fixed 180 262.5\nnode hook2 anchor 180 40\n"
               "node ball2 blue 180 150\nrope rope2 hemp hook2 ball2\ncut rope " +
               std::to_string(first) + "\ncut rope2 " + std::to_string(second) + "\n";
    };
    // A shelf slides under the ball: cut after about step 85 and the ball lands on it.
    auto shelf = [&](int step) {
        // The shelf starts at (0, 200) and drifts 0.5 px a step; step is the only cut of the
        // single rope.
        return head + "node ball red 120 150\nrope rope hemp hook ball\nplatform shelf grass_wide 0 200 drift 0.5 0 0 3600\n"
                      "cut rope " + std::to_string(step) + "\n";
    };
    const struct {
        const char* name;  // levelNN names take the window of their place in the game
        std::string text;
        const char* says;
        bool ok;
    } cases[] = {
        {"fair", head + "node ball red 120 150\nrope rope hemp hook ball\ncut rope 60\n", "ok:", true},
        {"no_cut_win", head + "node ball red 120 150\nnode other anchor 200 40\nnode steel steel 200 100\n"
                              "rope s hemp other steel\ncut s 60\n", "won with no cut", false},
        {"too_soon", "theme forest\nrig pot pot_blue fixed 120 262.5\nnode ball red 120 150\n", "lost with no cut", false},
        {"no_solution", head + "node ball red 120 150\nrope rope hemp hook ball\n", "no recorded solution", false},
        {"wrong_cut", head + "node ball red 120 150\nnode far anchor 30 40\nnode steel steel 30 100\n"
                             "rope rope hemp hook ball\nrope s hemp far steel\ncut s 60\n", "ends running", false},
        {"first_cut_early", pair(59, 90), "the first cut comes at step 59", false},
        {"paced", pair(60, 90), "ok:", true},
        {"trap_loses", shelf(83) + "trap rope@90\n", "ok:", true},
        {"trap_never_ends", pair(60, 90) + "trap rope@60\n", "the trap on line 12 (rope@60) never ends", false},
        {"trap_wins", pair(60, 90) + "trap rope@60\ntrap rope2@100 rope@140\n", "the trap on line 13 (rope2@100 rope@140) wins", false},
        {"cuts_close", pair(60, 89), "cut 2 comes 29 steps after", false},
        {"level49", shelf(83), "holds for 3 steps", true},
        {"level48", shelf(84), "rope@87 ends lost", false},
        {"level40", shelf(82), "holds for 4 steps", true},
        {"level21", shelf(83), "inside the window of 4 steps", false},
        {"level20", shelf(80), "holds for 6 steps", true},
        {"level01", shelf(81), "inside the window of 6 steps", false},
    };
    // Each case is written to its own file in the temporary folder. The output must contain says,
    // and the exit status must be 0 exactly when ok. The same shelf(83) passes as level49 and
    // fails as level21, so the name alone changes the window the verdict uses.
    for (const auto& c : cases) {
        const std::string path = test_temp_dir() + "/" + c.name + ".txt";
        write_text(path, c.text);
        std::string out;
        int status = run_capture(TOOL + " check " + path, &out);
        EXPECT_NE(out.find(c.says), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(status == 0, c.ok) << c.name << ": " << out;
    }
}

TEST(LevelTool, CheckWantsAReadablePictureAndASlowReplayThatWinsUnlessADraft) {
    const std::string head = "theme forest\nrig pot pot_red fixed 120 262.5\nnode hook anchor 120 40\n"
                             "node ball red 120 150\nrope rope hemp hook ball\n";
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"fair", head + "cut rope 60\n", "ok:"},
        {"off_screen", head + "node a anchor 236 40\nnode s steel 236 100\nrope d hemp a s\ncut rope 60\n",
         "node s spans 228.0..244.0 x 92.0..108.0, not wholly on screen"},
        {"sliding_in", head + "platform shelf grass_wide 0 100 drift 0.25 0 0 3600\ncut rope 60\n", "ok:"},
        {"sliding_slowly", head + "platform shelf grass_wide 0 100 drift 0.2 0 0 3600\ncut rope 60\n",
         "not sliding in at 0.25 px a step"},
        {"ropes_cross", head + "node a anchor 200 40\nnode s steel 160 120\nnode b anchor 160 40\n"
                               "node t steel 200 120\nrope d hemp a s\nrope e hemp b t\ncut rope 60\n",
         "rope d crosses rope e"},
        {"ropes_meet", head + "node a anchor 160 40\nnode b anchor 220 40\nnode s steel 190 120\n"
                              "rope d hemp a s\nrope e hemp b s\ncut rope 60\n", "ok:"},
        {"ball_on_rope", head + "node a anchor 100 150\nnode b anchor 140 150\nrope bar hemp a b\ncut rope 60\n",
         "ball ball lies on rope bar"},
        {"decoy_in_mouth", head + "rig pot2 pot_blue fixed 200 262.5\nnode a anchor 200 40\nnode s steel 200 240\n"
                                  "rope d hemp a s\ncut rope 60\n", "decoy s hangs in the mouth of pot pot2"},
        // The shelf carries the ball away unless the second cut follows the first within 0.6 s.
        {"slow_replay", head + "platform shelf grass_wide 0 200 drift 0.45 0 0 3600\nnode a anchor 220 40\n"
                               "node s steel 220 100\nrope d hemp a s\ncut d 60\ncut rope 95\n",
         "copied with 60 steps between cuts (d@60 rope@120) ends lost"},
    };
    // Every case must pass with --draft. Without it, only the "ok:" cases may exit 0. Drift 0.25
    // passes and 0.2 fails, so 0.25 px a step is the slowest slide accepted. A steel node at x 236
    // spans 8 px each side.
    for (const auto& c : cases) {
        const std::string path = test_temp_dir() + "/" + c.name + ".txt";
        write_text(path, c.text);
        std::string draft, strict;
        EXPECT_EQ(run_capture(TOOL + " check --draft " + path, &draft), 0) << c.name << ": " << draft;
        const int status = run_capture(TOOL + " check " + path, &strict);
        EXPECT_NE(strict.find(c.says), std::string::npos) << c.name << ": " << strict;
        EXPECT_EQ(status == 0, std::string(c.says) == "ok:") << c.name << ": " << strict;
    }
}

TEST(LevelTool, PacedSolveTriesEveryOrderOfEverySetOfRopes) {
    // Two balls over their pots: a win needs both ropes, in either order.
    const std::string path = test_temp_dir() + "/pair.txt";
    write_text(path, "theme forest\nrig pot pot_red fixed 60 262.5\nnode hook anchor 60 40\nnode ball red 60 150\n"
                     "rope rope hemp hook ball\nrig pot2 pot_blue fixed 180 262.5\nnode hook2 anchor 180 40\n"
                     "node ball2 blue 180 150\nrope rope2 hemp hook2 ball2\ncut rope 60\ncut rope2 90\n");
    std::string out;
    // In the counts below no pair cuts both ropes at the same step: with --pace, cuts in one plan
    // fall on different grid steps.
    ASSERT_EQ(run_capture(TOOL + " solve " + path + " --pace --grid 30 --horizon 120", &out), 0) << out;
    // Single cuts at 60, 90 or 120 (6 plans, all lost); pairs 60+90, 60+120, 90+120 in both orders (6, all won).
    EXPECT_NE(out.find("tried 12, won 6, share 0.5000, difficulty 2"), std::string::npos) << out;
    // Both orders win: rope2 first at 60 then rope at 120, or rope first at 90 then rope2 at 120.
    EXPECT_NE(out.find("solution: rope2@60 rope@120"), std::string::npos) << out;
    EXPECT_NE(out.find("solution: rope@90 rope2@120"), std::string::npos) << out;
}

TEST(LevelTool, PacedSolveDrawsEvenlyFromThePlansWhenTheyOutnumberTheBudget) {
    // A ball on two ropes: cut one, let it swing, cut the other over the pot. Only some
    // moments win, so a draw that favours short plans or early cuts shows in the share.
    const std::string path = test_temp_dir() + "/swing_pair.txt";
    write_text(path, "theme forest\nrig pot pot_red fixed 160 262.5\nnode left anchor 60 50\n"
                     "node right anchor 140 50\nnode ball red 100 130\nrope ropeL hemp left ball\n"
                     "rope ropeR hemp right ball\ncut ropeL 110\ncut ropeR 150\n");
    // Reads the number after "share ", or -1 when the phrase is missing, so EXPECT_NEAR then
    // fails.
    auto share = [](const std::string& out) {
        const size_t at = out.find("share ");
        return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 6);
    };
    std::string every, drawn, again;
    // --grid 5 runs all 1492 plans, while --budget 1000 samples 1000 of them. The two win shares
    // must agree within 0.04, so the sample does not lean toward short plans or early cuts.
    ASSERT_EQ(run_capture(TOOL + " solve " + path + " --pace --grid 5 --list 0", &every), 0) << every;
    ASSERT_EQ(run_capture(TOOL + " solve " + path + " --pace --budget 1000 --list 0", &drawn), 0) << drawn;
    EXPECT_NE(every.find("tried 1492,"), std::string::npos) << every;
    EXPECT_NE(drawn.find("grid 5 steps"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("1000 drawn evenly from 1492"), std::string::npos) << drawn;
    EXPECT_NEAR(share(every), share(drawn), 0.04) << every << drawn;
    // The draw is the same on every run, so a level's figure never moves.
    ASSERT_EQ(run_capture(TOOL + " solve " + path + " --pace --budget 1000 --list 0", &again), 0);
    EXPECT_EQ(drawn, again);
}

}  // namespace
