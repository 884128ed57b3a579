// Presents a frame as fast as pacing lets it, for a given time, and says how many a second it
// showed and how much of a core it took. "game" drives the desktop backend as the game does
// (begin draw, end draw, drain the messages); "plain" is the reference: a bare SDL loop that
// sleeps with SDL_Delay to a running deadline.
// usage: pace_loop game|plain SECONDS
#include <SDL.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl.h"

namespace {

double cpu_seconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double now_seconds() { return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency()); }

// The span from the first present to the last, so the window's start-up never counts as a lost frame.
struct Span {
    int presents = 0;
    double first = 0, last = 0, cpu_first = 0, cpu_last = 0;
};
Span span;

void note_present() {
    const double now = now_seconds(), cpu = cpu_seconds();
    if (span.presents++ == 0) span.first = now, span.cpu_first = cpu;
    span.last = now, span.cpu_last = cpu;
}

// One frame's picture: a moving bar, so every present has something new.
void paint(uint16_t* frame, int n) {
    for (int i = 0; i < PLAT_SCREEN_W * PLAT_SCREEN_H; ++i) frame[i] = uint16_t((i / PLAT_SCREEN_W + n) & 0xFF);
}

int run_game(double seconds, int* presents) {
    if (sdl_start(1, 0, -1) != 0 || plat_window_create("pace") != 0 || plat_display_open() != 0) return -1;
    const double end = now_seconds() + seconds;
    while (now_seconds() < end) {
        uint16_t* frame = plat_begin_draw();
        if (frame) {
            paint(frame, *presents);
            if (plat_end_draw() == 0) ++*presents, note_present();
        }
        PlatMessage m;
        while (plat_peek_message(&m)) {
        }
    }
    plat_display_close();
    sdl_stop();
    return 0;
}

int run_plain(double seconds, int* presents) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return -1;
    SDL_Window* w = SDL_CreateWindow("pace", 0, 0, PLAT_SCREEN_W, PLAT_SCREEN_H, 0);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, PLAT_SCREEN_W,
                                           PLAT_SCREEN_H)
                       : nullptr;
    if (!t) return -1;
    static uint16_t frame[PLAT_SCREEN_W * PLAT_SCREEN_H];
    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 next = SDL_GetPerformanceCounter();
    const double end = now_seconds() + seconds;
    while (now_seconds() < end) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        paint(frame, *presents);
        SDL_UpdateTexture(t, nullptr, frame, PLAT_SCREEN_W * 2);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, t, nullptr, nullptr);
        SDL_RenderPresent(r);
        ++*presents;
        note_present();
        next += freq / 60;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) SDL_Delay(Uint32((next - now) * 1000 / freq));
    }
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "game") != 0 && std::strcmp(argv[1], "plain") != 0)) {
        std::fprintf(stderr, "usage: pace_loop game|plain SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    int presents = 0;
    const int status = argv[1][0] == 'g' ? run_game(seconds, &presents) : run_plain(seconds, &presents);
    if (status != 0) {
        std::fprintf(stderr, "pace_loop: no window: %s\n", SDL_GetError());
        return 1;
    }
    const double wall = span.last - span.first;
    if (span.presents < 2 || wall <= 0) {
        std::fprintf(stderr, "pace_loop: fewer than two presents\n");
        return 1;
    }
    std::printf("%s %.1f presents/s %.2f %%cpu\n", argv[1], (span.presents - 1) / wall,
                100.0 * (span.cpu_last - span.cpu_first) / wall);
    return 0;
}
