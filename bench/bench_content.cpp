// Start-up cost of the game pack: loadall decodes every image and sample, against
// reading the same file whole into memory, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "gfx/gfx.h"
#include "pack/pack.h"

namespace {

const std::string pack_path = std::string(TAZZLE_BINARY_DIR) + "/tazzle2.pak";

// Reads the pack file whole: the least any start-up has to pay.
void BM_ReadPackFile(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        FILE* f = std::fopen(pack_path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("build/tazzle2.pak missing");
            break;
        }
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadPackFile)->Unit(benchmark::kMillisecond);

// The engine's types registered as at start-up, the pack opened and every object built.
void BM_LoadAll(benchmark::State& state) {
    for (auto _ : state) {
        packsys = new ko_packsystem();
        packsys->registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
        packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
        ko_wave_open_offline();
        packsys->registertype(fourcc("OOID"), nullptr, nullptr);
        if (packsys->openpack(pack_path.c_str()) != 0) {
            state.SkipWithError("build/tazzle2.pak missing");
            delete packsys;
            packsys = nullptr;
            break;
        }
        packsys->loadall();
        state.PauseTiming();
        ko_wave_close();
        delete packsys;
        packsys = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
