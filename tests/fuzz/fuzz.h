// Shared by the fuzz targets: the game's pack system over the built pack, and
// resources held in memory, so a target hands its input to the same code the
// game runs on a resource read from a pack.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "content/content.h"
#include "gfx/gfx.h"
#include "pack/pack.h"

namespace fuzz {

// Creates the pack system with every type the game registers, and readies the mixer without a device.
inline void start_engine() {
    packsys = new ko_packsystem();
    packsys->registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
    packsys->registertype(fourcc("OOID"), nullptr, nullptr);
    ko_wave_open_offline();
}

// Undoes start_engine and everything built on it.
inline void stop_engine() {
    ko_wave_close();
    ko_midi_free();
    delete packsys;
    packsys = nullptr;
}

// start_engine, then opens the built game pack named by TAZZLE_FUZZ_PACK; ends the process
// when there is none, since the target would then test nothing.
inline void start_engine_with_game_pack() {
    start_engine();
    const char* path = std::getenv("TAZZLE_FUZZ_PACK");
    if (!path || packsys->openpack(path) != 0) {
        std::fprintf(stderr, "fuzz: set TAZZLE_FUZZ_PACK to the built tazzle2.pak\n");
        std::exit(2);
    }
}

// A resource whose payload is a copy of the bytes, as getdata leaves it. Whoever unloads the
// resource frees the payload; what is left is freed with the resource. The target unloads
// the object it built.
struct MemoryResource {
    MemoryResource(FourCC tag, const uint8_t* data, size_t size) {
        res = PackResource{};
        res.tag = tag;
        res.name = const_cast<char*>("fuzz");
        res.size = uint32_t(size);
        res.payload = static_cast<uint8_t*>(std::malloc(size + 1));
        if (size) std::memcpy(res.payload, data, size);
    }
    ~MemoryResource() { std::free(res.payload); }
    MemoryResource(const MemoryResource&) = delete;
    MemoryResource& operator=(const MemoryResource&) = delete;
    PackResource res;
};

}  // namespace fuzz
