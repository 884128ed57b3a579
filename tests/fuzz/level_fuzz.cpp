// The level loader: loads the input as an "OOID" payload over the real content
// catalogue, then runs 200 steps as loaded and 200 steps after cutting the
// first rope, picking and drawing the world after each run.
#include "fuzz.h"
#include "shell/frame.h"
#include "world/world.h"

namespace {

constexpr int STEPS = 200;
PackResource* rope_selection = nullptr;

void silent(PackResource*, Fixed, Fixed) {}

void run_and_draw(int steps) {
    for (int i = 0; i < steps && level_outcome == 0; ++i) world_step(0);
    world_draw(frame_buffer, steps);
    const int picked = world_pick_rope(120, 160);
    if (picked >= 0) world_draw_rope_selection(world_rope(picked), frame_buffer, rope_selection);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_engine_with_game_pack();
    packsys->loadall();
    content_build();
    world_set_sound_hook(silent);
    rope_selection = packsys->getres(fourcc("IMAG"), "Rope_Selection");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (world_start(data, uint32_t(size)) != LEVEL_OK) return 0;
    run_and_draw(STEPS);
    world_start(data, uint32_t(size));
    for (int slot = 0; slot < world.rope_count; ++slot) {
        if (world_cut_rope(slot) == 0) break;
    }
    run_and_draw(STEPS);
    world_clear();
    return 0;
}
