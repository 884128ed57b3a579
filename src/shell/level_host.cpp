// A level fed by a host instead of a file: the browser's workshop hands over
// each edit of the source, asks for restarts and for the level checks, and
// hears of compile errors, cuts and wins. A source that does not compile is
// reported and the game keeps playing the last one that did.
#include <string>

#include "audio/audio.h"
#include "levelcheck/levelcheck.h"
#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "save/save.h"
#include "screens/screens.h"
#include "shell/shell.h"
#include "world/world.h"

namespace {

constexpr char SOURCE_NAME[] = "level";   // errors read "level:LINE: what"
constexpr char FALLBACK[] = "level2_1";   // played while no source given has compiled yet

struct Hosted {
    const LevelHost* host;
    PlaySource play;
    Level level;       // the level playing, for the names of its ropes
    std::string text;  // the source given last, compiled or not
};

Hosted hosted;

void silent(PackResource*, Fixed, Fixed) {}

// Compiles the text into the play record: true, or false after telling the host the error.
bool take_text(const std::string& text) {
    Level level;
    std::string error;
    if (level_parse(text, SOURCE_NAME, &level, &error) != 0) {
        hosted.host->tell("error", error);
        return false;
    }
    hosted.level = level;
    hosted.play.level = level_compile(level);
    hosted.play.solution = level.cuts;
    hosted.play.song = level_theme_song(level.theme);
    hosted.host->tell("ok", "");
    return true;
}

// The checks on the source given last; they run the world, so the level restarts after them.
void check() {
    Level level;
    std::string error, report;
    if (level_parse(hosted.text, SOURCE_NAME, &level, &error) != 0) {
        hosted.host->tell("check", "FAIL: " + error);
        return;
    }
    world_set_sound_hook(silent);
    level_check(level, level_compile(level), SOURCE_NAME, 0, &report);
    world_set_sound_hook(nullptr);
    hosted.host->tell("check", report);
}

int poll_host(PlaySource*) {
    int changed = 0;
    std::string text;
    if (hosted.host->take_source(&text)) {
        hosted.text = text;
        changed = take_text(text) ? 1 : 0;
    }
    if (hosted.host->take_restart()) changed = 1;
    if (hosted.host->take_check()) {
        check();
        changed = 1;
    }
    return changed;
}

void tell_cut(PlaySource*, int rope, int step) { hosted.host->tell("cut", level_cut_line(hosted.level, rope, step)); }

void tell_win(PlaySource*, const std::vector<LevelCut>& cuts) {
    std::string lines;
    for (const LevelCut& c : cuts) lines += level_cut_line(hosted.level, c.rope, c.step) + "\n";
    hosted.host->tell("won", lines);
}

// The campaign's first level, while the host's first source does not compile.
bool take_fallback() {
    PackResource* res = packsys->getres(fourcc("OOID"), FALLBACK);
    if (!res) return false;
    const uint8_t* data = packsys->getdata(res);
    Level level;
    std::string error;
    const bool ok = data && level_decode(data, res->size, &level, &error) == 0;
    if (ok) {
        hosted.level = level;
        hosted.play.level.assign(data, data + res->size);
        hosted.play.solution.clear();
        hosted.play.song = 1;
    }
    packsys->unloadres(res);
    return ok;
}

}  // namespace

int level_host_flow(const LevelHost* host) {
    hosted = Hosted{};
    hosted.host = host;
    if (level_engine_start() != 0) return 1;
    host->take_source(&hosted.text);
    if (!take_text(hosted.text) && !take_fallback()) {
        engine_stop();
        return 1;
    }
    hosted.play.poll = poll_host;
    hosted.play.cut = tell_cut;
    hosted.play.won = tell_win;
    settings_load();  // the music and effects switches; nothing is written back
    ko_wave_enablesfx(settings.sfx_off == 0 ? 1 : 0);
    ko_wave_enablemusic(settings.music_off == 0 ? 1 : 0);
    run_source_session(&hosted.play);
    engine_stop();
    return 0;
}
