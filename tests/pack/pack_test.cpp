// The chunk framing, the pack index and the pack system, on fixture packs made with ko_packwriter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pack/pack.h"

namespace {

// Every message reaches stderr, so the tests can check the texts.
const int log_on = setenv("TAZZLE_LOG", "16", 1);

// fourcc keeps the first letter in the lowest byte: the getres warning prints char(tag) first, and
// u32_at reads the tag written at offset 0 as RAWD.
const FourCC IMAG = fourcc("IMAG");
const FourCC SAMP = fourcc("SAMP");
const FourCC MIDI = fourcc("MIDI");
const FourCC PFHD = fourcc("PFHD");
const FourCC RAWD = fourcc("RAWD");

// Reads a little-endian 32-bit word at byte offset `at`, the byte order the chunk header checks
// expect for tag and size.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A fresh folder for each test's files.
class PackTest : public ::testing::Test {
protected:
    // Reading log_on only keeps the variable in use; its setenv ran when it was initialized,
    // before any test.
    void SetUp() override {
        (void)log_on;
        char tmpl[] = "/tmp/tazzle_pack_XXXXXX";
        // mkdtemp replaces the X's with a unique name and creates the folder; a failure stops the
        // test before dir is used.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The folder is removed with everything in it, and the test fails if rm does not exit with
        // 0.
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& b) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // An empty vector gives an empty file, as fwrite is skipped; the path is returned for
        // openpack.
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return path;
    }
    std::string write(const std::string& name, const ko_packwriter& w) { return write(name, w.bytes); }

    std::string dir;
};

// Names of each record of a pack, in index order.
std::vector<std::string> names_of(const ko_packparser* p) {
    std::vector<std::string> out;
    // After openpack the index is sorted by name, so the list comes out in that order.
    for (int i = 0; i < p->count; ++i) out.push_back(p->records[i].name);
    return out;
}

// ---------------------------------------------------------------------------
// Framing

TEST(ChunkFraming, PaddingsPlaceEveryPayloadAndChunkOnFourBytes) {
    // The layout the cases follow: tag at 0, size at 4, name length N at 8 counting the NUL, name
    // from 9, padding P1 so the payload starts on a multiple of 4, then the payload and zeros up
    // to the next multiple of 4.
    struct Case {
        size_t chars;            // characters of the name
        uint32_t size;           // payload bytes
        uint32_t payload_at;     // payload offset inside the chunk
        uint32_t chunk_bytes;    // whole chunk with both paddings
    };
    // First case traced: N 2 fills 9..10, P1 is byte 11, payload 12..16, padding 17..19, 20 bytes
    // in all. With 254 characters, N is 255 and 9 + 255 = 264 is already a multiple of 4. 300
    // characters are cut to 254, so 264 + 1 is padded to 268.
    const Case cases[] = {
        {1, 5, 12, 20},     // N 2, P1 1; 5 payload bytes, then 3 padding bytes
        {3, 4, 16, 20},     // N 4, P1 3
        {8, 0, 20, 20},     // "font_sys"-sized: N 9, P1 2
        {254, 7, 264, 272}, // N 255 needs no name padding
        {300, 1, 264, 268}, // cut to 254 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        std::string name(c.chars, 'n');
        std::vector<uint8_t> payload(c.size, 0xAB);
        ko_packwriter w;
        w.add(RAWD, name.c_str(), payload.data(), c.size);
        // A second chunk follows, so the test sees exactly where the first one ends.
        w.add(IMAG, "next", "xy", 2);
        ASSERT_GE(w.bytes.size(), c.chunk_bytes);
        EXPECT_EQ(u32_at(w.bytes, 0), RAWD);
        EXPECT_EQ(u32_at(w.bytes, 4), c.size);
        // N is the kept length plus one for the NUL, at most 255, since a single byte holds it.
        EXPECT_EQ(w.bytes[8], uint8_t(std::min<size_t>(c.chars, 254) + 1));
        EXPECT_EQ(u32_at(w.bytes, c.chunk_bytes), IMAG);  // the next chunk at the next multiple of 4
        EXPECT_EQ(w.bytes.size() % 4, 0u);
        // This loop checks that the trailing padding is all zero bytes.
        for (uint32_t i = c.payload_at + c.size; i < c.chunk_bytes; ++i) EXPECT_EQ(w.bytes[i], 0) << i;

        ko_chunkreader r(w.bytes.data(), 0, uint32_t(w.bytes.size()));
        FourCC tag = 0;
        const char* got_name = nullptr;
        uint32_t size = 99;
        const uint8_t* data = nullptr;
        ASSERT_EQ(r.next(&tag, &got_name, &size, &data), 1);
        EXPECT_EQ(tag, RAWD);
        EXPECT_EQ(std::string(got_name), name.substr(0, 254));
        EXPECT_EQ(size, c.size);
        // The payload pointer points into the buffer itself at payload_at, not into a copy.
        EXPECT_EQ(data, w.bytes.data() + c.payload_at);
        // pos moves past the trailing padding, to the start of the next chunk.
        EXPECT_EQ(r.pos, c.chunk_bytes);
        ASSERT_EQ(r.next(&tag, &got_name, &size, &data), 1);
        EXPECT_EQ(tag, IMAG);
        EXPECT_STREQ(got_name, "next");
        EXPECT_EQ(std::memcmp(data, "xy", 2), 0);
        EXPECT_EQ(r.next(&tag, &got_name, &size, &data), 0);
    }
}

TEST(ChunkFraming, NestedSequenceIsOneChunkPayload) {
    ko_packwriter inner;
    inner.add(fourcc("HEAD"), "h", "12345", 5);
    inner.add(fourcc("DATA"), "d", "abc", 3);
    ko_packwriter outer;
    // Adding a writer stores its whole byte sequence as one payload.
    outer.add(SAMP, "snd", inner);
    ko_chunkreader r(outer.bytes.data(), 0, uint32_t(outer.bytes.size()));
    FourCC tag;
    const char* name;
    uint32_t size;
    const uint8_t* data;
    ASSERT_EQ(r.next(&tag, &name, &size, &data), 1);
    ASSERT_EQ(size, inner.bytes.size());
    // A reader started on that payload, with base 0 and the payload's size, sees the inner chunks
    // as a sequence of their own.
    ko_chunkreader in(data, 0, size);
    ASSERT_EQ(in.next(&tag, &name, &size, &data), 1);
    EXPECT_EQ(tag, fourcc("HEAD"));
    EXPECT_EQ(std::memcmp(data, "12345", 5), 0);
    ASSERT_EQ(in.next(&tag, &name, &size, &data), 1);
    EXPECT_EQ(tag, fourcc("DATA"));
    EXPECT_EQ(in.next(&tag, &name, &size, &data), 0);
}

TEST(ChunkReader, RefusesWhatRunsPastItsEnd) {
    ko_packwriter w;
    w.add(RAWD, "abc", "12345", 5);  // 24 bytes: payload at 16, padding 21..23
    std::vector<uint8_t> no_nul = w.bytes;
    no_nul[12] = 'x';  // the name's NUL overwritten: "abcx" without terminator
    // Byte 8 is the name length N; 0 leaves no room even for the NUL.
    std::vector<uint8_t> empty_name = w.bytes;
    empty_name[8] = 0;
    struct Case {
        const char* what;
        const std::vector<uint8_t>* seq;
        uint32_t end;
        int result;
    };
    // End 21 still reads the chunk, because the trailing padding may be cut, and pos then stops at
    // the end given. Every other cut is refused, and so are a name whose last byte is not NUL and
    // an N of 0.
    const Case cases[] = {
        {"empty payload", &w.bytes, 0, 0},
        {"header cut", &w.bytes, 8, 0},
        {"name cut", &w.bytes, 11, 0},
        {"payload cut", &w.bytes, 20, 0},
        {"trailing padding missing", &w.bytes, 21, 1},
        {"whole chunk", &w.bytes, 24, 1},
        {"name without NUL", &no_nul, 24, 0},
        {"name length 0", &empty_name, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ko_chunkreader r(c.seq->data(), 0, c.end);
        // Outputs start at marker values (7, null), so the test can tell that a refused chunk
        // writes none of them and leaves pos at 0.
        FourCC tag = 7;
        const char* name = nullptr;
        uint32_t size = 7;
        const uint8_t* data = nullptr;
        EXPECT_EQ(r.next(&tag, &name, &size, &data), c.result);
        if (c.result == 0) {
            EXPECT_EQ(tag, 7u);  // outputs untouched
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(r.pos, 0u);
        } else {
            EXPECT_EQ(r.pos, c.end);
            // Nothing is left after the chunk, so the next call returns 0.
            EXPECT_EQ(r.next(&tag, &name, &size, &data), 0);
        }
    }
    // A size near 4 GB must not wrap around the end check.
    std::vector<uint8_t> huge = w.bytes;
    // A size of 0xFFFFFFFF added to the payload offset 16 wraps in 32 bits to 15, which would pass
    // a plain end check.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    ko_chunkreader r(huge.data(), 0, uint32_t(huge.size()));
    FourCC tag;
    const char* name;
    uint32_t size;
    const uint8_t* data;
    EXPECT_EQ(r.next(&tag, &name, &size, &data), 0);
}

// ---------------------------------------------------------------------------
// Indexing

TEST_F(PackTest, IndexSkipsUnknownTagsAndFindsChunksAfterPaddings) {
    // Chunk sizes: "unknown" (N 8) takes 28 bytes, "a" 20, and "also unknown" (N 13, no payload)
    // 24. The payload of "bcd" starts 16 bytes into its chunk, which gives the offsets 40 and 88
    // checked below.
    ko_packwriter w;
    w.add(fourcc("ZZZZ"), "unknown", "12345", 5);
    w.add(RAWD, "a", "12345", 5);
    w.add(fourcc("abcd"), "also unknown", nullptr, 0);
    w.add(RAWD, "bcd", "xyz", 3);
    w.add(RAWD, std::string(254, 'z').c_str(), "q", 1);
    ko_packsystem sys;
    ASSERT_EQ(sys.openpack(write("p.pak", w).c_str()), 0);
    const ko_packparser* p = sys.packs[0];
    EXPECT_EQ(p->status, 0);
    // The chunks tagged ZZZZ and abcd get no record.
    EXPECT_EQ(names_of(p), (std::vector<std::string>{"a", "bcd", std::string(254, 'z')}));
    // Offsets are absolute positions in the file, pointing at the payload rather than the chunk
    // start.
    EXPECT_EQ(p->records[0].offset, 28u + 12u);  // after a 28-byte chunk
    EXPECT_EQ(p->records[0].size, 5u);
    EXPECT_EQ(p->records[1].offset, 28u + 20u + 24u + 16u);
    uint8_t* d = sys.getdata(sys.getres(RAWD, "bcd"));
    EXPECT_EQ(std::memcmp(d, "xyz", 3), 0);
    EXPECT_EQ(*sys.getdata(sys.getres(RAWD, std::string(254, 'z').c_str())), 'q');
}

TEST_F(PackTest, PackOfUnknownChunksOpensEmpty) {
    ko_packwriter w;
    w.add(fourcc("ZZZZ"), "x", "1", 1);
    ko_packsystem sys;
    ASSERT_EQ(sys.openpack(write("p.pak", w).c_str()), 0);
    EXPECT_EQ(sys.packs[0]->count, 0);
    // Tag 0 in getres matches any tag (see the lookup cases), so this shows that nothing of the
    // ZZZZ chunk is indexed.
    EXPECT_EQ(sys.getres(0, "x"), nullptr);
}

TEST_F(PackTest, HeaderBlockTakesTheFirst64BytesOfEachPfhd) {
    std::vector<uint8_t> ten(10), hundred(100);
    for (int i = 0; i < 100; ++i) hundred[i] = uint8_t(i + 1);
    for (int i = 0; i < 10; ++i) ten[i] = uint8_t(200 + i);
    struct Case {
        const char* what;
        std::vector<const std::vector<uint8_t>*> blocks;
        std::vector<uint8_t> expected;
    };
    // A 10-byte PFHD fills the first 10 bytes and leaves the rest zero, and a 100-byte one gives
    // its first 64. A later PFHD overwrites the start of what an earlier one left.
    std::vector<uint8_t> only_ten(64, 0), only_hundred(hundred.begin(), hundred.begin() + 64),
        hundred_then_ten = only_hundred;
    std::copy(ten.begin(), ten.end(), only_ten.begin());
    std::copy(ten.begin(), ten.end(), hundred_then_ten.begin());
    const Case cases[] = {
        {"10 bytes", {&ten}, only_ten},
        {"100 bytes", {&hundred}, only_hundred},
        {"100 then 10", {&hundred, &ten}, hundred_then_ten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ko_packwriter w;
        for (const auto* b : c.blocks) w.add(PFHD, "hdr", b->data(), uint32_t(b->size()));
        w.add(RAWD, "after", "z", 1);
        ko_packsystem sys;
        ASSERT_EQ(sys.openpack(write("p.pak", w).c_str()), 0);
        EXPECT_EQ(std::vector<uint8_t>(sys.packs[0]->header, sys.packs[0]->header + 64), c.expected);
        PackResource* after = sys.getres(RAWD, "after");
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(*sys.getdata(after), 'z');
        // The PFHD chunk is also indexed as a record of its own.
        EXPECT_NE(sys.getres(PFHD, "hdr"), nullptr);
    }
}

TEST_F(PackTest, RecordsSortByUnsignedBytesAndGrowPast64) {
    ko_packwriter w;
    std::vector<std::string> names;
    // Names r0 to r199 are written in descending order, so the index has to sort them.
    for (int i = 199; i >= 0; --i) names.push_back("r" + std::to_string(i));
    names.push_back("\xC3\xA9t\xC3\xA9");  // bytes above 127 sort after ASCII
    names.push_back("r1");                // a duplicate name
    names.push_back("r");                 // a prefix sorts first
    for (const auto& n : names) w.add(RAWD, n.c_str(), n.c_str(), uint32_t(n.size()));
    ko_packsystem sys;
    ASSERT_EQ(sys.openpack(write("p.pak", w).c_str()), 0);
    const ko_packparser* p = sys.packs[0];
    // Both copies of r1 are kept, so the count equals the 203 chunks written.
    ASSERT_EQ(p->count, int(names.size()));
    // The record table has grown to a capacity of 256 to hold 203 records.
    EXPECT_EQ(p->capacity, 256);
    for (int i = 1; i < p->count; ++i)
        EXPECT_LE(std::strcmp(p->records[i - 1].name, p->records[i].name), 0) << i;
    EXPECT_STREQ(p->records[0].name, "r");
    EXPECT_STREQ(p->records[p->count - 1].name, "\xC3\xA9t\xC3\xA9");
    for (const auto& n : names) {
        PackResource* r = sys.getres(RAWD, n.c_str());
        ASSERT_NE(r, nullptr) << n;
        // Each payload equals its name; the two r1 records carry the same bytes, so either may be
        // the one found.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(sys.getdata(r)), r->size), n);
    }
}

TEST_F(PackTest, MalformedTailEndsTheIndexAndKeepsWhatCameBefore) {
    ko_packwriter good;
    good.add(RAWD, "first", "12345", 5);
    ko_packwriter tail;
    tail.add(RAWD, "second", "abcdefgh", 8);  // N 7, name 9..15, payload 16..23
    struct Case {
        const char* what;
        size_t tail_bytes;  // how much of the second chunk remains
        std::vector<std::string> names;
    };
    // The cut points fall inside the tag, inside the size, before the length byte, inside the name
    // and inside the payload. Only the full 24 bytes, whose payload already ends on a multiple of
    // 4, give a second record.
    const Case cases[] = {
        {"fragment of a tag", 3, {"first"}},
        {"size cut", 6, {"first"}},
        {"name length missing", 8, {"first"}},
        {"name cut", 12, {"first"}},
        {"payload cut", 20, {"first"}},
        {"padding needs none", 24, {"first", "second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good.bytes;
        b.insert(b.end(), tail.bytes.begin(), tail.bytes.begin() + c.tail_bytes);
        ko_packsystem sys;
        ASSERT_EQ(sys.openpack(write("p.pak", b).c_str()), 0);
        EXPECT_EQ(names_of(sys.packs[0]), c.names);
        EXPECT_EQ(std::memcmp(sys.getdata(sys.getres(RAWD, "first")), "12345", 5), 0);
    }
    // A size that claims more than the file holds, on a chunk that is not the last.
    std::vector<uint8_t> b = good.bytes;
    b.insert(b.end(), tail.bytes.begin(), tail.bytes.end());
    b.insert(b.end(), good.bytes.begin(), good.bytes.end());
    // Byte 4 of the second chunk is the low byte of its size, so the size becomes 0xF0, 240 bytes,
    // past the end of the 64-byte file. Indexing stops there, and the third chunk, a copy of
    // "first", is not reached.
    b[good.bytes.size() + 4] = 0xF0;
    ko_packsystem sys;
    ASSERT_EQ(sys.openpack(write("p.pak", b).c_str()), 0);
    EXPECT_EQ(names_of(sys.packs[0]), std::vector<std::string>{"first"});
}

TEST_F(PackTest, NameWithoutNulIsCutAtItsLength) {
    ko_packwriter w;
    w.add(RAWD, "abc", "12345", 5);
    // The index takes N characters as the name, whatever byte ends them, so this record reads as
    // "abcd".
    w.bytes[12] = 'd';  // the NUL of "abc" becomes a fourth character
    w.add(RAWD, "e", "6", 1);
    // The second chunk starts at 24, and 24 + 8 is its length byte.
    w.bytes[24 + 8] = 0;  // name length 0: an empty name
    ko_packsystem sys;
    ASSERT_EQ(sys.openpack(write("p.pak", w).c_str()), 0);
    // The index keeps both names, which ko_chunkreader refuses (RefusesWhatRunsPastItsEnd); the
    // empty name sorts first.
    EXPECT_EQ(names_of(sys.packs[0]), (std::vector<std::string>{"", "abcd"}));
    EXPECT_EQ(std::memcmp(sys.getdata(sys.getres(RAWD, "abcd")), "12345", 5), 0);
}

TEST_F(PackTest, OpenFailuresLeaveNothingBehind) {
    ko_packsystem sys;
    std::string missing = dir + "/missing.pak";
    testing::internal::CaptureStderr();
    // A missing file gives -1 and this exact message, and leaves pack_count at 0 and the first
    // slot null.
    EXPECT_EQ(sys.openpack(missing.c_str()), -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "ERROR[ko_packparser::ko_packparser()]:\n  Couldn't Open " + missing + "\n");
    EXPECT_EQ(sys.pack_count, 0);
    EXPECT_EQ(sys.packs[0], nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sys.openpack(dir.c_str()), -1);  // a folder is no pack
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR[ko_packparser::ko_packparser()]:\n  Couldn't Open " + dir + "\n");
    // A null path is refused too; stderr is not captured here, so only the result and the count
    // are checked.
    EXPECT_EQ(sys.openpack(nullptr), -1);
    EXPECT_EQ(sys.pack_count, 0);

    ko_packwriter w;
    w.add(RAWD, "x", "1", 1);
    std::string path = write("p.pak", w);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sys.openpack(path.c_str()), 0);
    // A successful open logs one "Parsing Pack:" line with the path.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Parsing Pack:" + path + "\n");
}

TEST_F(PackTest, PackOver4GBIsRefused) {
    std::string path = dir + "/big.pak";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // truncate extends the empty file sparsely to 2^32 + 16 bytes, just past what 32-bit offsets
    // can hold; where that is refused, the test is skipped.
    if (truncate(path.c_str(), off_t(1) << 32 | 16) != 0) GTEST_SKIP() << "no sparse files here";
    ko_packsystem sys;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sys.openpack(path.c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than 4 GB"), std::string::npos);
    EXPECT_EQ(sys.pack_count, 0);
}

TEST_F(PackTest, At256TypesAndPacksTheNextIsRefused) {
    ko_packsystem sys;
    // Counting starts at type_count, since a new ko_packsystem already holds some types, and fills
    // the table to PACK_MAX_TYPES.
    for (int i = sys.type_count; i < PACK_MAX_TYPES; ++i) ASSERT_EQ(sys.registertype(FourCC(i * 7919), nullptr, nullptr), 0);
    testing::internal::CaptureStderr();
    // With the table full, one more type is refused with an ERROR message, and type_count stays at
    // the limit.
    EXPECT_EQ(sys.registertype(IMAG, nullptr, nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR"), std::string::npos);
    EXPECT_EQ(sys.type_count, PACK_MAX_TYPES);
    // Tags stay strictly ascending after all the inserts.
    for (int i = 1; i < sys.type_count; ++i) EXPECT_LT(sys.types[i - 1].tag, sys.types[i].tag);

    ko_packwriter w;
    w.add(RAWD, "x", "1", 1);
    std::string path = write("p.pak", w);
    testing::internal::CaptureStderr();
    // The same file may be opened again and again, each open taking a slot. The open after
    // PACK_MAX_PACKS is refused, while the packs already open still serve lookups.
    for (int i = 0; i < PACK_MAX_PACKS; ++i) ASSERT_EQ(sys.openpack(path.c_str()), 0);
    EXPECT_EQ(sys.openpack(path.c_str()), -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR[ko_packsystem::openpack()]"), std::string::npos);
    EXPECT_EQ(sys.pack_count, PACK_MAX_PACKS);
    EXPECT_NE(sys.getres(RAWD, "x"), nullptr);
    EXPECT_EQ(sys.getres(RAWD, "y"), nullptr);
}

TEST_F(PackTest, DamagedPacksNeverReadOutOfBounds) {
    ko_packwriter inner;
    inner.add(fourcc("HEAD"), "h", "12345678", 8);
    inner.add(fourcc("DATA"), "data", "abcdefghijk", 11);
    ko_packwriter w;
    w.add(PFHD, "hdr", "header", 6);
    // Twelve records with nested payloads, alternating IMAG and RAWD tags, follow a PFHD header.
    for (int i = 0; i < 12; ++i) w.add(i % 2 ? RAWD : IMAG, ("n" + std::to_string(i)).c_str(), inner);
    uint32_t seed = 12345;
    // The fixed seed makes every round the same on each run; the comma operator updates seed and
    // returns it shifted down by 8.
    auto next_random = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> b = w.bytes;
        int flips = 1 + int(next_random() % 8);
        // Up to 8 random bytes are overwritten, and the file is then cut at a random length from 0
        // to its full size.
        for (int f = 0; f < flips; ++f) b[next_random() % b.size()] = uint8_t(next_random());
        b.resize(next_random() % (b.size() + 1));
        ko_packsystem sys;
        sys.registertype(IMAG, nullptr, nullptr);
        // openpack must still succeed on every such file, indexing whatever part it can read.
        ASSERT_EQ(sys.openpack(write("p.pak", b).c_str()), 0);
        const ko_packparser* p = sys.packs[0];
        for (int i = 0; i < p->count; ++i) {
            PackResource* r = &p->records[i];
            // Each indexed record must lie inside the file; the sum is taken in 64 bits, so a huge
            // offset plus size cannot wrap.
            ASSERT_LE(uint64_t(r->offset) + r->size, b.size());
            uint8_t* data = sys.getdata(r);
            // getdata must return exactly the file's bytes at the record's offset.
            ASSERT_EQ(std::memcmp(data, b.data() + r->offset, r->size), 0);
            ko_chunkreader cr(data, 0, r->size);
            FourCC tag;
            const char* name;
            uint32_t size;
            const uint8_t* payload;
            // Reading the nested payload must keep every inner payload inside the record and every
            // name shorter than 255 characters.
            while (cr.next(&tag, &name, &size, &payload)) {
                ASSERT_LE(payload + size, data + r->size);
                ASSERT_LT(std::strlen(name), 255u);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Lookup

TEST_F(PackTest, GetresSearchesPacksInOrderAndMatchesTags) {
    ko_packsystem sys;
    sys.registertype(IMAG, nullptr, nullptr);
    sys.registertype(SAMP, nullptr, nullptr);
    sys.registertype(MIDI, nullptr, nullptr);
    ko_packwriter one, two;
    one.add(SAMP, "shared", "s", 1);
    one.add(SAMP, "only1", "1", 1);
    two.add(IMAG, "shared", "i", 1);
    two.add(RAWD, "only2", "2", 1);
    ASSERT_EQ(sys.openpack(write("one.pak", one).c_str()), 0);
    ASSERT_EQ(sys.openpack(write("two.pak", two).c_str()), 0);
    struct Case {
        FourCC tag;
        const char* name;
        int pack;  // -1 for none
        FourCC found;
    };
    // With tag 0, "shared" resolves to pack 0's SAMP, because packs are searched in the order they
    // were opened. A given tag must match exactly, so MIDI finds nothing. Names are case
    // sensitive, and an empty name finds nothing.
    const Case cases[] = {
        {IMAG, "shared", 1, IMAG}, {SAMP, "shared", 0, SAMP}, {0, "shared", 0, SAMP},
        {MIDI, "shared", -1, 0},   {0, "only2", 1, RAWD},     {SAMP, "only1", 0, SAMP},
        {IMAG, "only1", -1, 0},    {0, "Shared", -1, 0},      {0, "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        PackResource* r = sys.getres(c.tag, c.name);
        std::string log = testing::internal::GetCapturedStderr();
        // A failed lookup warns with the name and the tag's four characters, lowest byte first.
        // With tag 0 those are NUL characters, which %c writes into the expected text and n
        // counts.
        if (c.pack < 0) {
            EXPECT_EQ(r, nullptr);
            char want[128];
            int n = std::snprintf(want, sizeof want, "WARNING:ko_packsystem::getres() %s[%c%c%c%c] Not Found.\n",
                                  c.name, char(c.tag), char(c.tag >> 8), char(c.tag >> 16), char(c.tag >> 24));
            EXPECT_EQ(log, std::string(want, size_t(n)));
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->pack, sys.packs[c.pack]);
            EXPECT_EQ(r->tag, c.found);
            // A found resource logs nothing.
            EXPECT_EQ(log, "");
        }
    }
    testing::internal::CaptureStderr();
    // A null name gives null without any warning.
    EXPECT_EQ(sys.getres(IMAG, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PackSystem, GetresWithoutPacksWarns) {
    ko_packsystem sys;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sys.getres(MIDI, "song"), nullptr);
    // With no pack open, the lookup still warns in the same form.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING:ko_packsystem::getres() song[MIDI] Not Found.\n");
}

TEST(PackSystem, TypeTableStaysSortedAsTypesArrive) {
    ko_packsystem sys;
    for (FourCC t : {fourcc("SCRP"), IMAG, SAMP, MIDI, fourcc("OOID")}) sys.registertype(t, nullptr, nullptr);
    // A new system starts with two types of its own, so five registrations give seven.
    ASSERT_EQ(sys.type_count, 7);
    for (int i = 1; i < sys.type_count; ++i) EXPECT_LT(sys.types[i - 1].tag, sys.types[i].tag);
}

// ---------------------------------------------------------------------------
// Payloads and objects

int loads = 0;
// Counters for the callbacks, shared by all PackObjectTest tests and zeroed in its SetUp.
int unloads = 0;
int guard_depth = 0;
int guard_entries = 0;
bool payload_seen_in_load = false;

// Notes whether the payload was present when the load began. It then copies the payload, read
// through the global packsys, into a new std::string that becomes the resource's object.
int count_load(PackResource* r) {
    ++loads;
    payload_seen_in_load = r->payload != nullptr;
    uint8_t* d = packsys->getdata(r);
    r->object = new std::string(reinterpret_cast<char*>(d), r->size);
    return 0;
}
// Counts the attempt and fails without an object, to show what getobj and loadall do after a
// failed load.
int failing_load(PackResource*) {
    ++loads;
    return -1;
}
// Frees the string count_load made.
int count_unload(PackResource* r) {
    ++unloads;
    delete static_cast<std::string*>(r->object);
    return 0;
}
// guard_depth rises and falls with each guarded read, so 0 afterwards shows that enter and leave
// were paired; guard_entries counts the reads.
void guard_enter() {
    ++guard_depth;
    ++guard_entries;
}
void guard_leave() { --guard_depth; }

class PackObjectTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        loads = unloads = guard_entries = guard_depth = 0;
        sys = new ko_packsystem;
        // count_load reads through the global packsys, so it must point at this system.
        packsys = sys;
        sys->registertype(IMAG, count_load, count_unload);
        // BADL pairs the failing load with count_unload.
        sys->registertype(fourcc("BADL"), failing_load, count_unload);
        ko_packwriter w;
        w.add(IMAG, "pic1", "image one", 9);
        w.add(IMAG, "pic2", "image two", 9);
        w.add(fourcc("BADL"), "bad", "x", 1);
        w.add(RAWD, "raw", "raw bytes", 9);
        // A zero-length RAWD record, for checking getdata on an empty payload.
        w.add(RAWD, "empty", nullptr, 0);
        path = write("p.pak", w);
        ASSERT_EQ(sys->openpack(path.c_str()), 0);
    }
    void TearDown() override {
        // Deleting the system must clear packsys, as the next check shows. The guard is global
        // too, so it is cleared for the next test.
        delete sys;
        EXPECT_EQ(packsys, nullptr);
        ko_pack_set_guard(nullptr, nullptr);
        PackTest::TearDown();
    }
    ko_packsystem* sys = nullptr;
    std::string path;
};

TEST_F(PackObjectTest, GetdataReadsOnceUnderTheGuard) {
    ko_pack_set_guard(guard_enter, guard_leave);
    PackResource* r = sys->getres(RAWD, "raw");
    uint8_t* first = sys->getdata(r);
    EXPECT_EQ(guard_entries, 1);
    EXPECT_EQ(guard_depth, 0);
    // The file changes on disk; the cached payload is what a second call returns.
    std::vector<uint8_t> other(64, 'Z');
    write("p.pak", other);
    uint8_t* second = sys->getdata(r);
    EXPECT_EQ(first, second);
    // No guard entry on the second call shows that no file read took place.
    EXPECT_EQ(guard_entries, 1);
    EXPECT_EQ(std::memcmp(second, "raw bytes", 9), 0);
    // A zero-length payload still gives a non-null pointer.
    EXPECT_NE(sys->getdata(sys->getres(RAWD, "empty")), nullptr);
}

TEST_F(PackObjectTest, GetobjBuildsOnDemandAndLeavesPayloadsAsTheyWere) {
    // No load callback: null, and the payload stays as it was (absent, then cached).
    PackResource* raw = sys->getres(RAWD, "raw");
    EXPECT_EQ(sys->getobj(raw), nullptr);
    EXPECT_EQ(raw->payload, nullptr);
    uint8_t* cached = sys->getdata(raw);
    EXPECT_EQ(sys->getobj(raw), nullptr);
    EXPECT_EQ(raw->payload, cached);
    EXPECT_EQ(sys->getobj(nullptr), nullptr);

    PackResource* pic = sys->getres(IMAG, "pic1");
    auto* obj = static_cast<std::string*>(sys->getobj(pic));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(*obj, "image one");
    // getobj had fetched the payload before calling the load.
    EXPECT_TRUE(payload_seen_in_load);
    EXPECT_EQ(pic->payload, nullptr);  // fetched for the load only
    // A second getobj returns the same object and does not load again.
    EXPECT_EQ(sys->getobj(pic), obj);
    EXPECT_EQ(loads, 1);

    // A payload fetched before stays cached after the load.
    PackResource* pic2 = sys->getres(IMAG, "pic2");
    uint8_t* kept = sys->getdata(pic2);
    ASSERT_NE(sys->getobj(pic2), nullptr);
    EXPECT_EQ(pic2->payload, kept);

    PackResource* bad = sys->getres(0, "bad");
    // A failed load gives null and keeps no payload either.
    EXPECT_EQ(sys->getobj(bad), nullptr);
    EXPECT_EQ(bad->payload, nullptr);
}

TEST_F(PackObjectTest, LoadallBuildsEveryObjectAndKeepsNoPayloads) {
    sys->loadall();
    // RAWD records have no load callback, so loadall does not build them.
    EXPECT_EQ(loads, 3);  // two images and the failing load
    for (int i = 0; i < sys->packs[0]->count; ++i) {
        const PackResource& r = sys->packs[0]->records[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.payload, nullptr);
        EXPECT_EQ(r.object != nullptr, r.tag == IMAG);
    }
    sys->loadall();
    // Objects already built are not loaded a second time.
    EXPECT_EQ(loads, 4);  // only the failed one is tried again
    delete sys;
    sys = nullptr;
    // Deleting the system unloads the two built objects; the failed record has none to unload.
    EXPECT_EQ(unloads, 2);
}

TEST_F(PackObjectTest, LoadallExceptLeavesOneTagToBeBuiltOnDemand) {
    // IMAG records are left unbuilt, with no payload cached, until getobj asks for one.
    sys->loadall_except(IMAG);
    EXPECT_EQ(loads, 1);  // the failing load only
    PackResource* pic = sys->getres(IMAG, "pic1");
    EXPECT_EQ(pic->object, nullptr);
    EXPECT_EQ(pic->payload, nullptr);
    ASSERT_NE(sys->getobj(pic), nullptr);
    EXPECT_EQ(*static_cast<std::string*>(pic->object), "image one");
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(sys->getres(IMAG, "pic2")->object, nullptr);
}

TEST_F(PackObjectTest, UnloadresFreesPayloadAndObject) {
    PackResource* raw = sys->getres(RAWD, "raw");
    // The record is copied whole, so memcmp can show that unloadres changed no byte of it.
    PackResource before = *raw;
    sys->unloadres(raw);  // neither payload nor object: nothing changes
    EXPECT_EQ(std::memcmp(&before, raw, sizeof before), 0);
    EXPECT_EQ(unloads, 0);
    // A null resource is ignored.
    sys->unloadres(nullptr);

    PackResource* pic = sys->getres(IMAG, "pic1");
    sys->getdata(pic);
    sys->getobj(pic);
    // With both a cached payload and a built object, unloadres frees both and calls the type's
    // unload once.
    sys->unloadres(pic);
    EXPECT_EQ(pic->payload, nullptr);
    EXPECT_EQ(pic->object, nullptr);
    EXPECT_EQ(unloads, 1);
    EXPECT_NE(sys->getobj(pic), nullptr);  // built again on demand
}

TEST_F(PackObjectTest, TypeRegisteredAfterOpenStillFindsItsCallbacks) {
    // Registering moves the table entries the records point at.
    sys->registertype(fourcc("AAAA"), nullptr, nullptr);
    PackResource* pic = sys->getres(IMAG, "pic1");
    EXPECT_EQ(pic->type->tag, IMAG);
    EXPECT_NE(sys->getobj(pic), nullptr);
}

TEST_F(PackObjectTest, UnreadablePayloadEndsTheProcessNamingPackAndResource) {
    PackResource* r = sys->getres(RAWD, "raw");
    // Cutting the file to 8 bytes after indexing leaves the record's payload unreadable.
    ASSERT_EQ(truncate(path.c_str(), 8), 0);
    // The process must exit with code 1 and a message naming the resource and then the pack path.
    EXPECT_EXIT(sys->getdata(r), testing::ExitedWithCode(1), "raw.*" + path);
}

}  // namespace
