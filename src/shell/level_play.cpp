// Playing a level straight from its source file, for level makers: the file is
// compiled in-process by the pack builder's own compiler, looked at once a
// second of play and reloaded when it changes, and every cut the player makes
// is printed as a source line. Nothing is written to the player's files.
// A level code (from a link) stands in for the file: its source is played
// the same way, with nothing to reload.
#include <cstdio>
#include <string>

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
    bool from_code;      // the source came from a level code: nothing to look at again
};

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

void print_win(PlaySource*, const std::vector<LevelCut>& cuts) {
    const char* into = source.from_code ? "the level's source" : source.path.c_str();
    if (!cuts.empty() && cuts.back().step > LEVEL_MAX_STEPS) {
        std::printf("# won, but no solution to paste into %s:\n", into);
        print_too_late();
    } else {
        std::printf("# won: the solution, to paste into %s\n", into);
        for (const LevelCut& c : cuts) std::printf("%s\n", level_cut_line(source.level, c.rope, c.step).c_str());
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
    plat_window_create("tazzle");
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
    packsys->loadall();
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
    if (compile(source.text) < 0) {
        engine_stop();
        return 1;
    }
    source.play.poll = source.from_code ? nullptr : poll_source;
    source.play.cut = print_cut;
    source.play.won = print_win;
    source.play.leave = offer_game ? ask_after_win : nullptr;
    plat_window_raise();
    settings_load();  // the music and effects switches; nothing is written back
    ko_wave_enablesfx(settings.sfx_off == 0 ? 1 : 0);
    ko_wave_enablemusic(settings.music_off == 0 ? 1 : 0);
    const int result = run_source_session(&source.play);
    engine_stop();
    return result == 1 ? LEVEL_TO_GAME : 0;
}
