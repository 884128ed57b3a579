// Stand-in until the mixer lands: every call is accepted and nothing sounds.
#include "audio/audio.h"

// Leaves the sample empty: no samples, data null and head zeroed, so the destructor's delete[] has
// nothing to free.
ko_sample::ko_sample(PackResource* res) : owner(res), head{}, len(0), data(nullptr) {}
ko_sample::~ko_sample() { delete[] data; }

int ko_wave_open() {
    packsys->registertype(fourcc("SAMP"), ko_samp_load, ko_samp_unload);
    packsys->registertype(fourcc("MIDI"), nullptr, nullptr);
    // The header lists -1 as a failed output, so callers see audio as unavailable.
    return -1;
}
void ko_wave_close() {}
void ko_wave_enablemusic(int) {}
void ko_wave_enablesfx(int) {}
// block must hold samples values; each is set to zero.
void ko_wave_refill(int16_t* block, int samples, void*) {
    for (int i = 0; i < samples; ++i) block[i] = 0;
}
int ko_samp_load(PackResource*) { return 0; }
int ko_samp_unload(PackResource*) { return 0; }
int ko_samp_play(PackResource*) { return -1; }
int ko_samp_playex(PackResource*, Fixed, Fixed) { return -1; }
// 0 for any resource, MIDI_ERR_NO_RESOURCE (-2) for null.
int ko_midi_play(PackResource* res) { return res ? 0 : -2; }
void ko_midi_setvolume(Fixed) {}
void ko_midi_free() {}
void ko_midi_loadmap(PackResource*) {}
