// The game options: music and effects switches, the level chooser, BEGIN,
// and the progression after every level (save, endgame, fade back in).
#include "base/ko_log.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"

namespace {

constexpr int FADE_IN_TICKS = 5000;     // the options and the title song come back over half a second
constexpr int FULL_LEVEL = 256;         // frame_fade level that leaves the picture as it is
constexpr int VOLUME_PER_LEVEL = 256;   // music volume for one fade level

// Plays the chosen level, restarting while asked; the result as the options act on it:
// 1 to go on fading in, 0 to go back to the player select, or -1 for the options to return -1.
int play_level(PlayerRecord* record, int slot, int* choice) {
    int result;
    do {
        result = run_play_session(record, slot, *choice);
        ko_log(LOG_PROGRESS, "level %d: %s", *choice, result == 1 ? "won" : result == 0 ? "restarted" : "left");
    } while (result == 0);
    if (result == 1) {
        *choice += 1;
        if (*choice > record->level) record->level = *choice;
    }
    // Another copy of the game may have put another player in the slot meanwhile: the player
    // select shows who is there now.
    const bool taken = player_save(record, slot) == SAVE_REFUSED;
    if (result == 1 && *choice == LAST_LEVEL + 1) {
        run_endgame();
        return -1;
    }
    if (result < -1) return -1;
    ko_midi_play(packsys->getres(fourcc("MIDI"), "Music2_Title"));
    return taken ? 0 : 1;
}

// What an options event asks for.
enum OptionsAction { OPT_NONE, OPT_MUSIC, OPT_SFX, OPT_DOWN, OPT_UP, OPT_BACK, OPT_BEGIN };

OptionsAction options_action(int kind, int x, int y) {
    if (kind == INPUT_KEY) {
        switch (x) {
        case 'M': return OPT_MUSIC;
        case 'S': return OPT_SFX;
        case PLAT_KEY_LEFT: return OPT_DOWN;
        case PLAT_KEY_RIGHT: return OPT_UP;
        case PLAT_KEY_ESCAPE: return OPT_BACK;
        case PLAT_KEY_RETURN: return OPT_BEGIN;
        default: return OPT_NONE;
        }
    }
    if (kind != INPUT_DOWN) return OPT_NONE;
    if (tap_within(x, y, -1, 100, 152, 170)) return OPT_MUSIC;
    if (tap_within(x, y, -1, 100, 176, 194)) return OPT_SFX;
    if (tap_within(x, y, 55, 73, 117, 135)) return OPT_DOWN;
    if (tap_within(x, y, 167, 185, 117, 135)) return OPT_UP;
    if (tap_within(x, y, -1, 100, 213, 231)) return OPT_BACK;
    if (tap_within(x, y, 190, 240, 213, 231)) return OPT_BEGIN;
    return OPT_NONE;
}

}  // namespace

int run_game_options(PlayerRecord* record, int slot) {
    ko_log(LOG_PROGRESS, "screen: game options");
    static const char* const images[] = {"Menu_Background", "Plank1", "Plank2", "Title_Layer2",
                                         "Button_Blue_Off", "Button_Blue_On", "Button_Red_On",
                                         "Button_Green_On", "Button_Left", "Button_Right",
                                         "Font_Regular", "Font_Small", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    int choice = record->level > 1 ? record->level : 1;
    int fade = 0;
    input_clear();
    frame_ticks();
    for (;;) {
        const int ticks = frame_ticks();
        draw_menu_backdrop();
        font_preset_regular();
        font_print(4, 69, frame_buffer, "Game Options");
        draw_image("Button_Left", 58, 120, BLIT_KEY);
        draw_image("Button_Right", 170, 120, BLIT_KEY);
        font_print(82, 120, frame_buffer, "LEVEL: %d", choice);
        font_preset_small();
        font_print(22, 155, frame_buffer, settings.music_off ? "MUSIC: OFF" : "MUSIC: ON");
        draw_indicator(!settings.music_off, 153);
        font_print(22, 179, frame_buffer, settings.sfx_off ? "SFX: OFF" : "SFX: ON");
        draw_indicator(!settings.sfx_off, 177);
        draw_button_bar();
        font_print(20, 217, frame_buffer, "BACK");
        font_print(190, 217, frame_buffer, "BEGIN");
        if (fade != 0) {
            int level = fade * FULL_LEVEL / FADE_IN_TICKS;
            if (level > FULL_LEVEL) level = FULL_LEVEL;
            frame_fade(level);
            ko_midi_setvolume(level * VOLUME_PER_LEVEL);
            fade += ticks;
            if (fade > FADE_IN_TICKS) fade = 0;
        }
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            const OptionsAction action = options_action(kind, x, y);
            if (action == OPT_MUSIC) {
                play_click("snd_OK");
                settings.music_off = 1 - settings.music_off;
                ko_wave_enablemusic(settings.music_off == 0 ? 1 : 0);
            } else if (action == OPT_SFX) {
                play_click("snd_OK");
                settings.sfx_off = 1 - settings.sfx_off;
                ko_wave_enablesfx(settings.sfx_off == 0 ? 1 : 0);
            } else if (action == OPT_DOWN) {
                play_click("snd_OK");
                choice = choice - 1 < 1 ? 1 : choice - 1;
            } else if (action == OPT_UP) {
                play_click("snd_OK");
                choice = choice + 1 > record->level ? record->level : choice + 1;
            } else if (action == OPT_BACK) {
                play_click("snd_Cancel");
                forward_quit(quit);
                return 0;
            } else if (action == OPT_BEGIN && choice <= LAST_LEVEL) {
                forward_quit(quit);
                const int played = play_level(record, slot, &choice);
                if (played <= 0) return played;
                fade = 1;
            }
        }
        if (quit) return SCREEN_MISSING;
    }
}
