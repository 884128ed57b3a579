// A MIDI song: played with the game's own MIDI map and instruments, and
// rendered for two seconds through the sequencer and synthesiser.
#include "fuzz.h"

namespace {

constexpr int BLOCKS = (2 * 22050 + WAVE_BLOCK - 1) / WAVE_BLOCK;  // two seconds
PackResource* midimap = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_engine_with_game_pack();
    midimap = packsys->getres(fourcc("SCRP"), "midimap_default");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ko_midi_loadmap(midimap);
    fuzz::MemoryResource song(fourcc("MIDI"), data, size);
    if (ko_midi_play(&song.res) == 0) {
        int16_t block[WAVE_BLOCK];
        for (int i = 0; i < BLOCKS; ++i) ko_wave_refill(block, WAVE_BLOCK, nullptr);
    }
    ko_midi_free();
    return 0;
}
