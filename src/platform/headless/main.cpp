// tazzle-headless: runs the real game without a window, on a virtual clock,
// with input from a script; writes screenshots and the sound on request.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "shell/shell.h"

namespace {

// Printed to stdout by --help, and appended after the message of every command-line error on
// stderr.
const char USAGE[] =
    "usage: tazzle-headless [--dir DIR] [--script FILE] [--shots DIR] [--wav FILE] [--until SECONDS]\n"
    "                       [--level FILE.txt|CODE] [--levels FILE.tzl]\n"
    "  --level FILE     play this level source again and again (reloaded when it changes), printing\n"
    "                   every cut as a 'cut ROPE STEP' line; the player's files are left alone\n"
    "  --level CODE     the same for a level code (tazzle-level code FILE makes one)\n"
    "  --levels FILE    put this level pack into the player's levels folder, then play\n"
    "  --dir DIR        folder holding tazzle2.pak and the player's files (default: this program's folder)\n"
    "  --script FILE    input script: lines '<ms> down|up|move|tap X Y', '<ms> focus-out|focus-in|close',\n"
    "                   '<ms> hover|right-click X Y', '<ms> wheel-up|wheel-down',\n"
    "                   '<ms> pause-request', '<ms> key|keydown|keyup NAME' (SDL key names: Escape,\n"
    "                   Return, Tab, Shift+Tab, A ...), '<ms> text STRING', '<ms> shot NAME',\n"
    "                   '<ms> wait-file NAME' (waits for NAME in the --shots folder), '# comment';\n"
    "                   times in virtual milliseconds\n"
    "  --shots DIR      folder for the NAME.png screenshots (default: the working folder)\n"
    "  --wav FILE       write the sound to FILE (22050 Hz mono 16-bit)\n"
    "  --until SECONDS  close the window at this virtual time\n";

// what and arg are printed with nothing between them, so what carries its own trailing space or
// colon; the 2 it returns is the exit status for a bad command line.
int usage_error(const char* what, const char* arg) {
    std::fprintf(stderr, "tazzle-headless: %s%s\n%s", what, arg, USAGE);
    return 2;
}

}  // namespace

// Options are applied as they are read, but the script, pack, until time and audio capture are
// only set up once every option has parsed. The exit status is the game's result, 1 for file
// failures and 2 for bad arguments.
int main(int argc, char** argv) {
    const char* script = nullptr;
    const char* wav = nullptr;
    const char* level = nullptr;
    const char* levels = nullptr;
    double until = -1.0;
    // Every option but --help takes the next word as its value, so a word that is not one of these
    // options, positional arguments included, is reported as unknown.
    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        if (std::strcmp(opt, "--help") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        const bool takes_value = std::strcmp(opt, "--dir") == 0 || std::strcmp(opt, "--script") == 0 ||
                                 std::strcmp(opt, "--shots") == 0 || std::strcmp(opt, "--wav") == 0 ||
                                 std::strcmp(opt, "--until") == 0 || std::strcmp(opt, "--level") == 0 ||
                                 std::strcmp(opt, "--levels") == 0;
        if (!takes_value) return usage_error("unknown option ", opt);
        // For example, a trailing "--wav" with nothing after it.
        if (i + 1 >= argc) return usage_error("missing value after ", opt);
        const char* value = argv[++i];
        if (std::strcmp(opt, "--dir") == 0) {
            headless_set_dir(value);
            unsetenv("TAZZLE_DATA_DIR");  // the pack comes from DIR, as the option says
        } else if (std::strcmp(opt, "--script") == 0) {
            script = value;
        } else if (std::strcmp(opt, "--shots") == 0) {
            headless_set_shots_dir(value);
        } else if (std::strcmp(opt, "--level") == 0) {
            level = value;
        } else if (std::strcmp(opt, "--levels") == 0) {
            levels = value;
        } else if (std::strcmp(opt, "--wav") == 0) {
            wav = value;
        } else {
            char* end = nullptr;
            // Fractional seconds are accepted ("2.5"), and the whole word must be a number. The
            // !(until >= 0.0) form also rejects NaN, and the 1e9 cap keeps the milliseconds within
            // int64_t.
            until = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(until >= 0.0) || until > 1e9) {
                return usage_error("bad number of seconds: ", value);
            }
        }
    }
    if (script) {
        std::string error;
        const int loaded = headless_load_script(script, &error);
        if (loaded != 0) {
            std::fprintf(stderr, "tazzle-headless: %s\n", error.c_str());
            // An unreadable file (-2) is a file failure and exits 1, while a bad line (-1) is
            // treated like a usage error and exits 2.
            return loaded == -2 ? 1 : 2;
        }
    }
    // The pack is installed before the game starts; if installing fails, the game never runs.
    if (levels && level_pack_install(levels) != 0) return 1;
    // Rounds to the nearest millisecond: 2.5 s gives 2500.5, which becomes 2500, and 1.0005 s
    // gives 1001.0, which becomes 1001.
    if (until >= 0.0) headless_set_until(int64_t(until * 1000.0 + 0.5));
    // Capture is switched on before the game runs, so the kept sound starts with the first block
    // asked for.
    if (wav) headless_capture_audio(1);

    const int result = level ? app_entry_level(level) : app_entry();

    // The WAV is written only after the game has returned, and a failed write exits 1 whatever the
    // game returned.
    if (wav && headless_write_wav(wav) != 0) {
        std::fprintf(stderr, "tazzle-headless: cannot write %s\n", wav);
        return 1;
    }
    // A screenshot that could not be written turns even a result of 0 into exit status 1.
    return headless_errors() ? 1 : result;
}
