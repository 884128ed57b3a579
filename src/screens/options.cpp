// The game options: music and effects switches, the level chooser, BEGIN,
// and the progression after every level (save, endgame, fade back in).
#include <cstdio>
#include <string>

#include "base/ko_log.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "levelpack/levelpack.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"

namespace {

constexpr int FADE_IN_TICKS = 5000;     // the options and the title song come back over half a second
constexpr int FULL_LEVEL = 256;         // frame_fade level that leaves the picture as it is
constexpr int VOLUME_PER_LEVEL = 256;   // music volume for one fade level

// Plays the chosen level, restarting while asked, and the next one at once when asked; the result
// as the options act on it: 1 to go on fading in, 0 to go back to the player select, or -1 for the
// options to return -1.
int play_level(PlayerRecord* record, int slot, int* choice) {
    int result;
    bool taken = false;
    do {
        do {
            result = run_play_session(record, slot, *choice);
            ko_log(LOG_PROGRESS, "level %d: %s", *choice, result >= 1 ? "won" : result == 0 ? "restarted" : "left");
        } while (result == 0);
        if (result >= 1) {
            *choice += 1;
            if (*choice > record->level) record->level = *choice;
        }
        // Another copy of the game may have put another player in the slot meanwhile: the player
        // select shows who is there now.
        taken = player_save(record, slot) == SAVE_REFUSED;
        if (result >= 1 && *choice == LAST_LEVEL + 1) {
            run_endgame();
            return -1;
        }
    } while (result == PLAY_NEXT && !taken);
    if (result < -1) return -1;
    ko_midi_play(packsys->getres(fourcc("MIDI"), "Music2_Title"));
    return taken ? 0 : 1;
}

// The pack row, shown only while level packs are present: arrows at either end, the name between.
constexpr int PACK_ROW_Y = 98;
constexpr int PACK_LEFT_X = 14, PACK_RIGHT_X = 210;
constexpr int PACK_TEXT_LEFT = 32, PACK_TEXT_RIGHT = 208;
constexpr char CAMPAIGN_NAME[] = "Campaign";

std::string progress_file(int slot) {
    char file[32];
    std::snprintf(file, sizeof file, LEVELPACK_PROGRESS_FILE, slot);
    return save_path(file);
}

// The highest level the player may choose in level pack `pack` (1-based), within its levels and one more.
int pack_reached(const PlayerRecord* record, int slot, int pack) {
    const LevelPack& p = level_packs[size_t(pack - 1)];
    const int level = levelpack_progress_get(progress_file(slot), record->name, p.key);
    return level > int(p.levels.size()) + 1 ? int(p.levels.size()) + 1 : level;
}

// Plays level `choice` of level pack `pack` and keeps the progress in the pack's own record:
// the player file is not touched. 1 to go on fading in, or -1 for the options to return -1.
int play_pack_level(const PlayerRecord* record, int slot, int pack, int* choice, int* reached) {
    const LevelPack& p = level_packs[size_t(pack - 1)];
    const LevelPackLevel& l = p.levels[size_t(*choice - 1)];
    PlaySource level{l.level, l.solution, l.song, "", nullptr, nullptr, nullptr, nullptr, nullptr};
    int result;
    do {
        result = run_pack_level(&level, -(pack * 100 + *choice));
        ko_log(LOG_PROGRESS, "%s level %d: %s", p.name.c_str(), *choice,
               result == 1 ? "won" : result == 0 ? "restarted" : "left");
    } while (result == 0);
    if (result == 1) {
        *choice += 1;
        if (*choice > *reached) {
            *reached = *choice;
            // As with the player files, only the copy of the game that holds the folder's lock saves.
            if (save_may_write() && levelpack_progress_set(progress_file(slot), record->name, p.key, *reached) != 0)
                ko_log(LOG_ERROR, "%s: the progress could not be saved", p.name.c_str());
        }
    }
    if (result < -1) return -1;
    ko_midi_play(packsys->getres(fourcc("MIDI"), "Music2_Title"));
    return 1;
}

// The pack's name cut to the room between the arrows, centred.
void draw_pack_name(const std::string& name) {
    std::string shown = name;
    while (!shown.empty() && font_width("%s", shown.c_str()) > PACK_TEXT_RIGHT - PACK_TEXT_LEFT) shown.pop_back();
    const int w = font_width("%s", shown.c_str());
    font_print((PACK_TEXT_LEFT + PACK_TEXT_RIGHT - w) / 2, PACK_ROW_Y + 2, frame_buffer, "%s", shown.c_str());
}

// What an options event asks for.
enum OptionsAction { OPT_NONE, OPT_MUSIC, OPT_SFX, OPT_DOWN, OPT_UP, OPT_BACK, OPT_BEGIN, OPT_PACK_DOWN, OPT_PACK_UP };

// The tap areas (bounds as tap_within takes them), outlined too while a mouse points into one.
struct TapArea {
    int left, right, top, bottom;
    OptionsAction action;
};
const TapArea tap_areas[] = {{-1, 100, 152, 170, OPT_MUSIC}, {-1, 100, 176, 194, OPT_SFX},
                             {55, 73, 117, 135, OPT_DOWN},   {167, 185, 117, 135, OPT_UP},
                             {-1, 100, 213, 231, OPT_BACK},  {190, 240, 213, 231, OPT_BEGIN}};
// The pack row's arrows, there only while level packs are present.
const TapArea pack_areas[] = {
    {PACK_LEFT_X - 3, PACK_LEFT_X + 15, PACK_ROW_Y - 3, PACK_ROW_Y + 15, OPT_PACK_DOWN},
    {PACK_RIGHT_X - 3, PACK_RIGHT_X + 15, PACK_ROW_Y - 3, PACK_ROW_Y + 15, OPT_PACK_UP}};

OptionsAction options_action(int kind, int x, int y, bool pack_row) {
    if (kind == INPUT_KEY) {
        switch (x) {
        case PLAT_KEY_UP: return pack_row ? OPT_PACK_DOWN : OPT_NONE;
        case PLAT_KEY_DOWN: return pack_row ? OPT_PACK_UP : OPT_NONE;
        case 'M': return OPT_MUSIC;
        case 'S': return OPT_SFX;
        case PLAT_KEY_LEFT: return OPT_DOWN;
        case PLAT_KEY_RIGHT: return OPT_UP;
        case PLAT_KEY_ESCAPE: return OPT_BACK;
        case PLAT_KEY_RETURN: return OPT_BEGIN;
        default: return OPT_NONE;
        }
    }
    if (kind == INPUT_WHEEL) return x > 0 ? OPT_UP : OPT_DOWN;  // the wheel steps the level
    if (kind != INPUT_DOWN) return OPT_NONE;
    if (pack_row)
        for (const TapArea& a : pack_areas)
            if (tap_within(x, y, a.left, a.right, a.top, a.bottom)) return a.action;
    for (const TapArea& a : tap_areas)
        if (tap_within(x, y, a.left, a.right, a.top, a.bottom)) return a.action;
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
    // 0 the campaign, else a level pack; with none present the row is not drawn and nothing changes.
    const int pack_count = int(level_packs.size());
    int pack = 0;
    int reached = record->level;  // the highest level the chosen pack allows
    input_clear();
    frame_ticks();
    for (;;) {
        const int ticks = frame_ticks();
        draw_menu_backdrop();
        font_preset_regular();
        font_print(4, 69, frame_buffer, "Game Options");
        if (pack_count > 0) {
            draw_image("Button_Left", PACK_LEFT_X, PACK_ROW_Y, BLIT_KEY);
            draw_image("Button_Right", PACK_RIGHT_X, PACK_ROW_Y, BLIT_KEY);
            font_preset_small();
            draw_pack_name(pack == 0 ? CAMPAIGN_NAME : level_packs[size_t(pack - 1)].name);
            font_preset_regular();
        }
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
        for (const TapArea& a : tap_areas) draw_hover(a.left, a.right, a.top, a.bottom);
        if (pack_count > 0)
            for (const TapArea& a : pack_areas) draw_hover(a.left, a.right, a.top, a.bottom);
        if (fade != 0) {
            int level = fade * FULL_LEVEL / FADE_IN_TICKS;
            if (level > FULL_LEVEL) level = FULL_LEVEL;
            frame_fade(level);
            ko_midi_setvolume(level * VOLUME_PER_LEVEL);
            fade += ticks;
            if (fade > FADE_IN_TICKS) fade = 0;
        }
        frame_present();
        int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            if (keys_page_asked(kind, x)) {
                forward_quit(quit);
                quit = 0;  // passed on: the page leaves it for this screen's next look
                run_keys_page();
                break;
            }
            const OptionsAction action = options_action(kind, x, y, pack_count > 0);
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
                choice = choice + 1 > reached ? reached : choice + 1;
            } else if (action == OPT_PACK_DOWN || action == OPT_PACK_UP) {
                play_click("snd_OK");
                pack = (pack + (action == OPT_PACK_UP ? 1 : pack_count)) % (pack_count + 1);
                reached = pack == 0 ? record->level : pack_reached(record, slot, pack);
                choice = reached > 1 ? reached : 1;
            } else if (action == OPT_BACK) {
                play_click("snd_Cancel");
                forward_quit(quit);
                return 0;
            } else if (action == OPT_BEGIN && pack == 0 && choice <= LAST_LEVEL) {
                forward_quit(quit);
                const int played = play_level(record, slot, &choice);
                if (played <= 0) return played;
                reached = record->level;
                fade = 1;
            } else if (action == OPT_BEGIN && pack > 0 && choice <= int(level_packs[size_t(pack - 1)].levels.size())) {
                forward_quit(quit);
                if (play_pack_level(record, slot, pack, &choice, &reached) < 0) return -1;
                fade = 1;
            }
        }
        if (quit) return SCREEN_MISSING;
    }
}
