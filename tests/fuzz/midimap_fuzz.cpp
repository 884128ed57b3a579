// The MIDI map script: read over the game's pack, so that its names find the
// real instruments and songs, then the title song is played through it for
// half a second (its notes reach the programs and loops the script set).
#include "fuzz.h"

namespace {

constexpr int BLOCKS = (22050 / 2 + WAVE_BLOCK - 1) / WAVE_BLOCK;  // half a second
PackResource* title_song = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_engine_with_game_pack();
    title_song = packsys->getres(fourcc("MIDI"), "Music2_Title");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MemoryResource script(fourcc("SCRP"), data, size);
    ko_midi_loadmap(&script.res);
    ko_midi_play(title_song);
    int16_t block[WAVE_BLOCK];
    for (int i = 0; i < BLOCKS; ++i) ko_wave_refill(block, WAVE_BLOCK, nullptr);
    ko_midi_free();
    return 0;
}
