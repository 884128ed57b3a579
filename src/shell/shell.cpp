// The running game: process entry, engine start-up and shut-down, and the
// main flow that opens the pack and hands over to the screens.
#include "shell/shell.h"

#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "content/content.h"
#include "gfx/gfx.h"
#include "pack/ko_log.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "save/save.h"
#include "shell/frame.h"

namespace {

// A stand-in for the front-end screens: colour bars that scroll with time and a
// cross that follows the stylus, until the quit message arrives.
void placeholder_screen() {
    input_clear();
    frame_ticks();
    int elapsed = 0;
    int cross_x = SCREEN_W / 2, cross_y = SCREEN_H / 2;
    static const uint16_t bars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
    for (;;) {
        elapsed += frame_ticks();
        const int shift = (elapsed / 100) % SCREEN_H;  // one row every hundredth of a second
        for (int y = 0; y < SCREEN_H; ++y) {
            const uint16_t band = uint16_t(((y + shift) % SCREEN_H) * 31 / SCREEN_H);
            for (int x = 0; x < SCREEN_W; ++x) {
                uint16_t p = bars[x * 8 / SCREEN_W];
                if (y >= SCREEN_H * 3 / 4) p = uint16_t(band << 11 | (band * 2) << 5 | band);
                frame_buffer[y * SCREEN_W + x] = p;
            }
        }
        for (int i = 0; i < SCREEN_W; ++i) frame_buffer[cross_y * SCREEN_W + i] = 0xF800;
        for (int i = 0; i < SCREEN_H; ++i) frame_buffer[i * SCREEN_W + cross_x] = 0xF800;
        frame_present();
        const bool quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) {
                cross_x = x;
                cross_y = y;
            }
        }
        if (quit) return;
    }
}

}  // namespace

int app_entry() {
    plat_window_create("tazzle");
    plat_display_open();
    main_flow();
    plat_display_close();
    return 0;
}

void engine_start() {
    packsys = new ko_packsystem();
    packsys->registertype(fourcc("IMAG"), nullptr, nullptr);  // TODO: lum_tex_load, lum_tex_unload once textures land
    packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
    ko_wave_open();  // without a device the game runs silent
}

void engine_stop() {
    ko_wave_close();
    ko_midi_free();
    delete packsys;
    packsys = nullptr;
}

void main_flow() {
    engine_start();
    packsys->registertype(fourcc("OOID"), nullptr, nullptr);
    const std::string pack_path = exe_dir_path("tazzle2.pak");
    if (packsys->openpack(pack_path.c_str()) != 0) {
        std::fprintf(stderr, "tazzle: cannot open %s\n", pack_path.c_str());
        return;
    }
    packsys->loadall();
    ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
    ko_midi_play(packsys->getres(fourcc("MIDI"), "Music2_Title"));
    // TODO: content_build() once the catalogue lands.
    plat_window_raise();
    settings_load();
    ko_wave_enablesfx(settings.sfx_off == 0 ? 1 : 0);
    ko_wave_enablemusic(settings.music_off == 0 ? 1 : 0);
    // The logo and then the title screen go here (return at once when the logo gives less than 1).
    placeholder_screen();
    settings_save();
    engine_stop();
}
