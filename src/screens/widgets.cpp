// The pieces every front-end screen is built from: image lookup, the menu
// backdrop, font presets, the button bar, indicators, clicks and tap areas.
#include "screens/screens.h"

#include "audio/audio.h"
#include "gfx/gfx.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "shell/frame.h"

namespace {

constexpr FourCC TAG_IMAG = fourcc("IMAG");
constexpr FourCC TAG_SAMP = fourcc("SAMP");
constexpr int FONT_CELL_REGULAR = 16;  // "Font_Regular" cells are 16 x 16
constexpr int FONT_CELL_SMALL = 8;     // "Font_Small" cells are 8 x 8
constexpr int FONT_CELLS_PER_ROW = 16; // both fonts hold 16 cells a row
constexpr uint16_t DARKEN_MASK = 0x7BEF;  // clears the bit each channel would spill into its neighbour
constexpr uint16_t QUARTER_MASK = 0x39E7; // the same for a shift by two
constexpr uint16_t CHOICE_BAND = 0x30E2;  // a dark brown (#30 1C 10) that white letters stand out on
constexpr uint16_t HOVER_OUTER = 0x0000;  // the hover outline: black outside...
constexpr uint16_t HOVER_INNER = 0xFFFF;  // ...and white inside, seen on light and dark pictures alike

void fill_rect(int left, int top, int right, int bottom, uint16_t colour) {
    for (int y = top < 0 ? 0 : top; y < bottom && y < SCREEN_H; ++y)
        for (int x = left < 0 ? 0 : left; x < right && x < SCREEN_W; ++x) frame_buffer[y * SCREEN_W + x] = colour;
}

// A one-pixel frame along the inside of a rectangle (right and bottom exclusive).
void outline(int left, int top, int right, int bottom, uint16_t colour) {
    fill_rect(left, top, right, top + 1, colour);
    fill_rect(left, bottom - 1, right, bottom, colour);
    fill_rect(left, top, left + 1, bottom, colour);
    fill_rect(right - 1, top, right, bottom, colour);
}

}  // namespace

int screen_require_images(const char* const* names) {
    for (; *names; ++names) {
        PackResource* res = packsys->getres(TAG_IMAG, *names);
        if (!res) return SCREEN_MISSING;
        packsys->getobj(res);
    }
    return 0;
}

void draw_image(const char* name, int x, int y, int mode) {
    PackResource* res = packsys->getres(TAG_IMAG, name);
    const lum_texture* tex = static_cast<const lum_texture*>(packsys->getobj(res));
    if (tex) lum_blit(tex, nullptr, x, y, frame_buffer, SCREEN_W, mode);
}

void draw_menu_backdrop() {
    draw_image("Menu_Background", 0, 0, BLIT_COPY);
    draw_image("Plank2", 0, 62, BLIT_COPY);
    draw_image("Plank1", 0, 96, BLIT_COPY);
    draw_image("Plank2", 0, 207, BLIT_COPY);
    draw_image("Title_Layer2", 0, 262, BLIT_KEY);
}

void font_preset_regular() {
    font_set(packsys->getres(TAG_IMAG, "Font_Regular"), FONT_CELL_REGULAR, FONT_CELL_REGULAR,
             FONT_CELLS_PER_ROW, BLIT_SHADE);
}

void font_preset_small() {
    font_set(packsys->getres(TAG_IMAG, "Font_Small"), FONT_CELL_SMALL, FONT_CELL_SMALL, FONT_CELLS_PER_ROW,
             BLIT_KEY);
}

void font_preset_title() {
    font_set(packsys->getres(TAG_IMAG, "Font_Regular"), FONT_CELL_REGULAR, FONT_CELL_REGULAR,
             FONT_CELLS_PER_ROW, BLIT_WHITE);
}

void font_preset_note() {
    font_set(packsys->getres(TAG_IMAG, "Font_Small"), FONT_CELL_SMALL, FONT_CELL_SMALL, FONT_CELLS_PER_ROW,
             BLIT_WHITE);
}

void shade_box(int left, int top, int right, int bottom) {
    for (int y = top < 0 ? 0 : top; y < bottom && y < SCREEN_H; ++y)
        for (int x = left < 0 ? 0 : left; x < right && x < SCREEN_W; ++x) {
            uint16_t& p = frame_buffer[y * SCREEN_W + x];
            p = uint16_t((p >> 2) & QUARTER_MASK);
        }
}

void draw_choice_band(int left, int top, int right, int bottom) { fill_rect(left, top, right, bottom, CHOICE_BAND); }

void draw_hover(int left, int right, int top, int bottom) {
    if (!hover_on || !tap_within(hover_x, hover_y, left, right, top, bottom)) return;
    // The area's own pixels are those strictly inside its bounds.
    outline(left + 1, top + 1, right, bottom, HOVER_OUTER);
    outline(left + 2, top + 2, right - 1, bottom - 1, HOVER_INNER);
}

void draw_button_bar() {
    draw_image("Button_Red_On", 4, 215, BLIT_KEY);
    draw_image("Button_Green_On", 222, 215, BLIT_KEY);
}

void draw_indicator(int on, int y) {
    draw_image(on ? "Button_Blue_On" : "Button_Blue_Off", 4, y, BLIT_KEY);
}

void play_click(const char* name) {
    ko_samp_play(packsys->getres(TAG_SAMP, name));
}

int key_pressed(int kind, int x, int key) { return kind == INPUT_KEY && x == key; }

int key_go(int kind, int x) {
    return key_pressed(kind, x, PLAT_KEY_RETURN) || key_pressed(kind, x, PLAT_KEY_SPACE);
}

int tap_within(int x, int y, int left, int right, int top, int bottom) {
    return left < x && x < right && top < y && y < bottom;
}

void forward_quit(int quit) {
    if (quit) plat_post_quit();
}

void fade_out_keeping_quit(int duration) {
    // The fade takes the quit message off the queue without acting on it.
    if (frame_fade_out(duration) < 0) plat_post_quit();
}

void frame_darken() {
    for (int i = 0; i < SCREEN_PIXELS; ++i) frame_buffer[i] = uint16_t((frame_buffer[i] >> 1) & DARKEN_MASK);
}
