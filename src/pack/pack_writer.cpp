// Writes chunk sequences in the framing the pack reader walks.
#include <cstring>

#include "pack/pack.h"

namespace {

constexpr size_t MAX_NAME_CHARS = 254;  // the name length byte counts the NUL

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}

}  // namespace

void ko_packwriter::add(FourCC tag, const char* name, const void* payload, uint32_t size) {
    if (!name) name = "";
    size_t chars = std::strlen(name);
    if (chars > MAX_NAME_CHARS) chars = MAX_NAME_CHARS;
    uint32_t n = uint32_t(chars) + 1;
    uint32_t p1 = (4 - ((n + 1) % 4)) % 4;
    uint32_t p2 = (4 - (size % 4)) % 4;
    // Grown geometrically: reserving the exact size would copy the whole sequence on every add.
    const size_t needed = bytes.size() + 9 + n + p1 + size_t(size) + p2;
    if (needed > bytes.capacity()) bytes.reserve(needed > 2 * bytes.capacity() ? needed : 2 * bytes.capacity());
    put_u32(bytes, tag);
    put_u32(bytes, size);
    bytes.push_back(uint8_t(n));
    bytes.insert(bytes.end(), name, name + chars);
    bytes.push_back(0);
    bytes.insert(bytes.end(), p1, 0);
    if (size) {
        const uint8_t* p = static_cast<const uint8_t*>(payload);
        if (p)
            bytes.insert(bytes.end(), p, p + size);
        else
            bytes.insert(bytes.end(), size, 0);
    }
    bytes.insert(bytes.end(), p2, 0);
}

void ko_packwriter::add(FourCC tag, const char* name, const ko_packwriter& inner) {
    if (&inner == this) {
        std::vector<uint8_t> copy = bytes;  // appending would move the bytes being copied
        add(tag, name, copy.data(), uint32_t(copy.size()));
        return;
    }
    add(tag, name, inner.bytes.data(), uint32_t(inner.bytes.size()));
}

int ko_packwriter::save(const char* path) const {
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) return -1;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0) ok = false;
    return ok ? 0 : -1;
}
