// The keys page: what each key and the mouse do, for a player who came with a keyboard.
// It opens with F1 or '?' and shows only once asked, so a touch player never meets it.
#include <cstring>

#include "base/ko_log.h"
#include "gfx/gfx.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"

const char* const keys_page_lines[] = {
    "KEYS",
    "",
    "Return, Space\ttap, cut the rope",
    "Tab, Shift+Tab\tchoose a rope",
    "Esc, P\tpause, go back",
    "R\tplay the level again",
    "H\twatch the solution",
    "Arrows\tchoose, change level",
    "M, S\tmusic, sound effects",
    "Delete\tdelete a player",
    "F11\tfullscreen",
    "F1, ?\tthis page",
    "",
    "Right button\tas Esc",
    "Wheel\tchange level",
    "",
    "Any key or tap goes back",
    nullptr,
};

namespace {

constexpr int PAGE_LEFT = 8;   // the lines' left edge
constexpr int PAGE_TAB = 104;  // where the part of a line after its tab starts
constexpr int PAGE_TOP = 52;   // the first line's top
constexpr int LINE_STEP = 12;  // between lines

}  // namespace

int keys_page_asked(int kind, int x) {
    return key_pressed(kind, x, PLAT_KEY_F1) || (kind == INPUT_CHAR && x == '?');
}

int run_keys_page() {
    ko_log(LOG_PROGRESS, "screen: keys");
    static const char* const images[] = {"Font_Small", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    int count = 0;
    while (keys_page_lines[count]) ++count;
    // The screen below gets its picture back: not every screen draws the whole of it again.
    static FrameBuffer below;
    std::memcpy(below, frame_buffer, sizeof below);
    frame_darken();
    shade_box(0, PAGE_TOP - 8, SCREEN_W, PAGE_TOP + count * LINE_STEP + 4);
    font_preset_note();
    for (int i = 0; i < count; ++i) {
        const char* line = keys_page_lines[i];
        const char* tab = std::strchr(line, '\t');
        const int y = PAGE_TOP + i * LINE_STEP;
        font_print(PAGE_LEFT, y, frame_buffer, "%.*s", int(tab ? tab - line : int(std::strlen(line))), line);
        if (tab) font_print(PAGE_TAB, y, frame_buffer, "%s", tab + 1);
    }
    input_clear();
    frame_ticks();
    for (;;) {
        frame_ticks();
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            // A tap closes the page at its lift, which the screen below would take for its own tap.
            if (kind == INPUT_UP || kind == INPUT_KEY) {
                play_click("snd_Cancel");
                forward_quit(quit);
                std::memcpy(frame_buffer, below, sizeof below);
                return 1;
            }
        }
        if (quit) {
            plat_post_quit();  // for the screen below, which ends on it
            std::memcpy(frame_buffer, below, sizeof below);
            return -1;
        }
    }
}
