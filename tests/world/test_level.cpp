// The level loader: records, counts, empty slots, and refusal of malformed levels.
#include <cstdio>
#include <random>
#include <string>

#include "fixture.h"

namespace {

// Each 32-bit word is laid down low byte first, so -1 becomes FF FF FF FF and 1 becomes 01 00 00
// 00.
std::vector<uint8_t> words_bytes(std::initializer_list<int32_t> words) {
    std::vector<uint8_t> raw;
    for (int32_t v : words)
        for (int i = 0; i < 4; ++i) raw.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return raw;
}

// Uses level number 0 with an explicit buffer. The numbered pack lookup is covered by
// LoadsNumberedLevelsFromThePack.
int load(const std::vector<uint8_t>& b) {
    return world_load_level(0, b.data(), uint32_t(b.size()));
}

// Writes a zero-filled HEAD chunk. The default 16 bytes loads, while 12 bytes is refused as
// LEVEL_SHORT_HEAD.
ko_packwriter with_head(uint32_t head_size = 16) {
    ko_packwriter w;
    std::vector<uint8_t> head(head_size);
    w.add(fourcc("HEAD"), "", head.data(), head_size);
    return w;
}

}  // namespace

TEST_F(WorldTest, LoadsEveryRecordField) {
    LevelWriter level;
    // rig() takes kind, x, y, angle and mode. Angle 0x20000 is 2.0 in 16.16 fixed point.
    level.rig(9, px(120), px(200), 0x20000, RIG_FIXED);
    level.node(3, px(40), px(60));
    // The last argument attaches the node to rig slot 0. Nodes written without it get no rig.
    level.node(4, px(5), -px(7), 0);
    level.rope(2, 0, 1, px(40), px(45));
    // The arguments are kind, x, y, velocity x, velocity y, move_from, move_until and layer.
    level.image(12, px(120), px(300), 0x100, -0x200, 5, 10, 9);
    ASSERT_EQ(level.start(), 0);

    ASSERT_EQ(world.rig_count, 1);
    const Rig* rig = world.rigs[0];
    EXPECT_EQ(rig->kind, &rig_kinds[9]);
    EXPECT_EQ(rig->mode, RIG_FIXED);
    EXPECT_EQ(rig->pos.x, px(120));
    EXPECT_EQ(rig->pos.y, px(200));
    EXPECT_EQ(rig->angle, 0x20000);
    // The cosine is scaled by 65535 and truncated: cos 2.0 × 65535 ≈ −27272.2, which is stored as
    // −27272.
    EXPECT_EQ(rig->cos_angle, Fixed(std::cos(2.0) * 65535.0));
    EXPECT_EQ(rig->spin, 0);

    ASSERT_EQ(world.node_count, 2);
    EXPECT_EQ(world.nodes[0]->kind, &node_kinds[3]);
    EXPECT_EQ(world.nodes[0]->rig, nullptr);
    EXPECT_EQ(world.nodes[0]->pos.y, px(60));
    EXPECT_EQ(world.nodes[1]->rig, rig);
    EXPECT_EQ(world.nodes[1]->index, 1);
    EXPECT_EQ(world.nodes[1]->matched, 0);

    ASSERT_EQ(world.rope_count, 1);
    const Rope* rope = world.ropes[0];
    EXPECT_EQ(rope->kind, &rope_kinds[2]);
    EXPECT_EQ(rope->end_a, world.nodes[0]);
    EXPECT_EQ(rope->end_b, world.nodes[1]);
    EXPECT_EQ(rope->rest_length, px(40));
    EXPECT_EQ(rope->last_length, px(45));

    ASSERT_EQ(world.image_count, 1);
    const SceneImage* image = world.images[0];
    EXPECT_EQ(image->kind, &image_kinds[12]);
    EXPECT_EQ(image->vel.x, 0x100);
    EXPECT_EQ(image->vel.y, -0x200);
    EXPECT_EQ(image->move_from, 5);
    EXPECT_EQ(image->move_until, 10);
    EXPECT_EQ(image->layer, 9);
}

TEST_F(WorldTest, NegativeKindsLeaveSlotsEmptyAndCountsRoundDown) {
    ko_packwriter w = with_head();
    // Node records are six words, or 24 bytes: kind, x, y, two further words, and the rig slot,
    // with -1 for none. A negative kind leaves the slot empty, but the slot is still counted.
    std::vector<uint8_t> nodes = words_bytes({-1, 0, 0, 0, 0, -1, 4, px(10), px(20), 0, 0, -1});
    nodes.push_back(0xAA);  // 50 bytes: two records and two spare bytes
    nodes.push_back(0xBB);
    w.add(fourcc("NODS"), "", nodes.data(), uint32_t(nodes.size()));
    // Rope records are five words: kind, end a, end b, rest length and last length. Ends 7 and 7
    // name no loaded node.
    std::vector<uint8_t> ropes = words_bytes({-5, 7, 7, 0, 0});
    w.add(fourcc("STRS"), "", ropes.data(), uint32_t(ropes.size()));
    w.add(fourcc("JUNK"), "", "xyz", 3);  // other chunks are skipped
    ASSERT_EQ(load(w.bytes), LEVEL_OK);
    EXPECT_EQ(world.node_count, 2);
    EXPECT_EQ(world.nodes[0], nullptr);
    ASSERT_NE(world.nodes[1], nullptr);
    EXPECT_EQ(world.nodes[1]->pos.y, px(20));
    EXPECT_EQ(world.rope_count, 1);  // the empty rope's slot names are never looked at
    EXPECT_EQ(world.ropes[0], nullptr);
}

TEST_F(WorldTest, HeadOnlyLevelIsEmptyAndRepeatedTagsRestart) {
    ASSERT_EQ(load(with_head().bytes), LEVEL_OK);
    EXPECT_EQ(world.node_count, 0);

    ko_packwriter w = with_head();
    std::vector<uint8_t> first = words_bytes({4, px(1), 0, 0, 0, -1, 4, px(2), 0, 0, 0, -1, 4, px(3), 0, 0, 0, -1});
    // This rope is valid when it is read, since the first chunk holds nodes 0 to 2.
    std::vector<uint8_t> ropes = words_bytes({0, 0, 2, px(2), px(2)});
    std::vector<uint8_t> second = words_bytes({5, px(9), 0, 0, 0, -1});
    w.add(fourcc("NODS"), "", first.data(), uint32_t(first.size()));
    w.add(fourcc("STRS"), "", ropes.data(), uint32_t(ropes.size()));
    // A second NODS chunk replaces the first rather than appending to it, so only its single node
    // remains.
    w.add(fourcc("NODS"), "", second.data(), uint32_t(second.size()));
    ASSERT_EQ(load(w.bytes), LEVEL_OK);
    EXPECT_EQ(world.node_count, 1);
    ASSERT_NE(world.nodes[0], nullptr);
    EXPECT_EQ(world.nodes[0]->kind, &node_kinds[5]);
    EXPECT_EQ(world.nodes[0]->pos.x, px(9));
    EXPECT_EQ(world.ropes[0], nullptr);  // its ends went with the earlier chunk
}

TEST_F(WorldTest, MalformedLevelsAreRefusedAndLeaveTheWorldEmpty) {
    // Appends one extra chunk to a base level of one rig and two rigless nodes, so each case
    // differs from a valid level only in that chunk.
    auto level_with = [](const char (&tag)[5], std::vector<uint8_t> payload) {
        LevelWriter base;
        base.rig(0, px(100), px(100), 0, 0);
        base.node(3, px(10), px(10));
        base.node(4, px(10), px(30));
        std::vector<uint8_t> b = base.bytes();
        ko_packwriter w;
        w.bytes = b;
        w.add(fourcc(tag), "", payload.data(), uint32_t(payload.size()));
        return w.bytes;
    };
    std::vector<uint8_t> valid = level_with("STRS", words_bytes({0, 0, 1, px(20), px(20)}));
    std::vector<uint8_t> truncated = valid;
    // Dropping 8 bytes cuts into the final 20-byte rope payload, so that chunk claims more bytes
    // than remain.
    truncated.resize(truncated.size() - 8);
    std::vector<uint8_t> trailing = valid;
    // Three extra bytes that belong to no chunk.
    trailing.insert(trailing.end(), {1, 2, 3});
    ko_packwriter not_head;
    // A level whose only chunk is NODS, with no HEAD in front of it.
    not_head.add(fourcc("NODS"), "", words_bytes({4, 0, 0, 0, 0, -1}).data(), 24);
    std::vector<uint8_t> oversized = valid;
    oversized[oversized.size() - 32 + 7] = 0x7F;  // the last chunk's size far beyond the end
    // Builds 257 node records of 24 bytes each, which the loader refuses as too many.
    std::vector<uint8_t> many_nodes(257 * 24, 0);
    for (size_t i = 0; i < many_nodes.size(); i += 24) many_nodes[i + 20] = 0xFF;  // rig word -1

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"empty", {}, LEVEL_NO_HEAD},
        {"first chunk not HEAD", not_head.bytes, LEVEL_NO_HEAD},
        {"short HEAD", with_head(12).bytes, LEVEL_SHORT_HEAD},
        {"chunk cut short", truncated, LEVEL_TRUNCATED},
        {"chunk size past the end", oversized, LEVEL_TRUNCATED},
        {"bytes after the last chunk", trailing, LEVEL_TRUNCATED},
        {"257 nodes", level_with("NODS", many_nodes), LEVEL_TOO_MANY},
        {"node kind 64", level_with("NODS", words_bytes({64, 0, 0, 0, 0, -1})), LEVEL_BAD_KIND},
        {"rig kind 64", level_with("RIGS", words_bytes({64, 0, 0, 0, 0, 0, 0, 0})), LEVEL_BAD_KIND},
        {"rope kind 64", level_with("STRS", words_bytes({64, 0, 1, 0, 0})), LEVEL_BAD_KIND},
        {"image kind 99", level_with("IMGS", words_bytes({99, 0, 0, 0, 0, 0, 0, 0})), LEVEL_BAD_KIND},
        {"node on a missing rig", level_with("NODS", words_bytes({4, 0, 0, 0, 0, 1})), LEVEL_BAD_SLOT},
        {"a later RIGS with an empty slot", level_with("RIGS", words_bytes({-1, 0, 0, 0, 0, 0, 0, 0})), LEVEL_OK},
        {"rope to a missing node", level_with("STRS", words_bytes({0, 0, 2, 0, 0})), LEVEL_BAD_SLOT},
        {"rope to a negative node", level_with("STRS", words_bytes({0, -1, 0, 0, 0})), LEVEL_BAD_SLOT},
        {"valid", valid, LEVEL_OK},
    };
    for (const Case& c : cases) {
        // Copy into an exact-size buffer, so any read past the end is caught by the sanitizer.
        std::vector<uint8_t> exact(c.bytes);
        // The world is cleared before level_outcome is reset, because clearing a world that holds
        // a red ball itself marks the level lost, as CutClearAndRopeLookup shows.
        world_clear();
        level_outcome = 0;
        // An empty case passes a null pointer with length 0, which must come back as LEVEL_NO_HEAD
        // without being read.
        EXPECT_EQ(world_load_level(0, exact.empty() ? nullptr : exact.data(), uint32_t(exact.size())), c.result)
            << c.name;
        EXPECT_EQ(level_outcome, 0) << c.name;  // balls of a refused level were never in play
        if (c.result != LEVEL_OK) {
            // A refusal must also undo the rig and nodes loaded before the faulty chunk, leaving
            // all four counts at zero.
            EXPECT_EQ(world.node_count + world.rope_count + world.rig_count + world.image_count, 0) << c.name;
        }
    }

    // A node naming a rig slot emptied by a later "RIGS" chunk: refused too.
    LevelWriter empty_rig;
    // Kind -1 leaves rig slot 0 empty, and the node then names that slot.
    empty_rig.rig(-1, 0, 0, 0, 0);
    empty_rig.node(4, 0, 0, 0);
    std::vector<uint8_t> b = empty_rig.bytes();
    EXPECT_EQ(load(b), LEVEL_BAD_SLOT);
}

// A fixed seed makes the 3000 rounds repeat identically. Each round overwrites one to four random
// bytes of a valid level, and about one round in four also truncates it, possibly to nothing.
TEST_F(WorldTest, MutatedLevelsNeverCrash) {
    LevelWriter level;
    level.rig(0, px(100), px(100), 0, 1);
    level.node(3, px(10), px(10));
    level.node(4, px(5), px(5), 0);
    level.rope(0, 0, 1, px(20), px(20));
    level.image(2, px(120), px(300), 0, 0, 0, 0, 0);
    const std::vector<uint8_t> base = level.bytes();
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = base;
        int flips = 1 + int(rng() % 4);
        // b is a full copy of base at this point, so b.size() is never zero and the modulus is
        // defined.
        for (int f = 0; f < flips; ++f) b[rng() % b.size()] = uint8_t(rng());
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        int result = world_load_level(0, b.empty() ? nullptr : b.data(), uint32_t(b.size()));
        // Every outcome, whether success or refusal, must be zero or negative.
        EXPECT_LE(result, 0);
        for (int s = 0; s < 20; ++s) world_step(0);  // whatever loaded must also run
    }
}

TEST_F(WorldTest, LoadsNumberedLevelsFromThePack) {
    // With packsys null and no buffer, the loader reports the level as missing.
    EXPECT_EQ(world_load_level(3, nullptr, 0), LEVEL_MISSING);  // no pack system at all

    LevelWriter level;
    level.node(4, px(10), px(20));
    std::vector<uint8_t> payload = level.bytes();
    ko_packwriter pack;
    pack.add(fourcc("OOID"), "level2_3", payload.data(), uint32_t(payload.size()));
    std::string path = std::string(TAZZLE_BINARY_DIR) + "/tests/world_levels.pak";
    ASSERT_EQ(pack.save(path.c_str()), 0);

    ko_packsystem system;
    system.registertype(fourcc("OOID"), nullptr, nullptr);
    ASSERT_EQ(system.openpack(path.c_str()), 0);
    // The loader finds numbered levels through the global packsys. It points at system only while
    // system is alive and is cleared below, before system goes out of scope.
    packsys = &system;
    // The pack holds a single resource, named level2_3: level 3 finds it and level 4 does not.
    EXPECT_EQ(world_load_level(4, nullptr, 0), LEVEL_MISSING);
    EXPECT_EQ(world_load_level(3, nullptr, 0), LEVEL_OK);
    EXPECT_EQ(world.node_count, 1);
    EXPECT_EQ(system.getres(fourcc("OOID"), "level2_3")->payload, nullptr);  // released after parsing
    packsys = nullptr;
    // Removes the pack written under the build directory.
    std::remove(path.c_str());
}
