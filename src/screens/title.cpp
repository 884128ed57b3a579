// The logo, the scrolling title (the hub of the game) and the instructions.
#include "base/ko_log.h"
#include "gfx/gfx.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"

namespace {

constexpr int LOGO_MIN_TICKS = 20000;           // lifts during the first two seconds are ignored
constexpr int SCROLL_WRAP = -479 * 256;          // scroll position (1/256 px) at which the strip restarts
constexpr int SCROLL_UNIT = 256;                 // scroll positions per pixel
constexpr int STRIP_REPEAT = 480;                // the background strip repeats every 480 pixels
constexpr int KEYS_NOTE_TOP = 204;              // "F1: keys" on its shaded box, under "Tap To Start"

// Whole pixels of a scroll position, rounded towards minus infinity.
int scroll_pixels(int scroll) {
    return scroll >= 0 ? scroll / SCROLL_UNIT : -((-scroll + SCROLL_UNIT - 1) / SCROLL_UNIT);
}

// Esc asks "Really Quit?" over the picture, as the player select's quit corner does: true to quit.
bool really_quit(int quit) {
    play_click("snd_Cancel");
    forward_quit(quit);
    return run_confirm_dialog("Really Quit?\0", "YES", "NO") != 0;
}

}  // namespace

int run_logo_screen() {
    ko_log(LOG_PROGRESS, "screen: logo");
    static const char* const images[] = {"Logo_Screen", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    input_clear();
    frame_ticks();
    int elapsed = 0;
    for (;;) {
        elapsed += frame_ticks();
        draw_image("Logo_Screen", 0, 0, BLIT_COPY);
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
            if (key_pressed(kind, x, PLAT_KEY_ESCAPE)) {
                if (really_quit(quit)) return -1;
                quit = 0;  // passed on to the dialog, which answered it
                break;
            }
            // Return or Space stands for the whole tap, touch and lift.
            if ((kind == INPUT_UP || key_go(kind, x)) && elapsed > LOGO_MIN_TICKS) {
                play_click("snd_OK");
                forward_quit(quit);
                return 1;
            }
        }
        if (quit) return -1;
    }
}

int run_title_screen() {
    ko_log(LOG_PROGRESS, "screen: title");
    static const char* const images[] = {"Title_Background", "Title_Layer1", "Title_Layer2", "Title_Layer3",
                                         "Font_Regular", "Font_Small", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    input_clear();
    frame_ticks();
    int scroll = 0;
    for (;;) {
        scroll -= frame_ticks();
        if (scroll < SCROLL_WRAP) scroll = 0;
        int x = scroll_pixels(scroll);
        draw_image("Title_Background", x, 0, BLIT_COPY);
        draw_image("Title_Background", x + STRIP_REPEAT, 0, BLIT_COPY);
        draw_image("Title_Layer1", 0, 212, BLIT_KEY);
        draw_image("Title_Layer2", 0, 262, BLIT_KEY);
        draw_image("Title_Layer3", 0, 30, BLIT_KEY);
        font_preset_title();
        font_print(65, 185, frame_buffer, "Tap To Start");
        if (keys_shown) {  // once a key or a mouse was used: where the keys are told
            font_preset_note();
            const int half = font_width("F1: keys") / 2;
            shade_box(SCREEN_W / 2 - half - 4, KEYS_NOTE_TOP, SCREEN_W / 2 + half + 4, KEYS_NOTE_TOP + 12);
            font_print(SCREEN_W / 2 - half, KEYS_NOTE_TOP + 2, frame_buffer, "F1: keys");
        }
        frame_present();
        int quit = pump_messages() < 0;
        int kind, tx, ty;
        while (input_pop(&kind, &tx, &ty)) {
            if (keys_page_asked(kind, tx)) {
                forward_quit(quit);
                quit = 0;  // passed on: the page leaves it for this screen's next look
                run_keys_page();
                break;
            }
            if (key_pressed(kind, tx, PLAT_KEY_ESCAPE)) {
                if (really_quit(quit)) return -1;
                quit = 0;
                break;
            }
            if (kind == INPUT_DOWN) {
                play_click("snd_OK");
            } else if (kind == INPUT_UP || key_go(kind, tx)) {
                if (kind == INPUT_KEY) play_click("snd_OK");  // a key is the touch and the lift at once
                forward_quit(quit);
                int result = run_player_select();
                if (endgame_seen != 1) return result;
                endgame_seen = 0;
            }
        }
        if (quit) return 0;
    }
}

int run_instructions() {
    ko_log(LOG_PROGRESS, "screen: instructions");
    static const char* const images[] = {"Instructions", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    input_clear();
    frame_ticks();
    for (;;) {
        draw_image("Instructions", 0, 0, BLIT_COPY);
        frame_present();
        int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            if ((kind == INPUT_DOWN && tap_within(x, y, 180, 240, 280, 305)) || key_go(kind, x)) {
                forward_quit(quit);
                return 1;
            }
        }
        if (quit) return SCREEN_MISSING;
    }
}
