// The per-frame costs of the frame services: the fade pass over 76,800 pixels and
// the 153,600-byte present, each against a plain memcpy of the buffer in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/frame.h"

namespace {

void fill_picture() {
    for (int i = 0; i < SCREEN_PIXELS; ++i) frame_buffer[i] = uint16_t(i * 2654435761u >> 16);
}

// Baseline: one block copy of the back buffer into another buffer.
void BM_memcpy_frame(benchmark::State& state) {
    fill_picture();
    std::vector<uint16_t> target(SCREEN_PIXELS);
    for (auto _ : state) {
        std::memcpy(target.data(), frame_buffer, sizeof frame_buffer);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof frame_buffer));
}
BENCHMARK(BM_memcpy_frame);

// frame_fade at a middle level, on a fresh copy of the picture each frame (as a fade-out does).
void BM_frame_fade(benchmark::State& state) {
    fill_picture();
    std::memcpy(frame_snapshot, frame_buffer, sizeof frame_buffer);
    for (auto _ : state) {
        std::memcpy(frame_buffer, frame_snapshot, sizeof frame_buffer);
        frame_fade(int(state.range(0)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_frame_fade)->Arg(128);

// The restore copy alone, to subtract from BM_frame_fade.
void BM_fade_restore_only(benchmark::State& state) {
    fill_picture();
    std::memcpy(frame_snapshot, frame_buffer, sizeof frame_buffer);
    for (auto _ : state) {
        std::memcpy(frame_buffer, frame_snapshot, sizeof frame_buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fade_restore_only);

// frame_present on the headless display: the game's copy into display memory, plus the
// backend keeping the shown picture (a second copy of the same size).
void BM_frame_present(benchmark::State& state) {
    headless_reset();
    plat_display_open();
    display_active = 1;
    fill_picture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame_present());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof frame_buffer));
    headless_reset();
}
BENCHMARK(BM_frame_present);

}  // namespace

BENCHMARK_MAIN();
