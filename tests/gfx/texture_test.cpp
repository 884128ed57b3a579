// "IMAG" decoding: well-formed images, the exact log lines, and malformed images
// that must leave a texture without pixels instead of reading out of bounds.
#include <cstdlib>
#include <functional>
#include <memory>

#include "gfx_fixture.h"

using namespace gfx_fixture;

namespace {

// Every message reaches stderr, so the tests can check the texts.
const int log_on = setenv("TAZZLE_LOG", "16", 1);

// Stored row by row, three pixels wide and two high. The last three values are the pure red, green
// and blue words of the 5-6-5 layout.
const Pixels SIX = {0x0001, 0x0002, 0x0003, 0xF800, 0x07E0, 0x001F};  // a 3 x 2 image

TEST(Texture, LoadsHeaderAndPixels) {
    Loaded img(imag(image_chunks(3, 2, SIX)));
    ASSERT_NE(img.tex(), nullptr);
    EXPECT_EQ(img.tex()->width(), 3);
    EXPECT_EQ(img.tex()->height(), 2);
    ASSERT_NE(img.tex()->pixels, nullptr);
    // Compares the six words the texture keeps with those written into DATA.
    EXPECT_EQ(Pixels(img.tex()->pixels, img.tex()->pixels + 6), SIX);
}

TEST(Texture, LogsLoadUnsupportedAndUnload) {
    (void)log_on;
    // Format 2 with two DATA chunks: the expected log has one "Unsupported Format" line per DATA
    // chunk.
    ko_packwriter w;
    add(w, HEAD, head(2, 3, 2));
    add(w, DATA, data(SIX));
    add(w, DATA, data(SIX));
    // Capturing starts before `Loaded` is built, so the load line is caught. The inner block
    // destroys `img` before the text is read, so the unload line is caught too.
    testing::internal::CaptureStderr();
    {
        Loaded img(imag(w));
        EXPECT_EQ(img.tex()->pixels, nullptr);
    }
    // Both the load and unload lines name "fixture", the name `Loaded` gives its resource.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lum_tex_load(fixture)\n"
              "lum_texture::lum_texture() Unsupported Format.\n"
              "lum_texture::lum_texture() Unsupported Format.\n"
              "lum_tex_unload(fixture)\n");
}

TEST(Texture, UnloadOfNothingOnlyLogs) {
    // A zeroed resource has no object. `name` is set because the unload line logs it.
    PackResource res{};
    res.name = const_cast<char*>("none");
    EXPECT_EQ(lum_tex_unload(&res), 0);
    EXPECT_EQ(res.object, nullptr);
}

// Each case builds a payload; the texture must exist, with or without the pixels given.
struct ImageCase {
    const char* what;
    // Built inside the loop, so each case gets its own payload.
    std::function<std::vector<uint8_t>()> payload;
    bool has_pixels;
    Pixels expect;  // when has_pixels
    int width;      // header width afterwards
};

// Writes the chunks in list order, with empty names. Returns the uncompressed chunk bytes, before
// `imag` wraps them.
std::vector<uint8_t> chunks_of(std::initializer_list<std::pair<FourCC, std::vector<uint8_t>>> list) {
    ko_packwriter w;
    for (auto& c : list) add(w, c.first, c.second);
    return w.bytes;
}

// Takes a copy and keeps only its first n bytes.
std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

const Pixels FOUR = {1, 2, 3, 4};  // a 2 x 2 image

// A 20-byte HEAD: the usual 8 bytes, then 0xEE filler, with byte 16 set to 9.
std::vector<uint8_t> long_head() {
    std::vector<uint8_t> h = head(1, 2, 2);
    h.resize(20, 0xEE);
    h[16] = 9;  // beyond the 16 header bytes: must not be taken as anything
    return h;
}

// Width is checked even when pixels are rejected. It stays 0 when decoding fails before any HEAD
// is read, and it takes the last HEAD's width otherwise.
const ImageCase IMAGE_CASES[] = {
    {"an 8-byte HEAD is complete", [] { return imag(image_chunks(2, 2, FOUR)); }, true, FOUR, 2},
    {"other chunks are ignored",
     [] { return imag(chunks_of({{fourcc("JUNK"), {1, 2, 3}}, {HEAD, head(1, 2, 2)}, {DATA, data(FOUR)}})); }, true,
     FOUR, 2},
    {"a HEAD over 16 bytes keeps its first 16",
     [] { return imag(chunks_of({{HEAD, long_head()}, {DATA, data(FOUR)}})); }, true, FOUR, 2},
    {"a second DATA replaces the first",
     [] { return imag(chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data({9, 9, 9, 9})}, {DATA, data(FOUR)}})); }, true,
     FOUR, 2},
    {"a bad second DATA keeps the first",
     [] { return imag(chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data(FOUR)}, {DATA, data({1})}})); }, true, FOUR, 2},
    {"a longer DATA is read for its size only",
     [] { return imag(chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data({1, 2, 3, 4, 5, 6})}})); }, true, FOUR, 2},
    {"format 2", [] { return imag(chunks_of({{HEAD, head(2, 2, 2)}, {DATA, data(FOUR)}})); }, false, {}, 2},
    {"DATA before HEAD", [] { return imag(chunks_of({{DATA, data(FOUR)}, {HEAD, head(1, 2, 2)}})); }, false, {}, 2},
    {"no DATA", [] { return imag(chunks_of({{HEAD, head(1, 2, 2)}})); }, false, {}, 2},
    {"short DATA", [] { return imag(chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data({1, 2, 3})}})); }, false, {}, 2},
    {"width 0", [] { return imag(chunks_of({{HEAD, head(1, 0, 2)}, {DATA, data(FOUR)}})); }, false, {}, 0},
    {"height 0", [] { return imag(chunks_of({{HEAD, head(1, 2, 0)}, {DATA, data(FOUR)}})); }, false, {}, 2},
    {"width 4097", [] { return imag(chunks_of({{HEAD, head(1, 4097, 1)}, {DATA, data(FOUR)}})); }, false, {}, 4097},
    {"65535 x 65535 with a short DATA",
     [] { return imag(chunks_of({{HEAD, head(1, 65535, 65535)}, {DATA, data(FOUR)}})); }, false, {}, 65535},
    {"a later HEAD changing the size drops the pixels",
     [] { return imag(chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data(FOUR)}, {HEAD, head(1, 4, 4)}})); }, false, {},
     4},
    {"a chunk running past the data ends the walk",
     [] {
         // A DATA chunk of 8 bytes, which is four pixels.
         std::vector<uint8_t> raw = chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data(FOUR)}});
         raw[raw.size() - 16] = 0xFF;  // DATA's size field now claims 255 bytes
         return imag(raw);
     },
     false, {}, 2},
    {"not a zlib stream", [] { return std::vector<uint8_t>{16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}; }, false, {}, 0},
    {"a cut zlib stream", [] { return cut(imag(image_chunks(2, 2, FOUR)), 12); }, false, {}, 0},
    {"a declared length too short for the stream",
     [] { return imag(image_chunks(2, 2, FOUR).bytes, 8); }, false, {}, 0},
    {"a declared length of 4 GB", [] { return imag(image_chunks(2, 2, FOUR).bytes, 0xFFFFFFFFll); }, false, {}, 0},
    {"a payload shorter than its length field", [] { return std::vector<uint8_t>{1, 0}; }, false, {}, 0},
    {"an empty payload", [] { return std::vector<uint8_t>{}; }, false, {}, 0},
};

// The texture object must exist in every case, with the declared width, whether or not it keeps
// pixels.
TEST(Texture, ImageCases) {
    for (const ImageCase& c : IMAGE_CASES) {
        SCOPED_TRACE(c.what);
        Loaded img(c.payload());
        ASSERT_NE(img.tex(), nullptr);
        EXPECT_EQ(img.tex()->width(), c.width);
        if (c.has_pixels) {
            ASSERT_NE(img.tex()->pixels, nullptr);
            EXPECT_EQ(Pixels(img.tex()->pixels, img.tex()->pixels + c.expect.size()), c.expect);
        } else {
            EXPECT_EQ(img.tex()->pixels, nullptr);
        }
    }
}

// Whether any pixel is the key is decided on the pixels the texture keeps.
TEST(Texture, KnowsWhetherAnyPixelIsTheKey) {
    // The key sits in the third pixel, in an otherwise key-free set.
    const Pixels KEYED = {1, 2, COLOUR_KEY, 4};
    const struct {
        const char* what;
        std::vector<uint8_t> payload;
        bool key_free;
    } cases[] = {
        {"no key pixel", imag(image_chunks(2, 2, FOUR)), true},
        {"one key pixel", imag(image_chunks(2, 2, KEYED)), false},
        {"a key-free DATA replacing a keyed one",
         imag(chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data(KEYED)}, {DATA, data(FOUR)}})), true},
        {"a keyed DATA replacing a key-free one",
         imag(chunks_of({{HEAD, head(1, 2, 2)}, {DATA, data(FOUR)}, {DATA, data(KEYED)}})), false},
        {"no pixels", imag(chunks_of({{HEAD, head(1, 2, 2)}})), false},
    };
    // The flag follows the DATA that was kept last. A texture without pixels reports false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded img(c.payload);
        EXPECT_EQ(img.tex()->key_free, c.key_free);
    }
}

TEST(Texture, LongHeadBytesBeyondSixteenAreNotKept) {
    Loaded img(imag(chunks_of({{HEAD, long_head()}, {DATA, data(FOUR)}})));
    // Bytes 8 to 15 keep the filler, so 16 bytes were copied. Byte 16, set to 9, is not kept.
    for (int i = 8; i < 16; ++i) EXPECT_EQ(img.tex()->header[i], 0xEE) << i;
}

// Through the pack system: loadall builds it, unloading and getobj again gives the same image.
TEST(Texture, ReloadThroughThePackSystem) {
    // One "IMAG" resource named "six". `FixturePack` saves it, opens it and runs `loadall`.
    ko_packwriter pack;
    std::vector<uint8_t> payload = imag(image_chunks(3, 2, SIX));
    pack.add(IMAG, "six", payload.data(), uint32_t(payload.size()));
    FixturePack fx(pack);
    PackResource* res = packsys->getres(IMAG, "six");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->payload, nullptr);  // loadall released it
    auto* tex = static_cast<lum_texture*>(res->object);
    ASSERT_NE(tex, nullptr);
    Pixels first(tex->pixels, tex->pixels + 6);
    // After unloading, the object is cleared. The test expects `getobj` to rebuild the image with
    // the same size and pixels, although the payload pointer was null after `loadall`.
    packsys->unloadres(res);
    EXPECT_EQ(res->object, nullptr);
    tex = static_cast<lum_texture*>(packsys->getobj(res));
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 3);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_EQ(Pixels(tex->pixels, tex->pixels + 6), first);
    // Ties the rebuilt pixels back to the words originally written.
    EXPECT_EQ(first, SIX);
}

}  // namespace
