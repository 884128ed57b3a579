// tazzle: the game in a desktop window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl.h"
#include "shell/shell.h"

#ifndef TAZZLE_VERSION
#define TAZZLE_VERSION "unknown"
#endif

namespace {

const char USAGE[] =
    "usage: tazzle [--scale N] [--fullscreen] [--level FILE.txt] [--help] [--version]\n"
    "  --scale N      show the 240x320 screen N times larger (default: the largest that fits)\n"
    "  --fullscreen   start in fullscreen; F11 or Alt+Enter switches\n"
    "  --level FILE   play this level source again and again, reloaded when it changes, printing\n"
    "                 every cut as a 'cut ROPE STEP' line; the player's files are left alone\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

constexpr int MAX_SCALE = 16;

}  // namespace

int main(int argc, char** argv) {
    int scale = 0;
    int fullscreen = 0;
    const char* level = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        if (std::strcmp(opt, "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(opt, "--version") == 0) {
            std::printf("tazzle %s\n", TAZZLE_VERSION);
            return 0;
        }
        if (std::strcmp(opt, "--fullscreen") == 0) {
            fullscreen = 1;
        } else if (std::strcmp(opt, "--level") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tazzle: --level needs a level source file\n%s", USAGE);
                return 2;
            }
            level = argv[++i];
        } else if (std::strcmp(opt, "--scale") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tazzle: --scale needs a number\n%s", USAGE);
                return 2;
            }
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n < 1 || n > MAX_SCALE) {
                std::fprintf(stderr, "tazzle: --scale takes a whole number from 1 to %d\n%s", MAX_SCALE, USAGE);
                return 2;
            }
            scale = int(n);
        } else {
            std::fprintf(stderr, "tazzle: unknown option %s\n%s", opt, USAGE);
            return 2;
        }
    }
    if (sdl_start(scale, fullscreen) != 0) {
        std::fprintf(stderr, "tazzle: no display to open a window on\n");
        return 1;
    }
    const int result = level ? app_entry_level(level) : app_entry();
    sdl_stop();
    return result;
}
