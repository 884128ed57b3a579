// The pack: indexes the input as a pack file, reads and builds every resource,
// then starts up as the game does: the MIDI map, the title song, the content
// catalogue, one block of sound, and every level it holds.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz.h"
#include "world/world.h"

namespace {

int pack_fd = -1;
std::string pack_path;

void silent(PackResource*, Fixed, Fixed) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pack_fd = memfd_create("fuzz.pak", 0);
    if (pack_fd < 0) std::abort();
    pack_path = "/proc/self/fd/" + std::to_string(pack_fd);
    world_set_sound_hook(silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(pack_fd, 0) != 0 || pwrite(pack_fd, data, size, 0) != ssize_t(size)) std::abort();
    fuzz::start_engine();
    if (packsys->openpack(pack_path.c_str()) == 0) {
        packsys->loadall();
        ko_packparser* pack = packsys->packs[0];
        for (int i = 0; i < pack->count; ++i) {
            PackResource* res = &pack->records[i];
            packsys->getdata(res);
            packsys->getobj(res);
            if (res->tag == fourcc("OOID")) world_load_level(0, res->payload, res->size);
        }
        ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
        ko_midi_play(packsys->getres(fourcc("MIDI"), "Music2_Title"));
        content_build();
        int16_t block[WAVE_BLOCK];
        ko_wave_refill(block, WAVE_BLOCK, nullptr);
    }
    world_clear();
    fuzz::stop_engine();
    return 0;
}
