// "IMAG" images: a 4-byte decompressed length, then a zlib stream holding a
// chunk sequence with "HEAD" (format, width, height) and "DATA" (RGB565 pixels).
//
// Images come from the pack, which is outside input. Whatever is wrong with one,
// the texture still exists, only without pixels, and every drawing of it draws
// nothing: a bad zlib stream, a declared length over 64 MB, a size of 0 or above
// 4096, a "DATA" chunk too short for its size. Pixels are kept only if the final
// header still gives the size they were decoded for.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "gfx/gfx.h"
#include "base/ko_log.h"
#include "pack/pack.h"

namespace {

constexpr FourCC TAG_HEAD = fourcc("HEAD");
constexpr FourCC TAG_DATA = fourcc("DATA");
constexpr int FORMAT_RGB565 = 1;                // the only format the game draws
constexpr uint32_t MAX_IMAGE_BYTES = 64u << 20;  // larger declared lengths are refused unread
constexpr int MAX_SIDE = 4096;                   // widest and tallest image accepted
constexpr uint32_t LENGTH_BYTES = 4;             // the little-endian length before the zlib stream

int read_u16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Decompresses the payload into a new buffer of *length bytes; null when the stream is bad.
uint8_t* decompress(const char* name, const uint8_t* payload, uint32_t size, uint32_t* length) {
    if (!payload || size < LENGTH_BYTES) {
        ko_log(LOG_ERROR, "lum_tex_load(%s) Image Too Short.", name);
        return nullptr;
    }
    uint32_t declared = read_u32(payload);
    if (declared > MAX_IMAGE_BYTES) {
        ko_log(LOG_ERROR, "lum_tex_load(%s) Image Too Large.", name);
        return nullptr;
    }
    uint8_t* out = static_cast<uint8_t*>(std::malloc(declared ? declared : 1));
    if (!out) return nullptr;
    uLongf produced = declared;
    // The input ends where the payload ends: the length field is not part of the stream.
    int rc = uncompress(out, &produced, payload + LENGTH_BYTES, size - LENGTH_BYTES);
    if (rc != Z_OK) {
        ko_log(LOG_ERROR, "lum_tex_load(%s) Bad Compressed Data.", name);
        std::free(out);
        return nullptr;
    }
    *length = uint32_t(produced);
    return out;
}

// The pixels of a "DATA" chunk under the current header, or null when it cannot be drawn.
uint16_t* decode_pixels(const lum_texture* tex, const uint8_t* payload, uint32_t size) {
    int w = tex->width();
    int h = tex->height();
    if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE) return nullptr;
    uint32_t count = uint32_t(w) * uint32_t(h);
    if (size < count * 2) return nullptr;
    uint16_t* pixels = static_cast<uint16_t*>(std::malloc(count * sizeof(uint16_t)));
    if (!pixels) return nullptr;
    for (uint32_t i = 0; i < count; ++i) pixels[i] = uint16_t(read_u16(payload + 2 * i));
    return pixels;
}

// True when any of the count pixels is the colour key.
bool has_key_pixel(const uint16_t* pixels, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (pixels[i] == COLOUR_KEY) return true;
    return false;
}

// Walks the decompressed chunks into the texture.
void read_chunks(lum_texture* tex, const uint8_t* data, uint32_t length) {
    bool header_seen = false;
    int pixels_w = 0;  // the size the pixels were decoded for
    int pixels_h = 0;
    ko_chunkreader reader(data, 0, length);
    FourCC tag;
    const char* chunk_name;
    uint32_t size;
    const uint8_t* payload;
    while (reader.next(&tag, &chunk_name, &size, &payload)) {
        if (tag == TAG_HEAD) {
            std::memcpy(tex->header, payload, size < sizeof tex->header ? size : sizeof tex->header);
            header_seen = true;
        } else if (tag == TAG_DATA) {
            uint16_t* pixels = nullptr;
            if (header_seen && read_u16(tex->header + 2) == FORMAT_RGB565)
                pixels = decode_pixels(tex, payload, size);
            if (!pixels) {
                ko_log(LOG_ERROR, "lum_texture::lum_texture() Unsupported Format.");
                continue;
            }
            std::free(tex->pixels);
            tex->pixels = pixels;
            pixels_w = tex->width();
            pixels_h = tex->height();
        }
    }
    // A later "HEAD" must not let drawing read the pixels at another size.
    if (tex->pixels && (tex->width() != pixels_w || tex->height() != pixels_h)) {
        std::free(tex->pixels);
        tex->pixels = nullptr;
    }
    tex->key_free = tex->pixels && !has_key_pixel(tex->pixels, uint32_t(pixels_w) * uint32_t(pixels_h));
}

}  // namespace

int lum_texture::width() const {
    return read_u16(header + 4);
}

int lum_texture::height() const {
    return read_u16(header + 6);
}

int lum_tex_load(PackResource* res) {
    ko_log(LOG_PROGRESS, "lum_tex_load(%s)", res->name);
    lum_texture* tex = static_cast<lum_texture*>(std::calloc(1, sizeof(lum_texture)));
    if (!tex) {
        res->object = nullptr;
        return 0;
    }
    const uint8_t* payload = res->payload ? res->payload : (packsys ? packsys->getdata(res) : nullptr);
    uint32_t length = 0;
    uint8_t* data = decompress(res->name, payload, res->size, &length);
    if (data) {
        read_chunks(tex, data, length);
        std::free(data);
    }
    res->object = tex;
    return 0;
}

int lum_tex_unload(PackResource* res) {
    ko_log(LOG_PROGRESS, "lum_tex_unload(%s)", res->name);
    lum_texture* tex = static_cast<lum_texture*>(res->object);
    if (tex) {
        std::free(tex->pixels);
        std::free(tex);
    }
    res->object = nullptr;
    return 0;
}
