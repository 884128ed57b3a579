// The play session: the "Ready" introduction, then the level in real time
// with fixed world steps, rope selection and cutting, and the pause menu.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "base/ko_log.h"
#include "gfx/gfx.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"
#include "world/world.h"

namespace {

constexpr FourCC TAG_IMAG = fourcc("IMAG");
constexpr FourCC TAG_SAMP = fourcc("SAMP");
constexpr FourCC TAG_MIDI = fourcc("MIDI");

constexpr int INTRO_TICKS = 40000;      // the whole introduction
constexpr int INTRO_FADE_OUT = 10000;   // old picture and music fade out, then "snd_Ready"
constexpr int INTRO_FADE_IN = 30000;    // the level and its song fade in from here to the end
constexpr int GO_TICKS = 10000;         // "Text_Go" shows for the first second of play
constexpr int STEP_TICKS = 166;         // one world step
constexpr int GRACE_TICKS = 10000;      // taps after the end are taken only after this
constexpr int CLOSE_FADE = 5000;        // the closing fade
constexpr int FULL_LEVEL = 256;         // frame_fade level that leaves the picture as it is
constexpr int VOLUME_PER_LEVEL = 256;   // music volume for one fade level (256 gives 65536)
constexpr int SONG_COUNT = 7;           // level songs "Music_1" to "Music_7"

int clamp_level(int level) {
    return level < 0 ? 0 : level > FULL_LEVEL ? FULL_LEVEL : level;
}

// The introduction's own message loop: -1 as soon as the quit message is seen.
int take_messages_until_quit() {
    PlatMessage msg;
    while (plat_peek_message(&msg)) {
        if (msg.message == MSG_QUIT) return -1;
        window_proc(msg.message, msg.x, msg.y);
    }
    return 0;
}

void draw_keyed(PackResource* res, int x, int y) {
    const lum_texture* tex = static_cast<const lum_texture*>(packsys->getobj(res));
    if (tex) lum_blit(tex, nullptr, x, y, frame_buffer, SCREEN_W, BLIT_KEY);
}

// Fades the starting picture and the title song out, then the level and its song in: 0, or -1 on quit.
int run_introduction(int level) {
    ko_log(LOG_PROGRESS, "screen: introduction");
    PackResource* text_ready = packsys->getres(TAG_IMAG, "Text_Ready");
    PackResource* snd_ready = packsys->getres(TAG_SAMP, "snd_Ready");
    if (!text_ready || !snd_ready) return SCREEN_MISSING;
    packsys->getobj(text_ready);
    char song[16];
    std::snprintf(song, sizeof song, "Music_%d", (level - 1) % SONG_COUNT + 1);

    std::memcpy(frame_snapshot, frame_buffer, sizeof frame_buffer);
    frame_ticks();
    int intro = 0;
    bool song_started = false;
    bool ready_played = false;
    for (;;) {
        if (intro <= INTRO_FADE_OUT) {
            std::memcpy(frame_buffer, frame_snapshot, sizeof frame_buffer);
            int fade = clamp_level(FULL_LEVEL - intro * FULL_LEVEL / INTRO_FADE_OUT);
            frame_fade(fade);
            ko_midi_setvolume(fade * VOLUME_PER_LEVEL);
        }
        frame_present();
        intro += frame_ticks();
        if (take_messages_until_quit() < 0) return -1;
        if (intro >= INTRO_TICKS) return 0;
        if (intro <= INTRO_FADE_OUT) continue;
        if (intro > INTRO_FADE_IN) {
            if (!song_started) {
                ko_midi_play(packsys->getres(TAG_MIDI, song));
                song_started = true;
            }
            world_draw(frame_buffer, 0);
            int fade = (intro - INTRO_FADE_IN) * FULL_LEVEL / (INTRO_TICKS - INTRO_FADE_IN);
            if (fade > FULL_LEVEL) fade = FULL_LEVEL;
            frame_fade(fade);
            ko_midi_setvolume(fade * VOLUME_PER_LEVEL);
        }
        if (!ready_played) {
            ko_samp_play(snd_ready);
            ready_played = true;
        }
        draw_keyed(text_ready, 40, 113);
    }
}

// 1 when a tap could pick the rope in that slot: some point along it, on the screen and clear of the
// menu button (and of the scissors while they show), picks it (a lower slot's rope there wins).
bool rope_tappable(int slot, bool scissors_shown) {
    Vec2 a, b;
    if (world_rope_ends(slot, &a, &b) != 0) return false;
    const double ax = a.x / double(FIXED_ONE), ay = a.y / double(FIXED_ONE);
    const double bx = b.x / double(FIXED_ONE), by = b.y / double(FIXED_ONE);
    const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    const int samples = int(length) + 1;  // about one a pixel
    for (int i = 1; i < samples; ++i) {
        const double t = double(i) / samples;
        const int x = int(std::lround(ax + (bx - ax) * t));
        const int y = int(std::lround(ay + (by - ay) * t));
        if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H) continue;
        if ((scissors_shown && x > 195 && y > 275) || (x < 36 && y > 285)) continue;
        if (world_pick_rope(x, y) == slot) return true;
    }
    return false;
}

// The next rope a tap could pick after slot `from` (step 1) or before it (step -1), going round;
// -1 when there is none. From -1 the search starts at the first or the last slot.
int cycle_rope(int from, int step) {
    const int count = world.rope_count;
    if (count <= 0) return -1;
    int slot = from < 0 ? (step > 0 ? count - 1 : 0) : from;
    for (int i = 0; i < count; ++i) {
        slot = (slot + step + count) % count;
        if (rope_tappable(slot, from >= 0)) return slot;
    }
    return -1;
}

}  // namespace

int run_play_session(PlayerRecord*, int, int level) {
    ko_log(LOG_PROGRESS, "screen: play");
    static const char* const images[] = {"Text_Go", "Text_Success", "Text_Failure", "Button_Scissors",
                                         "Button_Menu", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    PackResource* rope_selection = packsys->getres(TAG_IMAG, "Rope_Selection");
    if (!rope_selection) return SCREEN_MISSING;
    PackResource* text_go = packsys->getres(TAG_IMAG, "Text_Go");
    PackResource* text_success = packsys->getres(TAG_IMAG, "Text_Success");
    PackResource* text_failure = packsys->getres(TAG_IMAG, "Text_Failure");
    PackResource* button_scissors = packsys->getres(TAG_IMAG, "Button_Scissors");
    PackResource* button_menu = packsys->getres(TAG_IMAG, "Button_Menu");
    PackResource* snd_cut = packsys->getres(TAG_SAMP, "snd_Cut_Rope");
    PackResource* snd_success = packsys->getres(TAG_SAMP, "snd_Success");
    PackResource* snd_die = packsys->getres(TAG_SAMP, "snd_Die");

    frame_ticks();
    // Levels are numbered from 1; 0 would ask the loader for a caller's buffer.
    if (level < 1 || world_load_level(level, nullptr, 0) != 0) return SCREEN_MISSING;
    level_outcome = 0;
    pause_requested = 0;  // a request from before the level does not concern it
    if (run_introduction(level) != 0) return SCREEN_MISSING;

    input_clear();
    frame_ticks();
    int total = 0;
    int stepped = 0;
    int end_time = 0;
    int selected = -1;
    int quit = 0;
    // The pause menu, as the menu button opens it: -2 to go on, else the session's result.
    auto pause = [&](int highlight) {
        forward_quit(quit);
        const int choice = run_pause_menu_from(highlight);
        pause_requested = 0;  // the player has seen the menu
        if (choice == 0) return -2;
        if (choice == 1) return 0;
        if (choice == 2) {
            fade_out_keeping_quit(CLOSE_FADE);
            return -1;
        }
        return SCREEN_MISSING;
    };
    for (;;) {
        if (quit) return SCREEN_MISSING;
        total += frame_ticks();
        while (total - stepped > STEP_TICKS) {
            world_step(0);
            stepped += STEP_TICKS;
        }
        world_draw(frame_buffer, 0);
        if (total < GO_TICKS) draw_keyed(text_go, 75, 115);
        if (level_outcome == -1) draw_keyed(text_failure, 12, 115);
        if (level_outcome == 1) draw_keyed(text_success, 25, 115);
        if (level_outcome != 0 && end_time == 0) {
            ko_midi_setvolume(0);
            if (level_outcome == 1) ko_samp_play(snd_success);
            if (level_outcome == -1) ko_samp_play(snd_die);
            end_time = total;
        }
        if (selected >= 0) {
            Rope* rope = world_rope(selected);
            if (!rope) {
                selected = -1;
            } else {
                draw_keyed(button_scissors, 196, 276);
                world_draw_rope_selection(rope, frame_buffer, rope_selection);
            }
        }
        draw_keyed(button_menu, 0, 284);
        frame_present();
        if (pump_messages() < 0) quit = 1;

        const int since_end = total - end_time;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            const bool tap = kind == INPUT_DOWN;
            const bool key = kind == INPUT_KEY;
            if (!tap && !key) continue;
            if (end_time != 0) {
                // Return, Space and Esc stand for the tap that closes the finished level.
                const bool closes = tap || key_go(kind, x) || key_pressed(kind, x, PLAT_KEY_ESCAPE);
                if (closes && since_end > GRACE_TICKS) {
                    forward_quit(quit);
                    fade_out_keeping_quit(CLOSE_FADE);
                    return level_outcome;
                }
                continue;
            }
            if (selected >= 0 && ((tap && x > 195 && y > 275) || key_go(kind, x))) {  // scissors
                if (world_rope(selected)) {
                    ko_samp_play(snd_cut);
                    world_cut_rope(selected);
                    selected = -1;
                }
                continue;
            }
            const bool menu_key = key_pressed(kind, x, PLAT_KEY_ESCAPE) || key_pressed(kind, x, 'P');
            if ((tap && x < 36 && y > 285) || menu_key) {
                const int result = pause(menu_key ? 0 : -1);  // opened from the keyboard, Resume is highlighted
                if (result == -2) continue;
                return result;
            }
            if (key_pressed(kind, x, 'R')) {  // Restart, as the pause menu's
                play_click("snd_OK");
                forward_quit(quit);
                return 0;
            }
            if (key_pressed(kind, x, PLAT_KEY_TAB)) {
                // Tab and Shift+Tab go round the ropes a tap could pick, with the tap's sound.
                const int next = cycle_rope(selected, (y & PLAT_MOD_SHIFT) ? -1 : 1);
                if (next >= 0) {
                    selected = next;
                    play_click("snd_SelectRope");
                }
                continue;
            }
            if (!tap) continue;
            selected = world_pick_rope(x, y);
            if (selected >= 0) play_click("snd_SelectRope");
        }
        // The player can no longer see the game: a running level waits in the pause menu.
        if (pause_requested && !quit) {
            pause_requested = 0;
            if (end_time == 0) {
                const int result = pause(-1);
                if (result != -2) return result;
            }
        }
    }
}
