// Fixture images for the graphics tests: "IMAG" payloads built with ko_packwriter
// and zlib, textures loaded from them, fixture packs, and frame hashes.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "pack/pack.h"

namespace gfx_fixture {

constexpr FourCC HEAD = fourcc("HEAD");
constexpr FourCC DATA = fourcc("DATA");
constexpr FourCC IMAG = fourcc("IMAG");

typedef std::vector<uint16_t> Pixels;

// An 8-byte "HEAD" payload.
inline std::vector<uint8_t> head(int format, int w, int h) {
    return {0, 0, uint8_t(format), uint8_t(format >> 8), uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
}

// A "DATA" payload: the pixels as little-endian words.
inline std::vector<uint8_t> data(const Pixels& px) {
    std::vector<uint8_t> out;
    for (uint16_t p : px) {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
    }
    return out;
}

inline void add(ko_packwriter& w, FourCC tag, const std::vector<uint8_t>& payload) {
    w.add(tag, "", payload.data(), uint32_t(payload.size()));
}

// The chunks of a well-formed format-1 image.
inline ko_packwriter image_chunks(int w, int h, const Pixels& px) {
    ko_packwriter out;
    add(out, HEAD, head(1, w, h));
    add(out, DATA, data(px));
    return out;
}

// An "IMAG" payload: the declared length, then the zlib stream of the bytes.
inline std::vector<uint8_t> imag(const std::vector<uint8_t>& raw, int64_t declared = -1) {
    uLongf packed = compressBound(raw.size());
    std::vector<uint8_t> out(4 + packed);
    EXPECT_EQ(compress(out.data() + 4, &packed, raw.data(), raw.size()), Z_OK);
    out.resize(4 + packed);
    uint32_t len = declared < 0 ? uint32_t(raw.size()) : uint32_t(declared);
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(len >> (8 * i));
    return out;
}

inline std::vector<uint8_t> imag(const ko_packwriter& chunks) {
    return imag(chunks.bytes);
}

// A texture loaded by lum_tex_load from a payload held by the test, unloaded at the end.
struct Loaded {
    explicit Loaded(std::vector<uint8_t> bytes) : payload(std::move(bytes)) {
        res = PackResource{};
        res.name = const_cast<char*>("fixture");
        res.tag = IMAG;
        res.size = uint32_t(payload.size());
        // lum_tex_load takes the payload the caller already holds (an empty one still has an address).
        static uint8_t empty_payload[1];
        res.payload = payload.empty() ? empty_payload : payload.data();
        lum_tex_load(&res);
    }
    ~Loaded() { lum_tex_unload(&res); }
    lum_texture* tex() const { return static_cast<lum_texture*>(res.object); }

    std::vector<uint8_t> payload;
    PackResource res;
};

// A texture of the given pixels, built the way the game builds one.
inline Loaded* texture(int w, int h, const Pixels& px) {
    return new Loaded(imag(image_chunks(w, h, px)));
}

// A pack system over a fixture pack written to a temporary file; installs it as packsys.
struct FixturePack {
    explicit FixturePack(const ko_packwriter& pack) {
        char tmpl[] = "/tmp/tazzle_gfx_XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        path = dir + "/fixture.pak";
        EXPECT_EQ(pack.save(path.c_str()), 0);
        sys = new ko_packsystem();
        sys->registertype(IMAG, lum_tex_load, lum_tex_unload);
        EXPECT_EQ(sys->openpack(path.c_str()), 0);
        sys->loadall();
        packsys = sys;
    }
    ~FixturePack() {
        font_set(nullptr, 0, 0, 0, 0);
        packsys = nullptr;
        delete sys;
        std::remove(path.c_str());
        std::remove(dir.c_str());
    }
    ko_packsystem* sys;
    std::string dir;
    std::string path;
};

// FNV-1a 64-bit over the picture's bytes, low byte of each pixel first.
inline uint64_t frame_hash(const uint16_t* px, int count) {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 2; ++b) {
            h ^= uint8_t(px[i] >> (8 * b));
            h *= 1099511628211ull;
        }
    return h;
}

}  // namespace gfx_fixture
