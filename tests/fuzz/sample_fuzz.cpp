// A "SAMP" sample: decoded, then played at three volumes and rates at once, with the
// effects on and frozen, through the mixer for a few blocks.
#include "fuzz.h"

namespace {

constexpr int BLOCKS = 3;

const struct {
    Fixed volume;
    Fixed rate;
} PLAYS[] = {{FIXED_ONE, FIXED_ONE}, {0x8000, 0x28000}, {0x100, 0x4000}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_engine();
    {
        fuzz::MemoryResource sample(fourcc("SAMP"), data, size);
        ko_samp_load(&sample.res);
        for (const auto& p : PLAYS) ko_samp_playex(&sample.res, p.volume, p.rate);
        int16_t block[WAVE_BLOCK];
        for (int i = 0; i < BLOCKS; ++i) {
            ko_wave_enablesfx(i != 1);
            ko_wave_refill(block, WAVE_BLOCK, nullptr);
        }
        ko_wave_close();  // no voice plays the sample once it is gone
        ko_samp_unload(&sample.res);
    }
    fuzz::stop_engine();
    return 0;
}
