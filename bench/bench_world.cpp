// World step and world drawing on the scenes the tests use.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/content/scenes.h"
#include "gfx/gfx.h"

namespace {

// Each RELOAD_EVERY run starts from the scene as loaded, so long runs do not drift into a sparser
// or denser world.
constexpr int RELOAD_EVERY = 1000;  // steps before the scene starts over, so every run sees the same mix

// Sound hook that ignores every call; run_steps installs it for the timed steps and clears the
// hook again afterwards.
void silent(PackResource*, Fixed, Fixed) {}

// Builds the content, starts the scene from its bytes and times one world_step per iteration, with
// pruning on or off as asked; it always ends with pruning on and no sound hook, whatever this run
// set.
void run_steps(benchmark::State& state, const LevelWriter& scene, bool pruned) {
    content_build();
    world_set_sound_hook(silent);
    world_set_pruning(pruned ? 1 : 0);
    // Kept for the whole run because world_start is handed this buffer again at every restart.
    std::vector<uint8_t> bytes = scene.bytes();
    world_start(bytes.data(), uint32_t(bytes.size()));
    int steps = 0;
    for (auto _ : state) {
        // With 2,500 iterations the scene restarts before steps 1,001 and 2,001, and the paused
        // timer keeps each restart out of the figure.
        if (steps == RELOAD_EVERY) {
            state.PauseTiming();
            world_start(bytes.data(), uint32_t(bytes.size()));
            steps = 0;
            state.ResumeTiming();
        }
        world_step(0);
        ++steps;
    }
    // One item per world_step, so items per second reads as steps per second.
    state.SetItemsProcessed(state.iterations());
    world_set_pruning(1);
    world_set_sound_hook(nullptr);
}

void BM_StepTypical(benchmark::State& state) {
    run_steps(state, typical_scene(), true);
}
void BM_StepTypicalPlain(benchmark::State& state) {
    run_steps(state, typical_scene(), false);
}
void BM_StepStress(benchmark::State& state) {
    run_steps(state, stress_scene(), true);
}
void BM_StepStressPlain(benchmark::State& state) {
    run_steps(state, stress_scene(), false);
}

// A solid picture standing in for a pack image.
struct Picture {
    lum_texture tex{};
    std::vector<uint16_t> pixels;
    PackResource res{};
    // Fills w by h texels with colour, every seventh one keyed, and stores the size little-endian
    // in header bytes 4..7: 320 (0x140) gives header[6] = 0x40 and header[7] = 0x01.
    Picture(int w, int h, uint16_t colour) : pixels(size_t(w) * h, colour) {
        for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = COLOUR_KEY;  // some keyed texels
        tex.header[4] = uint8_t(w);
        tex.header[5] = uint8_t(w >> 8);
        tex.header[6] = uint8_t(h);
        tex.header[7] = uint8_t(h >> 8);
        tex.pixels = pixels.data();
        // tex points into this object's pixels and res into its tex, so a Picture must stay where
        // it was built.
        res.object = &tex;
    }
};

void BM_DrawTypical(benchmark::State& state) {
    // content_build runs with no pack system; the image slots it leaves are filled by hand with
    // the solid pictures below.
    packsys = nullptr;
    content_build();
    // Static, since the kind tables keep pointing at these resources after the benchmark returns.
    static Picture background(240, 320, 0x3333), layer(240, 80, 0x5555), platform(88, 16, 0x7777),
        ball(32, 32, 0xF800), quad(64, 64, 0x07E0);
    image_kinds[IMAGE_FOREST_BACKGROUND].image = &background.res;
    image_kinds[IMAGE_FOREST_LAYER2].image = &layer.res;
    image_kinds[IMAGE_PLATFORM1].image = &platform.res;
    image_kinds[IMAGE_PLATFORM2].image = &platform.res;
    for (int k = 0; k < 8; ++k) node_kinds[k].frames[0] = &ball.res;
    for (int k = 0; k < 4; ++k) rope_kinds[k].image = &quad.res;
    rig_kinds[RIG_POT_RED].parts[0].image = &quad.res;
    rig_kinds[RIG_POT_BLUE].parts[0].image = &quad.res;
    typical_scene().start();
    std::vector<uint16_t> screen(240 * 320);
    for (auto _ : state) {
        world_draw(screen.data(), 0);
        benchmark::DoNotOptimize(screen.data());
    }
}

// The same scene with the game's own pictures from the built pack, loaded as the game loads them.
void BM_DrawTypicalPack(benchmark::State& state) {
    ko_packsystem sys;
    sys.registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    if (sys.openpack(TAZZLE_BINARY_DIR "/tazzle2.pak") != 0) {
        state.SkipWithError("the built pack is missing");
        return;
    }
    sys.loadall();
    // packsys points at the local sys only until the end of this function.
    packsys = &sys;
    content_build();
    typical_scene().start();
    std::vector<uint16_t> screen(240 * 320);
    for (auto _ : state) {
        world_draw(screen.data(), 0);
        benchmark::DoNotOptimize(screen.data());
    }
    // Clears the world, drops packsys and rebuilds the content, so no global is left pointing into
    // sys once it is destroyed.
    world_clear();
    packsys = nullptr;
    content_build();
}

// Baseline for the drawing figure: one full-screen copy blit.
void BM_FullScreenCopy(benchmark::State& state) {
    static Picture background(240, 320, 0x3333);
    std::vector<uint16_t> screen(240 * 320);
    for (auto _ : state) {
        // Copies the whole picture, with no source rectangle, to the top-left of a 240-pixel-wide
        // screen.
        lum_blit(&background.tex, nullptr, 0, 0, screen.data(), 240, BLIT_COPY);
        benchmark::DoNotOptimize(screen.data());
    }
}

}  // namespace

BENCHMARK(BM_StepTypical);
BENCHMARK(BM_StepTypicalPlain);
BENCHMARK(BM_StepStress);
BENCHMARK(BM_StepStressPlain);
BENCHMARK(BM_DrawTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTypicalPack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
