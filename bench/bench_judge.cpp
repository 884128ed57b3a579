// The "can no longer be won" judgement against the world step it follows.
//
// The scene: five loose colour balls dropped far apart and far from a ball
// that still hangs, so no cut can touch them. The judgement follows one
// course ahead a step, in a silent copy of the world, until that ball lies
// still; the next ball's waits for the next step. Compare BM_JudgeFirstLook
// (the first judged step, one course followed) and BM_JudgeForesight (the same
// scene with no rope left: the whole world run ahead once, the dearest step
// there is) with BM_WorldSteps / RUN_STEPS, one world step from the same
// state; and BM_WorldStepsJudged with BM_WorldSteps for the cost over a whole
// miss.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "judge/judge.h"
#include "levelsrc/level_format.h"
#include "world/world.h"

namespace {

constexpr int RUN_STEPS = 900;  // steps of a run: the longest course the judgement follows

const char* const SCENE =
    "theme forest\n"
    "rig pot_r pot_red fixed 200 262.5\nrig pot_b pot_blue fixed 200 40\nrig pot_g pot_green fixed 150 40\n"
    "rig pot_y pot_gold fixed 100 40\nrig pot_p pot_purple fixed 50 40\n"
    "node a red 20 100\nnode b blue 50 120\nnode c green 80 100\nnode d gold 110 120\nnode e purple 140 100\n"
    "node hook anchor 220 20\nnode keep red 220 80\n";
const char* const HANGING = "rope hold hemp hook keep\n";  // the rope that a cut could still matter on

void silent(PackResource*, Fixed, Fixed) {}

// The scene one step in, saved; empty when it does not load.
std::vector<uint8_t> start_state(bool hanging = true) {
    content_build();
    world_set_sound_hook(silent);
    Level level;
    std::string error;
    if (level_parse(std::string(SCENE) + (hanging ? HANGING : ""), "bench.txt", &level, &error) != 0) return {};
    const std::vector<uint8_t> bytes = level_compile(level);
    if (world_start(bytes.data(), uint32_t(bytes.size())) != 0) return {};
    world_step(0);
    std::vector<uint8_t> state(world_state_size());
    world_save(state.data());
    return state;
}

void BM_WorldSteps(benchmark::State& state) {
    const std::vector<uint8_t> start = start_state();
    if (start.empty()) return state.SkipWithError("the scene does not load");
    for (auto _ : state) {
        world_restore(start.data());
        for (int step = 0; step < RUN_STEPS; ++step) world_step(0);
    }
    state.SetItemsProcessed(state.iterations() * RUN_STEPS);
}

void BM_WorldStepsJudged(benchmark::State& state) {
    const std::vector<uint8_t> start = start_state();
    if (start.empty()) return state.SkipWithError("the scene does not load");
    static Judge judge;
    for (auto _ : state) {
        world_restore(start.data());
        judge_reset(&judge);
        for (int step = 0; step < RUN_STEPS; ++step) {
            world_step(0);
            benchmark::DoNotOptimize(judge_update(&judge));
        }
    }
    state.SetItemsProcessed(state.iterations() * RUN_STEPS);
}

// One judged step from the scene: with the rope one course is followed; with no rope left the whole
// world is run ahead once, the dearest step there is.
void judge_one_look(benchmark::State& state, bool hanging) {
    const std::vector<uint8_t> start = start_state(hanging);
    if (start.empty()) return state.SkipWithError("the scene does not load");
    static Judge judge;
    for (auto _ : state) {
        world_restore(start.data());
        judge_reset(&judge);
        benchmark::DoNotOptimize(judge_update(&judge));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_JudgeFirstLook(benchmark::State& state) { judge_one_look(state, true); }
void BM_JudgeForesight(benchmark::State& state) { judge_one_look(state, false); }

}  // namespace

BENCHMARK(BM_WorldSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStepsJudged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JudgeFirstLook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JudgeForesight)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
