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

struct SourceFile {
    PlaySource play;     // what the play session sees
    std::string path;    // as given on the command line
    std::string text;    // the text read last
    bool unreadable;     // the last look could not read the file
    Level level;         // the level compiled last, for the names of its ropes
    bool from_code;      // the source came from a level code: nothing to look at again
};

SourceFile source;

int read_text(const std::string& path, std::string* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return -1;
    *out = text;
    return 0;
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
    std::string text;
    if (read_text(source.path, &text) != 0) {
        // An editor may save by replacing the file; an absent file is waited out like a broken one.
        if (source.unreadable) return 0;
        source.unreadable = true;
        source.play.error = source.path + ": cannot read the file";
        std::fprintf(stderr, "%s\n", source.play.error.c_str());
        return -1;
    }
    if (!source.unreadable && text == source.text) return 0;
    source.unreadable = false;
    source.text = text;
    return compile(text);
}

void print_cut(PlaySource*, int rope, int step) {
    std::printf("%s\n", level_cut_line(source.level, rope, step).c_str());
    std::fflush(stdout);
}

void print_win(PlaySource*, const std::vector<LevelCut>& cuts) {
    std::printf("# won: the solution, to paste into %s\n", source.from_code ? "the level's source" : source.path.c_str());
    for (const LevelCut& c : cuts) std::printf("%s\n", level_cut_line(source.level, c.rope, c.step).c_str());
    std::fflush(stdout);
}

// After a win of a linked level: play again (0) or go to the game (1).
int ask_after_win(PlaySource*) {
    return run_confirm_dialog("Success!\0Play this level again,\0or go to the game?\0", "AGAIN", "GAME") == 0;
}

// The source of a file, or of a level code when no file has that name; 0, or 1 after saying why.
int read_argument(const char* arg) {
    if (read_text(arg, &source.text) == 0) return 0;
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
