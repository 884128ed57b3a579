// The pause menu and the two-button confirmation dialog, both drawn over
// the darkened picture of the screen below.
#include <cstring>

#include "base/ko_log.h"
#include "gfx/gfx.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"

namespace {

constexpr int DIALOG_MAX_LINES = 4;   // lines a dialog shows at most
constexpr int LINE_SPACING = 18;      // dialog lines are 18 pixels apart
constexpr int DIALOG_CENTRE_X = 120;  // lines are centred on this column
constexpr int DIALOG_CENTRE_Y = 150;  // and the block on this row
constexpr int PAUSE_ENTRIES = 3;      // Resume, Restart, Quit

struct PauseEntry {
    const char* text;
    int x, y;  // where the text is drawn; its tap band is x 71..169 and y .. y + 16
};
const PauseEntry pause_entries[PAUSE_ENTRIES] = {{"Resume", 95, 113}, {"Restart", 95, 141}, {"Quit", 105, 169}};

// The pause menu's answer to one event: 0..2 the entry chosen, -1 none; Up and Down move *highlight.
int pause_choice(int kind, int x, int y, int* highlight) {
    if (kind == INPUT_DOWN) {
        for (int i = 0; i < PAUSE_ENTRIES; ++i)
            if (tap_within(x, y, 70, 170, pause_entries[i].y - 1, pause_entries[i].y + 17)) return i;
        return -1;
    }
    if (key_pressed(kind, x, PLAT_KEY_ESCAPE)) return 0;
    if (key_pressed(kind, x, PLAT_KEY_RETURN)) return *highlight < 0 ? 0 : *highlight;
    if (key_pressed(kind, x, PLAT_KEY_UP)) *highlight = *highlight <= 0 ? PAUSE_ENTRIES - 1 : *highlight - 1;
    if (key_pressed(kind, x, PLAT_KEY_DOWN)) *highlight = (*highlight + 1) % PAUSE_ENTRIES;
    return -1;
}

}  // namespace

int run_pause_menu() { return run_pause_menu_from(-1); }

int run_pause_menu_from(int highlight, int keys_first) {
    ko_log(LOG_PROGRESS, "screen: pause menu");
    static const char* const images[] = {"Plank1", "Font_Regular", "Button_Red_On", "Button_Green_On", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    frame_darken();
    input_clear();
    frame_ticks();
    if (highlight >= PAUSE_ENTRIES) highlight = -1;
    for (;;) {
        frame_ticks();
        draw_image("Plank1", 0, 96, BLIT_COPY);
        for (int i = 0; i < PAUSE_ENTRIES; ++i) {
            // The entry the keyboard would choose is drawn in white on a dark band.
            if (i == highlight) {
                draw_choice_band(71, pause_entries[i].y - 2, 169, pause_entries[i].y + 18);
                font_preset_title();
            } else {
                font_preset_regular();
            }
            draw_hover(70, 170, pause_entries[i].y - 1, pause_entries[i].y + 17);
            font_print(pause_entries[i].x, pause_entries[i].y, frame_buffer, "%s", pause_entries[i].text);
        }
        frame_present();
        int quit = pump_messages() < 0;
        if (keys_first) {
            keys_first = 0;
            forward_quit(quit);
            run_keys_page();
            continue;  // the quit message, if any, is back on the queue
        }
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            if (keys_page_asked(kind, x)) {
                forward_quit(quit);
                quit = 0;  // passed on: the page leaves it for this screen's next look
                run_keys_page();
                break;
            }
            const int choice = pause_choice(kind, x, y, &highlight);
            if (choice >= 0) {
                play_click("snd_OK");
                forward_quit(quit);
                return choice;
            }
        }
        if (quit) return SCREEN_MISSING;
    }
}

int run_confirm_dialog(const char* lines, const char* yes_label, const char* no_label) {
    ko_log(LOG_PROGRESS, "screen: confirm dialog");
    static const char* const images[] = {"Plank1", "Plank2", "Button_Red_On", "Button_Green_On",
                                         "Font_Regular", "Font_Small", "Title_Layer2", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    const char* line[DIALOG_MAX_LINES];
    int count = 0;
    for (const char* p = lines; count < DIALOG_MAX_LINES && *p; p += std::strlen(p) + 1) line[count++] = p;
    frame_darken();
    input_clear();
    frame_ticks();
    const int top = DIALOG_CENTRE_Y - 9 * count;
    for (;;) {
        frame_ticks();
        draw_image("Plank1", 0, 96, BLIT_COPY);
        draw_image("Plank2", 0, 207, BLIT_COPY);
        font_preset_regular();
        for (int j = 0; j < count; ++j)
            font_print(DIALOG_CENTRE_X - font_width("%s", line[j]) / 2, top + LINE_SPACING * j, frame_buffer, "%s",
                       line[j]);
        font_preset_small();
        if (no_label) {
            draw_image("Button_Red_On", 4, 214, BLIT_KEY);
            font_print(20, 216, frame_buffer, "%s", no_label);
        }
        if (yes_label) {
            draw_image("Button_Green_On", 224, 214, BLIT_KEY);
            font_print(220 - font_width("%s", yes_label), 216, frame_buffer, "%s", yes_label);
        }
        draw_hover(-1, 80, 211, 229);
        draw_hover(160, 240, 211, 229);
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            const bool tap = kind == INPUT_DOWN;
            if ((tap && tap_within(x, y, -1, 80, 211, 229)) || key_pressed(kind, x, PLAT_KEY_ESCAPE)) {
                play_click("snd_Cancel");
                forward_quit(quit);
                return 0;
            }
            if ((tap && tap_within(x, y, 160, 240, 211, 229)) || key_pressed(kind, x, PLAT_KEY_RETURN)) {
                play_click("snd_OK");
                forward_quit(quit);
                return 1;
            }
        }
        if (quit) return -1;
    }
}
