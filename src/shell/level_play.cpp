// Playing a level straight from its source file, for level makers: the file is
// compiled in-process by the pack builder's own compiler, looked at once a
// second of play and reloaded when it changes, and every cut the player makes
// is printed as a source line. Nothing is written to the player's files.
// A level code (from a link) stands in for the file: its source is played
// the same way, with nothing to reload.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "content/content.h"
#include "levelcode/levelcode.h"
#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "save/save.h"
#include "screens/screens.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "world/world.h"

namespace {

constexpr size_t SOURCE_CAP = 1 << 20;  // a level source is a few kilobytes; a bigger file is no level

struct SourceFile {
    PlaySource play;     // what the play session sees
    std::string path;    // as given on the command line
    std::string text;    // the text read last
    bool unreadable;     // the last look could not read the file
    bool reloadable;     // a regular file, looked at again; a pipe or device is read once, at start-up
    FileStamp stamp;     // the file as it was at the last look
    Level level;         // the level compiled last, for the names of its ropes
    int attempts;        // attempts ended so far
    bool broken_start;   // the file did not compile at start: the first look shows its error
    bool from_code;      // the source came from a level code: nothing to look at again
};

// What plays while a file that never compiled waits for its next save: an empty scene.
constexpr char EMPTY_LEVEL[] = "theme clouds\n";

SourceFile source;

// Why a source could not be read, as a line for the player.
std::string read_error(const std::string& path, FileRead read) {
    if (read == FILE_TOO_BIG) return path + ": larger than 1 MB, not read";
    if (read == FILE_NOT_REGULAR) return path + ": not a file";
    return path + ": cannot read the file";
}

// Compiles the text into the play record: 1, or -1 with the error set and printed.
int compile(const std::string& text) {
    Level level;
    std::string error;
    if (level_parse(text, source.path, &level, &error) != 0) {
        source.play.error = error;
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    source.level = level;
    source.play.level = level_compile(level);
    source.play.solution = level.cuts;
    source.play.song = level_theme_song(level.theme);
    source.play.error.clear();
    return 1;
}

int poll_source(PlaySource*) {
    if (source.broken_start) {
        source.broken_start = false;
        return -1;  // the error the file gave at start, said once already, now over the empty scene
    }
    if (!source.reloadable) return 0;
    // Looked at without opening: an unchanged file is not read again, and a FIFO put in its place is never opened.
    const FileStamp now = file_stamp(source.path);
    if (same_stamp(now, source.stamp)) return 0;
    source.stamp = now;
    std::string text;
    const FileRead read = now.regular ? file_read_regular(source.path, SOURCE_CAP, true, &text) : FILE_NOT_REGULAR;
    if (read != FILE_READ_OK) {
        // An editor may save by replacing the file; an absent file is waited out like a broken one.
        if (source.unreadable) return 0;
        source.unreadable = true;
        source.play.error = read == FILE_TOO_BIG ? read_error(source.path, read) : read_error(source.path, FILE_MISSING);
        std::fprintf(stderr, "%s\n", source.play.error.c_str());
        return -1;
    }
    if (!source.unreadable && text == source.text) return 0;
    source.unreadable = false;
    source.text = text;
    return compile(text);
}

// The line saying that a cut came too late for a source to hold it.
void print_too_late() {
    std::printf("# the attempt ran past step %d, the last step a cut may have: no cut line\n", LEVEL_MAX_STEPS);
}

void print_cut(PlaySource*, int rope, int step) {
    if (step > LEVEL_MAX_STEPS)
        print_too_late();
    else
        std::printf("%s\n", level_cut_line(source.level, rope, step).c_str());
    std::fflush(stdout);
}

// The timing window a won attempt holds, as tazzle-level check measures it: every cut moved
// alone, and all cuts moved together, by up to this many steps either way must still win.
constexpr int WINDOW_NEEDED = 3;    // what check asks of a level not named levelNN.txt
constexpr int WINDOW_LIMIT = 30;    // the widest window measured
constexpr int NEARBY_STEPS = 12;    // how far a suggested plan may move one cut, or all of them
constexpr int PACE_FIRST = 60;      // a person's first cut comes this many steps into play at the earliest
constexpr int PACE_GAP = 30;        // and each next one this many steps after the one before

void no_sound(PackResource*, Fixed, Fixed) {}

// The outcome of the cuts on a fresh copy of the level.
int run_cuts(const std::vector<LevelCut>& cuts) {
    if (world_start(source.play.level.data(), uint32_t(source.play.level.size())) != 0) return 0;
    size_t next = 0;
    for (int step = 0;; ++step) {
        while (next < cuts.size() && cuts[next].step <= step) world_cut_rope(cuts[next++].rope);
        if (step >= LEVEL_MAX_STEPS || level_outcome != 0) return level_outcome;
        world_step(0);
    }
}

// The widest window up to limit steps that the cuts hold.
int window_held(const std::vector<LevelCut>& cuts, int limit) {
    for (int w = 1; w <= limit; ++w)
        for (int k = -1; k < int(cuts.size()); ++k)
            for (int d : {-w, w}) {
                std::vector<LevelCut> moved = cuts;
                for (size_t i = 0; i < moved.size(); ++i)
                    if (k < 0 || int(i) == k) moved[i].step = std::max(0, moved[i].step + d);
                if (run_cuts(moved) != 1) return w - 1;
            }
    return limit;
}

bool paced(const std::vector<LevelCut>& cuts) {
    for (size_t k = 0; k < cuts.size(); ++k)
        if (cuts[k].step < (k == 0 ? PACE_FIRST : cuts[k - 1].step + PACE_GAP)) return false;
    return true;
}

// Says how wide a window the won cuts hold and, when check would find it too narrow, the plan with
// the widest window among those that move one cut, or all of them, a few steps. Runs on copies of
// the level, then puts the world back as the player left it.
void print_window(const std::vector<LevelCut>& cuts) {
    std::vector<uint8_t> state(world_state_size());
    world_save(state.data());
    world_set_sound_hook(no_sound);
    const int held = window_held(cuts, WINDOW_LIMIT);
    std::printf("# window: every cut holds for %d%s steps either way", held, held == WINDOW_LIMIT ? "+" : "");
    if (held >= WINDOW_NEEDED) {
        std::printf(" (check needs %d)\n", WINDOW_NEEDED);
    } else {
        std::printf(", narrower than the %d check needs\n", WINDOW_NEEDED);
        std::vector<LevelCut> best;
        int widest = held;
        for (int k = -1; k < int(cuts.size()); ++k)
            for (int d = -NEARBY_STEPS; d <= NEARBY_STEPS; ++d) {
                std::vector<LevelCut> plan = cuts;
                for (size_t i = 0; i < plan.size(); ++i)
                    if (k < 0 || int(i) == k) plan[i].step += d;
                if (d == 0 || !paced(plan) || run_cuts(plan) != 1) continue;
                const int w = window_held(plan, WINDOW_LIMIT);
                if (w > widest) widest = w, best = plan;
            }
        if (best.empty()) {
            std::printf("# no plan nearby holds a wider window: try another moment (tazzle-level solve --pace)\n");
        } else {
            std::printf("# the widest plan nearby holds %d%s steps:\n", widest, widest == WINDOW_LIMIT ? "+" : "");
            for (const LevelCut& c : best) std::printf("%s\n", level_cut_line(source.level, c.rope, c.step).c_str());
        }
    }
    world_set_sound_hook(nullptr);
    world_restore(state.data());
}

// A line between attempts, so the cuts of one are not read as the next one's.
void print_end(PlaySource*, int outcome) {
    source.attempts += 1;
    std::printf("# attempt %d: %s\n", source.attempts, outcome == 1 ? "won" : outcome == -1 ? "lost" : "restarted");
    std::fflush(stdout);
}

void print_win(PlaySource*, const std::vector<LevelCut>& cuts) {
    const char* into = source.from_code ? "the level's source" : source.path.c_str();
    if (!cuts.empty() && cuts.back().step > LEVEL_MAX_STEPS) {
        std::printf("# won, but no solution to paste into %s:\n", into);
        print_too_late();
    } else {
        std::printf("# won: the solution, to paste into %s\n", into);
        for (const LevelCut& c : cuts) std::printf("%s\n", level_cut_line(source.level, c.rope, c.step).c_str());
        print_window(cuts);
    }
    std::fflush(stdout);
}

// After a win of a linked level: play again (0) or go to the game (1).
int ask_after_win(PlaySource*) {
    return run_confirm_dialog("Success!\0Play this level again,\0or go to the game?\0", "AGAIN", "GAME") == 0;
}

// The source of a file, or of a level code when no file has that name; 0, or 1 after saying why.
int read_argument(const char* arg) {
    // A pipe or a device (--level <(cat f), /dev/stdin) is read whole once, and never looked at again.
    source.stamp = file_stamp(source.path);
    source.reloadable = source.stamp.regular;
    const FileRead read = file_read_regular(source.path, SOURCE_CAP, false, &source.text);
    if (read == FILE_READ_OK) return 0;
    if (read == FILE_TOO_BIG || read == FILE_NOT_REGULAR) {
        std::fprintf(stderr, "tazzle: %s\n", read_error(source.path, read).c_str());
        return 1;
    }
    if (!level_code_looks_like(arg)) {
        std::fprintf(stderr, "tazzle: cannot read %s\n", arg);
        return 1;
    }
    std::string error;
    if (level_code_decode(arg, &source.text, &error) != 0) {
        std::fprintf(stderr, "tazzle: %s\n", error.c_str());
        return 1;
    }
    source.path = "level code";  // compile errors name the line of the code's source
    source.from_code = true;
    source.reloadable = false;
    return 0;
}

}  // namespace

int app_entry_level(const char* path, bool offer_game) {
    // "Tazzle \u2013 level.txt": the file's own name, as a desktop names a window that shows a file;
    // a code that names no file is not a name to show.
    const char* slash = std::strrchr(path, '/');
    const bool code = !file_stamp(path).regular && level_code_looks_like(path);
    const std::string title =
        std::string("Tazzle \u2013 ") + (code ? "level code" : slash && slash[1] ? slash + 1 : path);
    plat_window_create(title.c_str());
    plat_display_open();
    const int result = level_flow(path, offer_game);
    plat_display_close();
    return result;
}

int level_engine_start() {
    engine_start();
    packsys->registertype(fourcc("OOID"), nullptr, nullptr);
    packsys->registertype(fourcc(LEVEL_SOLUTION_TAG), nullptr, nullptr);
    const std::string pack_path = find_pack_path();
    if (pack_path.empty() || packsys->openpack(pack_path.c_str()) != 0) {
        if (!pack_path.empty()) pack_refuse_unopened(pack_path.c_str());
        engine_stop();
        return 1;
    }
    // The kind tables must be filled before the compiler's numbers mean anything to the loader.
    packsys->loadall_except(fourcc("IMAG"));  // pictures are decoded when first drawn
    if (pack_refuse_incomplete(pack_path.c_str()) != 0) {
        engine_stop();
        return 1;
    }
    ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
    content_build();
    return 0;
}

int level_flow(const char* path, bool offer_game) {
    source = SourceFile{};
    source.path = path;
    if (read_argument(path) != 0) return 1;
    if (level_engine_start() != 0) return 1;
    if (compile(source.text) < 0 && !source.reloadable) {
        engine_stop();  // a code, a pipe or a device is read once: no later save can mend it
        return 1;
    }
    if (!source.play.error.empty()) {
        // An empty or broken file still opens the window: its error shows over an empty scene
        // of a default theme until a save compiles.
        const std::string error = source.play.error;
        Level empty;
        level_parse(EMPTY_LEVEL, source.path, &empty, &source.play.error);
        source.level = empty;
        source.play.level = level_compile(empty);
        source.play.solution.clear();
        source.play.song = level_theme_song(empty.theme);
        source.play.error = error;
        source.broken_start = true;
    }
    source.play.poll = source.from_code ? nullptr : poll_source;
    source.play.cut = print_cut;
    source.play.won = print_win;
    source.play.ended = print_end;
    source.play.leave = offer_game ? ask_after_win : nullptr;
    plat_window_raise();
    settings_load();  // the music and effects switches; nothing is written back
    ko_wave_enablesfx(settings.sfx_off == 0 ? 1 : 0);
    ko_wave_enablemusic(settings.music_off == 0 ? 1 : 0);
    const int result = run_source_session(&source.play);
    engine_stop();
    return result == 1 ? LEVEL_TO_GAME : 0;
}
