// The pause menu and the two-button confirmation dialog, both drawn over
// the darkened picture of the screen below.
#include <cstring>

#include "base/ko_log.h"
#include "gfx/gfx.h"
#include "screens/screens.h"
#include "shell/frame.h"

namespace {

constexpr int DIALOG_MAX_LINES = 4;   // lines a dialog shows at most
constexpr int LINE_SPACING = 18;      // dialog lines are 18 pixels apart
constexpr int DIALOG_CENTRE_X = 120;  // lines are centred on this column
constexpr int DIALOG_CENTRE_Y = 150;  // and the block on this row

}  // namespace

int run_pause_menu() {
    ko_log(LOG_PROGRESS, "screen: pause menu");
    static const char* const images[] = {"Plank1", "Font_Regular", "Button_Red_On", "Button_Green_On", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    frame_darken();
    input_clear();
    frame_ticks();
    for (;;) {
        frame_ticks();
        draw_image("Plank1", 0, 96, BLIT_COPY);
        font_preset_regular();
        font_print(95, 113, frame_buffer, "Resume");
        font_print(95, 141, frame_buffer, "Restart");
        font_print(105, 169, frame_buffer, "Quit");
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            if (kind != INPUT_DOWN) continue;
            int choice = -1;
            if (tap_within(x, y, 70, 170, 112, 130)) choice = 0;
            if (tap_within(x, y, 70, 170, 140, 158)) choice = 1;
            if (tap_within(x, y, 70, 170, 168, 186)) choice = 2;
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
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            if (kind != INPUT_DOWN) continue;
            if (tap_within(x, y, -1, 80, 211, 229)) {
                play_click("snd_Cancel");
                forward_quit(quit);
                return 0;
            }
            if (tap_within(x, y, 160, 240, 211, 229)) {
                play_click("snd_OK");
                forward_quit(quit);
                return 1;
            }
        }
        if (quit) return -1;
    }
}
