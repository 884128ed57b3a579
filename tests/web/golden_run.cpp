// golden_run [REPEATS]: steps the busy level 3000 times, cutting its ropes on schedule,
// and prints the folded world hash; with REPEATS it runs that many more times and
// prints the mean time of one world step in nanoseconds.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "../content/scenes.h"

namespace {

constexpr int STEPS = 3000;

void silent(PackResource*, Fixed, Fixed) {}

// Folds the world hash every 100 steps into one value; 0 when a cut or the start fails.
uint64_t golden_run() {
    if (busy_scene().start() != 0) return 0;
    uint64_t folded = 0;
    for (int step = 0; step < STEPS; ++step) {
        for (const ScheduledCut& cut : BUSY_CUTS) {
            if (cut.step == step && world_cut_rope(cut.slot) != 0) return 0;
        }
        world_step(0);
        if (step % 100 == 99) folded = folded * 0x100000001B3ull ^ world_hash();
    }
    return folded;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 0;
    content_build();
    world_set_sound_hook(silent);
    world_set_pruning(1);
    const uint64_t hash = golden_run();
    std::printf("hash %016" PRIx64 "\n", hash);
    if (repeats > 0) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i) {
            if (golden_run() != hash) {
                std::printf("the run changed on repeat %d\n", i + 1);
                return 1;
            }
        }
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        std::printf("step_ns %.1f\n", spent.count() / (double(repeats) * STEPS));
    }
    return hash == 0 ? 1 : 0;
}
