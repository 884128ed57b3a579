// The headless runner's script queue: N taps at one time, every touch and lift taken
// in two frames. Run for 4,000 and 40,000 taps: ten times the taps should cost about
// ten times as much, not a hundred.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

std::string taps_at_one_time(int n) {
    std::string script;
    for (int i = 0; i < n; ++i) script += "1 tap " + std::to_string(i % 240) + " " + std::to_string(i / 240 % 320) + "\n";
    return script;
}

void BM_taps_at_one_time(benchmark::State& state) {
    const std::string script = taps_at_one_time(int(state.range(0)));
    int64_t taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        headless_reset();
        headless_parse_script(script.c_str(), nullptr);
        state.ResumeTiming();
        PlatMessage m;
        for (int frame = 0; frame < 3; ++frame) {
            plat_counter();
            while (plat_peek_message(&m)) ++taken;
        }
    }
    benchmark::DoNotOptimize(taken);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_taps_at_one_time)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
