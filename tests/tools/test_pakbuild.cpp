// The pack builder: reproducible output, the pack header, and messages that
// name the file and line of a fault.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <fstream>

#include "gfx/gfx.h"
#include "pack/pack.h"
#include "pack_fixture.h"

namespace {

// Assembles a 32-bit value with the byte at `at` as the lowest, so bytes 0x54 0x5A 0x50 0x4B give
// 0x4B505A54. There is no bounds check: the caller must make sure at + 3 is inside the vector.
uint32_t u32_at(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Binary mode writes the text byte for byte with no newline translation. The stream closes when
// `f` leaves scope, so the program run afterwards sees the whole file.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Succeeds when stat can find the path. The error test uses it to prove that a failed build leaves
// no pack behind.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Builds the game pack twice into two different paths and compares them byte for byte. Any part of
// the build whose output varied from run to run would show up as a size or byte difference.
TEST(Pakbuild, SameInputGivesByteIdenticalPack) {
    std::string first = test_temp_dir() + "/repro1.pak", second = test_temp_dir() + "/repro2.pak", out;
    ASSERT_EQ(build_game_pack(first, &out), 0) << out;
    ASSERT_EQ(build_game_pack(second, &out), 0) << out;
    std::vector<unsigned char> a = read_all(first), b = read_all(second);
    // Guards against both builds being empty, since two empty vectors would compare equal and
    // pass.
    ASSERT_GT(a.size(), 0u);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "two builds of the same assets differ";
}

TEST(Pakbuild, PackStartsWithHeaderCountingEveryResource) {
    ASSERT_FALSE(built_pack().empty());
    std::vector<unsigned char> pak = read_all(built_pack());
    // A file shorter than this fails here, before a reader is made over it.
    ASSERT_GE(pak.size(), 32u);
    ko_chunkreader reader(pak.data(), 0, uint32_t(pak.size()));
    FourCC tag;
    const char* name;
    uint32_t size;
    const uint8_t* payload;
    // next returns 1 while it can read a chunk. The first chunk must be the header, whose 12-byte
    // payload is three little-endian words: the magic, the version (1) and the chunk count.
    ASSERT_EQ(reader.next(&tag, &name, &size, &payload), 1);
    ASSERT_EQ(tag, fourcc("PFHD"));
    ASSERT_EQ(size, 12u);
    std::vector<unsigned char> header(payload, payload + size);
    EXPECT_EQ(u32_at(header, 0), 0x4B505A54u);  // "TZPK"
    EXPECT_EQ(u32_at(header, 4), 1u);
    // Counts every chunk after the header and checks that no second header appears among them.
    uint32_t chunks = 0;
    while (reader.next(&tag, &name, &size, &payload)) {
        EXPECT_NE(tag, fourcc("PFHD"));
        ++chunks;
    }
    // When the loop ends, the reader's position must equal the file size, so the chunks tile the
    // file exactly. A wrong chunk length leaves it short of or past the end.
    EXPECT_EQ(reader.pos, uint32_t(pak.size())) << "the last chunk runs past the end";
    // The header's third word must equal the number of chunks that follow it, and it does not
    // count the header itself.
    EXPECT_EQ(u32_at(header, 8), chunks);
}

// Each fault in a tiny asset folder is reported with the file and line that hold it,
// and no pack is written.
TEST(Pakbuild, ErrorsNameFileAndLine) {
    std::string dir = test_temp_dir() + "/bad_assets";
    // The results of mkdir are not checked, so a directory left from an earlier run is reused.
    mkdir(dir.c_str(), 0777);
    mkdir((dir + "/images").c_str(), 0777);
    write_text(dir + "/images/ok.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'><rect width='2' height='2'/></svg>\n");
    // The rect element is never closed, so the XML parse of this file fails on a later line.
    write_text(dir + "/images/broken.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'>\n<rect width='2' height='2'>\n"
               "</svg>\n");
    write_text(dir + "/bad.manifest",
               "# a comment line\n"
               "svg Good images/ok.svg\n"
               "\n"
               "nosuch Thing images/ok.svg\n"
               "svg Broken images/broken.svg\n"
               "svg Missing images/none.svg\n"
               "svg Good images/ok.svg\n"
               "svg Sized images/ok.svg size=big\n"
               "svg\n");
    std::string out_pak = dir + "/out.pak", out;
    // Passes the asset folder and the output path. run_capture stores the program's output in
    // `out` and returns its exit status.
    int rc = run_capture(pakbuild_program() + " " + dir + " " + out_pak, &out);
    EXPECT_NE(rc, 0);
    EXPECT_FALSE(exists(out_pak));
    const std::string m = dir + "/bad.manifest";
    struct Case {
        std::string text;
    } cases[] = {
        {m + ":4: unknown converter 'nosuch'"},
        {m + ":6: Missing: "},
        {m + ":7: Good: resource name used twice"},
        {m + ":8: Sized: size must be WxH"},
        {m + ":9: expected: <converter> <resource-name> <source>"},
    };
    // Each message is matched as a substring. For Missing, only the prefix up to the name is
    // checked.
    for (const Case& c : cases) EXPECT_NE(out.find(c.text), std::string::npos) << c.text << "\nin:\n" << out;
    // The broken SVG is named with the line where the XML parser gave up.
    std::string svg_at = m + ":5: Broken: " + dir + "/images/broken.svg:";
    size_t p = out.find(svg_at);
    ASSERT_NE(p, std::string::npos) << out;
    // The character right after the SVG path and its colon must be a digit, which is the line
    // number the parser reported.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out[p + svg_at.size()]))) << out;
    EXPECT_EQ(out.find("bad.manifest:2:"), std::string::npos) << out;
}

// Conversion of an SVG to RGB565: alpha below one half becomes the key, an opaque pixel of
// the key's colour becomes 0x001E; region= renders one rectangle of the picture.
TEST(Pakbuild, SvgPixelsFollowTheKeyRules) {
    std::string dir = test_temp_dir() + "/key_rules";
    mkdir(dir.c_str(), 0777);
    // A 4x1 picture: opaque red, opaque blue, green at alpha 0.4 and white at alpha 0.6.
    // dither=none makes the expected RGB565 values exact.
    write_text(dir + "/p.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='1'>"
               "<rect x='0' width='1' height='1' fill='#ff0000'/>"
               "<rect x='1' width='1' height='1' fill='#0000ff'/>"
               "<rect x='2' width='1' height='1' fill='#00ff00' fill-opacity='0.4'/>"
               "<rect x='3' width='1' height='1' fill='#ffffff' fill-opacity='0.6'/></svg>\n");
    // region=1,0,2,1 selects pixels 1 and 2 of the single row, so Part should equal the middle two
    // values of Whole.
    write_text(dir + "/p.manifest",
               "svg Whole p.svg dither=none\n"
               "svg Part p.svg region=1,0,2,1 dither=none\n");
    std::string pak = dir + "/p.pak", out;
    ASSERT_EQ(run_capture(pakbuild_program() + " " + dir + " " + pak, &out), 0) << out;

    ko_packsystem sys;
    // The IMAG loader is registered before openpack, so those resources load as lum_texture
    // objects.
    sys.registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    ASSERT_EQ(sys.openpack(pak.c_str()), 0);
    packsys = &sys;
    struct Case {
        const char* name;
        std::vector<uint16_t> pixels;
    } cases[] = {
        {"Whole", {0xF800, 0x001E, 0x001F, 0xFFFF}},
        {"Part", {0x001E, 0x001F}},
    };
    for (const Case& c : cases) {
        // The resource is looked up by type and name, and getobj returns the object the loader
        // made for it.
        const lum_texture* t = static_cast<const lum_texture*>(sys.getobj(sys.getres(fourcc("IMAG"), c.name)));
        ASSERT_TRUE(t && t->pixels) << c.name;
        // Width must equal the expected pixel count, and only row 0 exists, so the whole picture
        // is compared.
        ASSERT_EQ(t->width(), int(c.pixels.size())) << c.name;
        ASSERT_EQ(t->height(), 1) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(t->pixels, t->pixels + t->width()), c.pixels) << c.name;
    }
    packsys = nullptr;
}

// A font file holding plain text must fail the build. The message names the manifest line, the
// resource and the font path.
TEST(Pakbuild, FontThatCannotBeReadIsAnError) {
    std::string dir = test_temp_dir() + "/bad_font";
    mkdir(dir.c_str(), 0777);
    write_text(dir + "/f.manifest", "font Font_X not_a_font.ttf cell=8\n");
    write_text(dir + "/not_a_font.ttf", "plain text");
    std::string out;
    EXPECT_NE(run_capture(pakbuild_program() + " " + dir + " " + dir + "/out.pak", &out), 0);
    EXPECT_NE(out.find(dir + "/f.manifest:1: Font_X: " + dir + "/not_a_font.ttf"), std::string::npos) << out;
}

TEST(Pakbuild, FontconfigNameMustMatchExactly) {
    std::string dir = test_temp_dir() + "/fc_font";
    mkdir(dir.c_str(), 0777);
    // fontconfig offers its nearest font for any name; a wrong name still has to fail.
    write_text(dir + "/f.manifest", "font Font_X fontconfig:NoSuchFont-Bold cell=8\n");
    std::string out;
    // A nonexistent family with an exact-match rule must produce a nonzero exit status and an
    // explicit message.
    EXPECT_NE(run_capture(pakbuild_program() + " " + dir + " " + dir + "/out.pak", &out), 0);
    EXPECT_NE(out.find("f.manifest:1: Font_X: fontconfig has no font named NoSuchFont-Bold"), std::string::npos)
        << out;
}

}  // namespace
