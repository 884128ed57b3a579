// The running game: process entry, engine start-up and shut-down, and the
// main flow that opens the pack and hands over to the screens.
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "content/content.h"
#include "gfx/gfx.h"
#include "levelpack/levelpack.h"
#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "paths/paths.h"
#include "platform/platform.h"
#include "save/save.h"
#include "screens/screens.h"
#include "shell/frame.h"

bool quit_returns_to_title = false;

int app_entry() {
    plat_window_create("Tazzle");
    plat_display_open();
    const int status = main_flow();
    plat_display_close();
    return status;
}

void engine_start() {
    packsys = new ko_packsystem();
    packsys->registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
    ko_wave_open();  // without a device the game runs silent
}

void engine_stop() {
    ko_wave_close();
    ko_midi_free();
    delete packsys;
    packsys = nullptr;
}

std::string find_pack_path() {
    // The pack may come from a chosen folder, from beside the program, or from an installed tree.
    const std::vector<std::string> places = pack_candidates(std::getenv("TAZZLE_DATA_DIR"), plat_exe_dir());
    const std::string pack_path = first_existing_file(places);
    if (pack_path.empty()) std::fprintf(stderr, "%s\n", pack_not_found_message(places).c_str());
    return pack_path;
}

int main_flow() {
    engine_start();
    packsys->registertype(fourcc("OOID"), nullptr, nullptr);
    packsys->registertype(fourcc(LEVEL_SOLUTION_TAG), nullptr, nullptr);  // recorded solutions, for the hint
    const std::string pack_path = find_pack_path();
    if (pack_path.empty()) return 1;
    // Without its pack the game cannot run: say why, and end with a failure status.
    if (packsys->openpack(pack_path.c_str()) != 0) return pack_refuse_unopened(pack_path.c_str());
    // Pictures are decoded when first drawn (the pack check decodes the screens' own): the logo
    // need not wait for every theme's.
    packsys->loadall_except(fourcc("IMAG"));
    if (pack_refuse_incomplete(pack_path.c_str()) != 0) return 1;
    ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
    ko_midi_play(packsys->getres(fourcc("MIDI"), "Music2_Title"));
    content_build();
    level_packs = levelpack_load_all(level_pack_dirs(pack_path));
    plat_window_raise();
    save_lock();  // a second copy of the game plays on, but saves nothing while the first runs
    settings_load();
    ko_wave_enablesfx(settings.sfx_off == 0 ? 1 : 0);
    ko_wave_enablemusic(settings.music_off == 0 ? 1 : 0);
    // Quit or a missing logo ends the game at once, without writing the settings.
    if (run_logo_screen() < 1) return 0;
    // Quit from player select ends the game, or, where nothing can end it, goes back to the title.
    while (run_title_screen() == -1 && quit_returns_to_title) {
    }
    settings_save();
    engine_stop();
    return 0;
}
