// Level codes: every campaign level goes through a code and back unchanged in
// a code of well under 1,000 characters, and hostile codes are refused with
// their own reason, without unpacking more than the cap.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levelcode/levelcode.h"

namespace {

// Reads the whole file in binary mode, so line ends reach the encoder exactly as stored and the
// round trip can be compared byte for byte.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Raw deflate of bytes with base64url and the version before it, made here
// independently of the encoder, so a hostile stream can be built on purpose.
std::string code_of_stream(const std::vector<uint8_t>& packed) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // The version character leads, and the 6-bit digits follow it.
    std::string out(1, LEVEL_CODE_VERSION);
    uint32_t bits = 0;
    int held = 0;
    // Each byte is shifted into `bits`, and every full 6-bit group is emitted from the top. For
    // example, the single byte 0x41 gives the digit at index 16 ('Q') with 2 bits left over. The
    // high bits that pile up in `bits` are never read again, because each emit masks with 63.
    for (uint8_t b : packed) {
        bits = (bits << 8) | b;
        for (held += 8; held >= 6;) out += digits[(bits >> (held -= 6)) & 63];
    }
    // Leftover bits are shifted up and filled with zeros into one last digit, so 0x41 ends as
    // "QQ"; no '=' padding is added.
    if (held) out += digits[(bits << (6 - held)) & 63];
    return out;
}

std::vector<uint8_t> raw_deflate(const std::string& text) {
    z_stream z{};
    // Window bits of -15 make zlib write a stream with no zlib header or trailer, at the strongest
    // level 9.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole output, so the single deflate call with Z_FINISH
    // completes and total_out is the full stream length.
    std::vector<uint8_t> out(deflateBound(&z, uLong(text.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

TEST(LevelCode, EveryCampaignLevelComesBackUnchangedInAShortCode) {
    int longest = 0, total = 0, count = 0;
    std::string sizes;
    // Level numbers 1 to 50 are tried and absent files are skipped, so the assertion after the
    // loop is what stops the test from passing with no level found.
    for (int n = 1; n <= 50; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/assets/levels/level%02d.txt", TAZZLE_SOURCE_DIR, n);
        std::ifstream probe(name);
        if (!probe) continue;
        const std::string source = read_text(name);
        const std::string code = level_code_encode(source);
        ASSERT_FALSE(code.empty()) << name;
        EXPECT_TRUE(level_code_looks_like(code)) << name;
        std::string back, error;
        ASSERT_EQ(0, level_code_decode(code, &back, &error)) << name << ": " << error;
        EXPECT_EQ(source, back) << name;
        // Besides the exact round trip, every campaign code must stay under 1000 characters; the
        // printed sizes show how close each one comes.
        EXPECT_LT(code.size(), 1000u) << name;
        longest = std::max(longest, int(code.size()));
        total += int(code.size());
        ++count;
        sizes += (sizes.empty() ? "" : " ") + std::to_string(n) + ":" + std::to_string(code.size());
    }
    ASSERT_GT(count, 0);
    std::printf("level code sizes (level:characters): %s\nlongest %d, mean %d over %d levels\n", sizes.c_str(),
                longest, total / count, count);
}

TEST(LevelCode, SourcesAtTheCapAndAroundIt) {
    const std::string at_cap(size_t(LEVEL_CODE_MAX_SOURCE), 'x');
    std::string back, error;
    ASSERT_EQ(0, level_code_decode(level_code_encode(at_cap), &back, &error)) << error;
    EXPECT_EQ(at_cap, back);
    // One character past LEVEL_CODE_MAX_SOURCE, encoding refuses with an empty code.
    EXPECT_EQ("", level_code_encode(at_cap + "x"));
    // Text that deflate cannot shrink still fits the length cap at the source cap.
    std::string noise;
    uint32_t state = 12345;
    while (noise.size() < size_t(LEVEL_CODE_MAX_SOURCE)) {
        // A fixed-seed generator makes the same noise on each run; each character falls between '
        // ' and '}', 94 printable values.
        state = state * 1103515245u + 12345u;
        noise += char(' ' + (state >> 16) % 94);
    }
    const std::string code = level_code_encode(noise);
    // The cap on code length is checked at the worst case, the longest source allowed that deflate
    // barely shrinks.
    ASSERT_LE(code.size(), size_t(LEVEL_CODE_MAX_CHARS));
    ASSERT_EQ(0, level_code_decode(code, &back, &error)) << error;
    EXPECT_EQ(noise, back);
    // Around a copied code: spaces, a line end, base64 padding.
    ASSERT_EQ(0, level_code_decode("  " + level_code_encode("theme ice\n") + "==\n", &back, &error)) << error;
    EXPECT_EQ("theme ice\n", back);
}

TEST(LevelCode, HostileCodesAreRefusedWithTheirReason) {
    const std::string good = level_code_encode("theme forest\nnode a anchor 10 10\n");
    std::vector<uint8_t> truncated = raw_deflate("theme forest\nnode a anchor 10 10\n");
    // Cutting the raw stream in half, and adding a zero byte after the end of another, build
    // streams the encoder never produces, for the "cut short" and "past the end" cases.
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> trailing = raw_deflate("theme forest\n");
    trailing.push_back(0x00);
    const std::string bomb(size_t(4) << 20, 'a');   // 4 MB of one letter packs into a few KB
    // Each reason is a fragment searched for in the error text. A '+' inserted at index 5 must be
    // reported at position 6. In "1AAAAA", five digits make 30 bits, three whole bytes plus a lone
    // 6-bit digit, which is reported as cut short.
    const struct {
        const char* what;
        std::string code;
        const char* reason;
    } cases[] = {
        {"empty", "", "is empty"},
        {"only spaces", "  \n", "is empty"},
        {"too long", std::string(1, LEVEL_CODE_VERSION) + std::string(size_t(LEVEL_CODE_MAX_CHARS), 'A'), "too long"},
        {"a later format", "2" + good.substr(1), "format \"2\""},
        {"not a code at all", "level01.txt", "not a level code"},
        {"a character outside base64url", good.substr(0, 5) + "+" + good.substr(5), "position 6"},
        {"a character too many", "1AAAAA", "cut short"},
        {"no data", std::string(1, LEVEL_CODE_VERSION), "cut short"},
        {"does not inflate", "1____________", "damaged"},
        {"cut short", code_of_stream(truncated), "cut short"},
        {"bytes after the end", code_of_stream(trailing), "past the end"},
        {"a deflate bomb", code_of_stream(raw_deflate(bomb)), "more than 16384 bytes"},
        {"one byte past the cap", code_of_stream(raw_deflate(std::string(size_t(LEVEL_CODE_MAX_SOURCE) + 1, 'a'))),
         "more than 16384 bytes"},
        {"binary source", code_of_stream(raw_deflate(std::string("theme\0forest", 12))), "NUL byte"},
    };
    for (const auto& c : cases) {
        // The source is filled beforehand, so the check after decoding shows that a refusal
        // empties it rather than leaving old text.
        std::string source = "left over", error;
        EXPECT_EQ(-1, level_code_decode(c.code, &source, &error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.what << ": " << error;
        EXPECT_EQ("", source) << c.what;
    }
}

// In these cases only a leading digit followed by base64url characters counts as a code; a path
// separator, a dot, a lone digit and empty text all read as file names.
TEST(LevelCode, ACodeIsToldFromAFileName) {
    const struct {
        const char* text;
        bool code;
    } cases[] = {
        {"1rVNLb9swDL4L2H8Q", true},   {"9abc", true},          {"level01.txt", false},
        {"./1abc", false},             {"/tmp/1abc", false},    {"1", false},
        {"1abc.txt", false},           {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, level_code_looks_like(c.text)) << c.text;
}
