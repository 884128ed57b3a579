// Graphics speed, each figure beside a baseline measured in the same run:
// - BLIT_COPY of a full screen against a memcpy of the same 153,600 bytes;
// - BLIT_KEY of a 240x320 image with half its pixels keyed (argument 1: scattered at
//   random, 2: in runs of 16) against SDL2's colour-keyed SDL_BlitSurface on the same
//   16-bit pixels;
// - lum_drawquad filling about 200x200 pixels from a 64x64 texture (time per pixel);
// - font_print of a 30-character line.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "pack/pack.h"

namespace {

constexpr int W = 240;
constexpr int H = 320;
constexpr int SCREEN_BYTES = W * H * 2;

// A texture over pixels the bench owns; no pack involved.
struct BenchTexture {
    BenchTexture(int w, int h, std::vector<uint16_t> px) : pixels(std::move(px)) {
        std::memset(&tex, 0, sizeof tex);
        tex.header[2] = 1;  // format 1
        tex.header[4] = uint8_t(w);
        tex.header[5] = uint8_t(w >> 8);
        tex.header[6] = uint8_t(h);
        tex.header[7] = uint8_t(h >> 8);
        tex.pixels = pixels.data();
    }
    std::vector<uint16_t> pixels;
    lum_texture tex;
};

// An "IMAG" payload: the length of the chunks, then their zlib stream.
std::vector<uint8_t> imag_payload(const std::vector<uint8_t>& chunks) {
    uLongf packed = compressBound(chunks.size());
    std::vector<uint8_t> out(4 + packed);
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(chunks.size() >> (8 * i));
    if (compress(out.data() + 4, &packed, chunks.data(), chunks.size()) != Z_OK) return {};
    out.resize(4 + packed);
    return out;
}

enum { OPAQUE, KEYED_SCATTERED, KEYED_RUNS };

// Deterministic pixels; keyed, half of them are the key: scattered at random, or in runs of 16.
std::vector<uint16_t> picture(int w, int h, int keyed = OPAQUE) {
    std::vector<uint16_t> px(size_t(w) * h);
    uint32_t seed = 12345;
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        uint16_t p = uint16_t(seed >> 16);
        if (p == COLOUR_KEY) p = 0;
        if (keyed == KEYED_SCATTERED && (seed >> 31)) p = COLOUR_KEY;
        if (keyed == KEYED_RUNS && (i / 16) % 2) p = COLOUR_KEY;
        px[i] = p;
    }
    return px;
}

void BM_memcpy_screen(benchmark::State& state) {
    std::vector<uint16_t> src = picture(W, H), dst(size_t(W) * H);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), SCREEN_BYTES);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_BYTES);
}
BENCHMARK(BM_memcpy_screen);

void BM_blit_copy_screen(benchmark::State& state) {
    BenchTexture img(W, H, picture(W, H));
    std::vector<uint16_t> dst(size_t(W) * H);
    for (auto _ : state) {
        lum_blit(&img.tex, nullptr, 0, 0, dst.data(), W, BLIT_COPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_BYTES);
}
BENCHMARK(BM_blit_copy_screen);

void BM_sdl_blit_key_screen(benchmark::State& state) {
    std::vector<uint16_t> src = picture(W, H, int(state.range(0))), dst = picture(W, H);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), W, H, 16, W * 2, SDL_PIXELFORMAT_RGB565);
    SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(dst.data(), W, H, 16, W * 2, SDL_PIXELFORMAT_RGB565);
    if (!s || !d || SDL_SetColorKey(s, SDL_TRUE, COLOUR_KEY) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        SDL_BlitSurface(s, nullptr, d, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_BYTES);
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
}
BENCHMARK(BM_sdl_blit_key_screen)->Arg(KEYED_SCATTERED)->Arg(KEYED_RUNS);

void BM_blit_key_screen(benchmark::State& state) {
    BenchTexture img(W, H, picture(W, H, int(state.range(0))));
    std::vector<uint16_t> dst = picture(W, H);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lum_blit(&img.tex, nullptr, 0, 0, dst.data(), W, BLIT_KEY));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_BYTES);
}
BENCHMARK(BM_blit_key_screen)->Arg(KEYED_SCATTERED)->Arg(KEYED_RUNS);

// The quad given by its corners, counting its pixels once to report time per pixel.
void run_quad(benchmark::State& state, const QuadPoint (&p)[4]) {
    BenchTexture img(64, 64, picture(64, 64));
    const int32_t one = 0x10000;
    const QuadPoint uv[4] = {{0, 0}, {3 * one, 0}, {3 * one, 3 * one}, {0, 3 * one}};
    std::vector<uint16_t> dst(size_t(W) * H, COLOUR_KEY);
    lum_drawquad(&img.tex, p, uv, dst.data());
    int64_t pixels = 0;
    for (uint16_t px : dst) pixels += px != COLOUR_KEY;
    for (auto _ : state) {
        lum_drawquad(&img.tex, p, uv, dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = double(pixels);
    state.counters["time_per_pixel"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_drawquad_200_square(benchmark::State& state) {
    const QuadPoint p[4] = {{20, 60}, {220, 60}, {220, 260}, {20, 260}};
    run_quad(state, p);
}
BENCHMARK(BM_drawquad_200_square);

void BM_drawquad_200_turned(benchmark::State& state) {
    // The same square turned by about 30 degrees around (120, 160).
    const QuadPoint p[4] = {{0, 123}, {173, 23}, {240, 197}, {67, 297}};
    run_quad(state, p);
}
BENCHMARK(BM_drawquad_200_turned);

void BM_font_print_30(benchmark::State& state) {
    // A 16 x 8 grid of 8 x 8 glyphs, each with a few opaque columns, in a fixture pack.
    std::vector<uint16_t> px(128 * 64, COLOUR_KEY);
    for (int code = 33; code < 127; ++code)
        for (int r = 1; r < 7; ++r)
            for (int c = 0; c < 3 + code % 4; ++c)
                px[size_t((code / 16) * 8 + r) * 128 + (code % 16) * 8 + c] = uint16_t(0x8000 + code);
    ko_packwriter chunks;
    uint8_t head[8] = {0, 0, 1, 0, 128, 0, 64, 0};  // format 1, 128 x 64
    chunks.add(fourcc("HEAD"), "", head, sizeof head);
    chunks.add(fourcc("DATA"), "", px.data(), uint32_t(px.size() * 2));
    std::vector<uint8_t> imag = imag_payload(chunks.bytes);
    ko_packwriter pack;
    pack.add(fourcc("IMAG"), "font_sys", imag.data(), uint32_t(imag.size()));
    std::string path = "/tmp/bench_gfx_font.pak";
    if (pack.save(path.c_str()) != 0) {
        state.SkipWithError("cannot write the fixture pack");
        return;
    }
    ko_packsystem sys;
    sys.registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    sys.openpack(path.c_str());
    sys.loadall();
    packsys = &sys;
    font_set(sys.getres(fourcc("IMAG"), "font_sys"), 8, 8, 16, BLIT_KEY);
    std::vector<uint16_t> dst(size_t(W) * H);
    for (auto _ : state) {
        benchmark::DoNotOptimize(font_print(4, 100, dst.data(), "LEVEL %d: the quick brown fox!", 12));
        benchmark::ClobberMemory();
    }
    font_set(nullptr, 0, 0, 0, 0);
    packsys = nullptr;
    std::remove(path.c_str());
}
BENCHMARK(BM_font_print_30);

}  // namespace

BENCHMARK_MAIN();
