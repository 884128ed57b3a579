// Screens: the play session and the front end around it. Every screen is a
// free function with its own frame loop; screens call each other as nested
// modal loops and hand an integer result back up.
#pragma once

#include <string>
#include <vector>

#include "levelsrc/level_format.h"
#include "save/save.h"

constexpr int SCREEN_MISSING = -10;   // result of a screen whose resource is missing from the pack
constexpr int LAST_LEVEL = 50;        // levels the game has; winning the last shows the endgame
constexpr int KEY_SHIFT = 1;          // key_layout byte: toggles the case
constexpr int KEY_BACKSPACE = 2;      // key_layout byte: removes the last character
constexpr int KEY_ROWS = 5;           // rows of the on-screen keyboard
constexpr int KEY_COLUMNS = 10;       // keys in a row
constexpr int NAME_ENTRY_LEFT = -1;   // run_name_entry's result when Esc leaves it without a name

// The on-screen keyboard: [shift][row][key]; a printable byte, KEY_SHIFT or KEY_BACKSPACE.
extern const char key_layout[2][KEY_ROWS][KEY_COLUMNS];

constexpr int PLAY_NEXT = 2;          // run_play_session: won, and Return asked for the next level at once
constexpr int HINT_FAILURES = 3;      // failures in a row on one level before "Watch solution" shows

// A level played from its source file rather than from the pack, with its maker's hooks.
struct PlaySource {
    std::vector<uint8_t> level;        // the compiled level
    std::vector<LevelCut> solution;    // its recorded cuts; none: no "Watch solution"
    int song;                          // 1..7
    std::string error;                 // the source's first error, "FILE:LINE: message", while it does not compile
    // Asked every second of play: 1 the level changed (fields above renewed), 0 unchanged, -1 broken (error set).
    int (*poll)(PlaySource* source);
    // A cut by the player, after this many world steps since the level (re)started.
    void (*cut)(PlaySource* source, int rope, int step);
    // The player won with these cuts.
    void (*won)(PlaySource* source, const std::vector<LevelCut>& cuts);
    // An attempt by the player ended: 1 won, -1 lost, 0 restarted before its end.
    void (*ended)(PlaySource* source, int outcome);
    // Asked after a win, when set: 1 ends the session, 0 plays the level again.
    int (*leave)(PlaySource* source);
};

// Plays one level: 0 restart, 1 won, PLAY_NEXT won with the next level asked for, -1 lost or quit from
// the pause menu, -10 error or quit message.
int run_play_session(PlayerRecord* record, int slot, int level);
// Plays one level of a level pack (no poll hooks); streak_key < 0 tells it apart for the hint: as run_play_session.
int run_pack_level(PlaySource* level, int streak_key);
// Plays a level from its source again and again, reloading it as it changes: 0 after Quit, 1 when the leave
// hook ends it after a win, -10 quit or missing.
int run_source_session(PlaySource* source);
// The logo until a lift after two seconds: 1, -1 on the quit message or Esc and YES, -10 if the picture is missing.
int run_logo_screen();
// The scrolling title, the hub: the player select's result, 0 on the quit message, -1 after Esc and YES,
// -10 if an image is missing.
int run_title_screen();
// The instructions picture: 1 when continued, -10 on the quit message or a missing picture.
int run_instructions();
// Switches, level chooser and the level progression: 0 back, -1 after the endgame or an error, -10 quit or missing.
int run_game_options(PlayerRecord* record, int slot);
// The four player slots: 0 on the quit message, -1 quit or options error, -10 missing image.
int run_player_select();
// The on-screen keyboard for a new name: 1 done, 0 on the quit message, -10 if an image is missing,
// NAME_ENTRY_LEFT when Esc leaves it (the record is then as it was).
int run_name_entry(PlayerRecord* record);
// Resume, Restart, Quit over the darkened picture: 0, 1, 2; -10 on the quit message or a missing image.
int run_pause_menu();
// run_pause_menu with entry `highlight` (0..2) drawn chosen for the keyboard from the start (-1 for none),
// and with keys_first the keys page over it until a key or tap.
int run_pause_menu_from(int highlight, int keys_first = 0);
// Centred lines (NUL-separated, an empty line ends them) and two buttons: 1 yes, 0 no, -1 quit, -10 missing.
int run_confirm_dialog(const char* lines, const char* yes_label, const char* no_label);
// The ending picture with its song: 1 after a lift past two seconds, -1 on the quit message, -10 missing.
int run_endgame();

// The keys and the mouse, a line each, over the darkened picture: 1 after a key or tap, -1 on the quit
// message (passed on to the screen below).
int run_keys_page();
// The keys page's lines, ending with a null; a tab puts the rest of a line in the second column.
extern const char* const keys_page_lines[];
// 1 when the event asks for the keys page: F1, or a typed '?'.
int keys_page_asked(int kind, int x);

// Halves every channel of the back buffer: each pixel p becomes (p >> 1) & 0x7BEF.
void frame_darken();
// Looks up and readies every image of a null-ended list of names; 0, or -10 when one is missing.
int screen_require_images(const char* const* names);
// Draws the named image with its top-left corner at (x, y) into the back buffer.
void draw_image(const char* name, int x, int y, int mode);
// The menu backdrop: background, upper plank bar, main plank, lower plank bar, bottom strip.
void draw_menu_backdrop();
// Font preset for titles, menu entries and dialog lines.
void font_preset_regular();
// Font preset for button labels, option labels and the player list.
void font_preset_small();
// Font preset for "Tap To Start" only.
void font_preset_title();
// Font preset for our own lines over a shaded box (hints, labels, errors): the small font in plain white.
void font_preset_note();
// Darkens a rectangle to a quarter of its brightness, as the backing of our own lines.
void shade_box(int left, int top, int right, int bottom);
// The dark band behind the menu entry the keyboard would choose, for its white letters.
void draw_choice_band(int left, int top, int right, int bottom);
// Outlines the tap area (bounds as tap_within takes them) while a mouse points into it without pressing.
void draw_hover(int left, int right, int top, int bottom);
// The bottom button bar of the menus: red button at (4, 215), green at (222, 215).
void draw_button_bar();
// The on/off indicator at (4, y).
void draw_indicator(int on, int y);
// Plays a click sample by name; a missing sample is silent.
void play_click(const char* name);
// 1 when the event is a press of the key (a PLAT_KEY_ code or an upper-case letter), whatever the modifiers.
int key_pressed(int kind, int x, int key);
// 1 when the event is a press of Return or Space, the keys that stand for a tap on a whole-screen picture.
int key_go(int kind, int x);
// 1 when (x, y) lies strictly between left and right and strictly between top and bottom.
int tap_within(int x, int y, int left, int right, int top, int bottom);
// Puts the quit message back when it was seen in a frame whose taps leave or nest the screen.
void forward_quit(int quit);
// frame_fade_out that keeps a quit message arriving during the fade for the next pump.
void fade_out_keeping_quit(int duration);
