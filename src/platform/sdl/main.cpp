// tazzle: the game in a desktop window.
#include <getopt.h>

#include <clocale>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl.h"
#include "shell/shell.h"

#ifndef TAZZLE_VERSION
// The fallback when the build defines no version string; it is what --version prints.
#define TAZZLE_VERSION "unknown"
#endif

namespace {

const char USAGE[] =
    "usage: tazzle [--scale N] [--fullscreen | --window] [--integer | --no-integer] [--level FILE.txt|CODE]\n"
    "              [--levels FILE.tzl] [--help] [--version]\n"
    "  --scale N      show the 240x320 screen N times larger (default: as last time, else the\n"
    "                 largest that fits; a scale that does not fit is lowered)\n"
    "  --fullscreen   start in fullscreen; F11 or Alt+Enter switches\n"
    "  --window       start in a window\n"
    "  --integer      enlarge by whole multiples only, with black bars around (remembered)\n"
    "  --no-integer   enlarge to any size again\n"
    "  --level FILE   play this level source again and again, reloaded when it changes, printing\n"
    "                 every cut as a 'cut ROPE STEP' line; the player's files are left alone\n"
    "  --level CODE   the same for a level code (tazzle-level code FILE makes one)\n"
    "  --levels FILE  put this level pack into the player's levels folder, then play\n"
    "  -h, --help     show this help\n"
    "  -v, --version  show the version\n";

// --scale values above this are refused with the usage message, which also keeps the int(n)
// conversion in range.
constexpr long MAX_SCALE_ASKED = 1000;  // larger numbers are no scale; any that fits is used

// The values start at 256, so no long-option code can equal a short option character or the ':'
// and '?' that getopt_long returns.
enum { OPT_SCALE = 256, OPT_FULLSCREEN, OPT_WINDOW, OPT_INTEGER, OPT_NO_INTEGER, OPT_LEVEL, OPT_LEVELS };

// With a null flag pointer, getopt_long returns each entry's last field; the all-zero entry ends
// the table.
const option options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {"scale", required_argument, nullptr, OPT_SCALE},
    {"fullscreen", no_argument, nullptr, OPT_FULLSCREEN},
    {"window", no_argument, nullptr, OPT_WINDOW},
    {"integer", no_argument, nullptr, OPT_INTEGER},
    {"no-integer", no_argument, nullptr, OPT_NO_INTEGER},
    {"level", required_argument, nullptr, OPT_LEVEL},
    {"levels", required_argument, nullptr, OPT_LEVELS},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// A scale of 0 and the -1 of fullscreen and integer mean "not given on the command line"; they are
// passed to sdl_start unchanged.
int main(int argc, char** argv) {
    int scale = 0;
    int fullscreen = -1;
    int integer = -1;
    const char* level = nullptr;
    const char* levels = nullptr;
    opterr = 0;  // the messages below name the option themselves
    for (;;) {
        // optind is saved before the call so that word names the argument just taken, for the
        // error messages. It is clamped to the last argument in case optind has already reached
        // argc.
        const int previous = optind;
        // The leading ':' makes a missing value return ':' rather than '?', which lets the two
        // errors be told apart.
        const int opt = getopt_long(argc, argv, ":hv", options, nullptr);
        if (opt == -1) break;
        const char* word = argv[previous < argc ? previous : argc - 1];
        switch (opt) {
        case 'h':
            std::fputs(USAGE, stdout);
            return 0;
        case 'v':
            std::printf("tazzle %s\n", TAZZLE_VERSION);
            return 0;
        case OPT_SCALE: {
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            // The value must be a whole base-10 number from 1 to MAX_SCALE_ASKED: "0", "3x" and
            // "2000" all fail.
            if (end == optarg || *end != '\0' || n < 1 || n > MAX_SCALE_ASKED) {
                std::fprintf(stderr, "tazzle: --scale takes a whole number of 1 or more\n%s", USAGE);
                return 2;
            }
            scale = int(n);
            break;
        }
        case OPT_FULLSCREEN: fullscreen = 1; break;
        case OPT_WINDOW: fullscreen = 0; break;
        case OPT_INTEGER: integer = 1; break;
        case OPT_NO_INTEGER: integer = 0; break;
        case OPT_LEVEL: level = optarg; break;
        case OPT_LEVELS: levels = optarg; break;
        case ':':
            // "--levels" is tested first because it also begins with "--level". Any other word
            // here, such as "--scale", is told it needs a number.
            std::fprintf(stderr, "tazzle: %s needs %s\n%s", word,
                         std::strncmp(word, "--levels", 8) == 0 ? "a level pack file"
                         : std::strncmp(word, "--level", 7) == 0 ? "a level source file or code" : "a number", USAGE);
            return 2;
        // getopt_long returns '?' for an unknown option, and also for an option given a value it
        // does not take.
        default:
            std::fprintf(stderr, "tazzle: unknown option %s\n%s", word, USAGE);
            return 2;
        }
    }
    // Any word left after the options is refused rather than ignored.
    if (optind < argc) {
        std::fprintf(stderr, "tazzle: unexpected argument %s\n%s", argv[optind], USAGE);
        return 2;
    }
    // The pack is installed before any window opens; if installing fails, the program exits 1
    // without showing one.
    if (levels && level_pack_install(levels) != 0) return 1;
    // The window system takes a title beyond ASCII (the dash of a level's title) in the player's
    // character set only; everything else keeps the C locale.
    std::setlocale(LC_CTYPE, "");
    if (sdl_start(scale, fullscreen, integer) != 0) {
        std::fprintf(stderr, "tazzle: no display to open a window on\n");
        return 1;
    }
    // The game runs to completion here, and its result becomes the exit status once SDL has been
    // shut down.
    const int result = level ? app_entry_level(level) : app_entry();
    sdl_stop();
    return result;
}
