// The player select with its four slots, and the name entry keyboard.
#include <cstring>
#include <string>

#include "base/ko_log.h"
#include "gfx/gfx.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/frame.h"

// Runs two menu screens: a four-slot player picker and an on-screen keyboard for typing a new
// player's name. run_player_select loads every slot, redraws each frame, and turns each queued
// input into a SelectAction through select_action. Opening an empty slot calls run_name_entry,
// then saves the record and shows the instructions before run_game_options. run_name_entry edits
// the record's name in place. It maps taps through key_layout by cell position and typed
// characters through key_for_char, which can flip the shift index that also picks which keyboard
// image is drawn. Both loops hand the quit flag from pump_messages to forward_quit before leaving
// or opening another screen.
const char key_layout[2][KEY_ROWS][KEY_COLUMNS] = {
    {
        {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
        {'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p'},
        {'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ':'},
        {'z', 'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/'},
        {' ', ' ', ' ', ' ', ' ', ' ', KEY_SHIFT, KEY_SHIFT, KEY_BACKSPACE, KEY_BACKSPACE},
    },
    {
        {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'},
        {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P'},
        {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':'},
        {'Z', 'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '/'},
        {' ', ' ', ' ', ' ', ' ', ' ', KEY_SHIFT, KEY_SHIFT, KEY_BACKSPACE, KEY_BACKSPACE},
    },
};

namespace {

constexpr int SLOT_COUNT = 4;        // player files "save.000" to "save.003"
constexpr int NAME_LIMIT = 24;       // characters a name may hold
constexpr int KEY_SIZE = 24;         // a key cell is 24 x 24 pixels
constexpr int KEYBOARD_TOP = 117;    // first row of key cells
constexpr int NAME_FIELD = PLAYER_NAME_BYTES;
constexpr int NOTICE_Y = 250;        // a line about the player files, under the buttons

// A slot's name as it may be shown: cut at its field and limited to the font's character codes,
// since a player file from elsewhere may hold anything there.
void printable_name(const PlayerRecord& record, char out[NAME_FIELD + 1]) {
    int n = 0;
    // Stops at the first NUL or after NAME_FIELD bytes, whichever comes first, so a name filling
    // its whole field still gets a terminator in out.
    for (; n < NAME_FIELD && record.name[n]; ++n) {
        unsigned char c = static_cast<unsigned char>(record.name[n]);
        // Bytes of 128 or more become '?', so "Jo" followed by byte 0xE9 shows as "Jo?".
        out[n] = c < 128 ? char(c) : '?';
    }
    out[n] = 0;
}

// "Are You Sure You", "Want To Delete", the name and "?", each ending with a NUL, then the ending NUL.
void delete_question(const PlayerRecord& record, char* out) {
    // sizeof lead counts both the embedded NUL and the literal's own, so the copy ends the first
    // two lines and leaves p just past the second.
    static const char lead[] = "Are You Sure You\0Want To Delete";
    std::memcpy(out, lead, sizeof lead);
    char* p = out + sizeof lead;
    char name[NAME_FIELD + 1];
    printable_name(record, name);
    size_t len = std::strlen(name);
    std::memcpy(p, name, len);
    p += len;
    *p++ = '?';
    *p++ = 0;
    *p = 0;
}

// The on-screen key that types c: its byte in *shift's table, or else in the other table, which
// *shift then changes to (so the keyboard shows the case of what was typed). 0 when no key types c.
char key_for_char(int c, int* shift) {
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass searches the table now shown and the second searches the other one, so a
        // character found in both, such as ':', never changes the shift.
        const int s = pass == 0 ? *shift : 1 - *shift;
        for (int row = 0; row < KEY_ROWS; ++row)
            for (int key = 0; key < KEY_COLUMNS; ++key)
                if (key_layout[s][row][key] == c && c >= ' ') {
                    *shift = s;
                    return char(c);
                }
    }
    // For example, 'A' with *shift 0 fails the first pass and matches in table 1, so *shift
    // becomes 1 and 'A' is returned.
    return 0;
}

// What a player-select event asks for.
enum SelectAction { SELECT_NONE, SELECT_SLOT, SELECT_DELETE, SELECT_OPEN, SELECT_QUIT };

SelectAction select_action(int kind, int x, int y, int selected, int* slot) {
    if (kind == INPUT_KEY) {
        if (x == PLAT_KEY_UP || x == PLAT_KEY_DOWN) {
            *slot = x == PLAT_KEY_UP ? selected - 1 : selected + 1;
            // Clamps rather than wraps: Up on slot 0 stays on slot 0.
            if (*slot < 0) *slot = 0;
            if (*slot >= SLOT_COUNT) *slot = SLOT_COUNT - 1;
            return SELECT_SLOT;
        }
        if (x == PLAT_KEY_RETURN) return SELECT_OPEN;
        if (x == PLAT_KEY_DELETE) return SELECT_DELETE;
        if (x == PLAT_KEY_ESCAPE) return SELECT_QUIT;
        return SELECT_NONE;
    }
    if (kind != INPUT_DOWN) return SELECT_NONE;
    // Each slot's band is open at both ends, so y = 130 lands in slot 1 (126 < 130 < 144), while y
    // = 121 falls in the gap between slots and selects none.
    for (int i = 0; i < SLOT_COUNT; ++i)
        if (102 + 24 * i < y && y < 120 + 24 * i) *slot = i;
    if (*slot >= 0) return SELECT_SLOT;
    if (tap_within(x, y, -1, 100, 212, 230)) return SELECT_DELETE;
    if (tap_within(x, y, 140, 240, 212, 230)) return SELECT_OPEN;
    if (tap_within(x, y, -1, 49, 296, 320)) return SELECT_QUIT;
    return SELECT_NONE;
}

}  // namespace

int run_name_entry(PlayerRecord* record) {
    ko_log(LOG_PROGRESS, "screen: name entry");
    static const char* const images[] = {"Menu_Background", "Plank2", "Title_Layer2", "Keyboard_Uppercase",
                                         "Keyboard_Lowercase", "Button_Red_On", "Button_Green_On",
                                         "Font_Regular", "Font_Small", nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    // Kept so that Escape can undo both the level reset below and any typing.
    const PlayerRecord before = *record;
    record->level = 1;
    input_clear();
    frame_ticks();
    int shift = 0;
    char* name = record->name;
    for (;;) {
        frame_ticks();
        draw_image("Menu_Background", 0, 0, BLIT_COPY);
        draw_image("Plank2", 0, 42, BLIT_COPY);
        draw_image("Plank2", 0, 80, BLIT_COPY);
        draw_image("Plank2", 0, 248, BLIT_COPY);
        draw_image("Button_Green_On", 222, 255, BLIT_KEY);
        font_preset_small();
        font_print(190, 258, frame_buffer, "DONE");
        draw_image(shift == 1 ? "Keyboard_Uppercase" : "Keyboard_Lowercase", 0, 112, BLIT_COPY);
        draw_image("Title_Layer2", 0, 262, BLIT_KEY);
        font_preset_regular();
        font_print(4, 49, frame_buffer, "Enter Your Name");
        font_print(4, 87, frame_buffer, "%s", name);
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            // The cap on the scan keeps len inside the name field even if it holds no NUL.
            const size_t len = strnlen(name, NAME_FIELD - 1);
            // A typed character or Backspace goes the way of a tap on its on-screen key.
            char key = 0;
            // The cell comes from the tap's offset: x = 130, y = 190 gives row (190 - 117) / 24 =
            // 3 and column 130 / 24 = 5, which is 'n' in the lowercase table.
            if (kind == INPUT_DOWN && tap_within(x, y, -1, 240, 116, 237))
                key = key_layout[shift][(y - KEYBOARD_TOP) / KEY_SIZE][x / KEY_SIZE];
            else if (kind == INPUT_CHAR)
                key = key_for_char(x, &shift);
            else if (key_pressed(kind, x, PLAT_KEY_BACKSPACE))
                key = KEY_BACKSPACE;
            // Done counts only when the event produced no key and the name is not empty, so an
            // empty name cannot be confirmed.
            const bool done = (kind == INPUT_DOWN && tap_within(x, y, 190, 240, 255, 273)) ||
                              key_pressed(kind, x, PLAT_KEY_RETURN);
            // Escape is checked before any key, so it leaves even while typing.
            if (key_pressed(kind, x, PLAT_KEY_ESCAPE)) {
                // Leaving creates no player: the record goes back to what it was.
                *record = before;
                play_click("snd_Cancel");
                forward_quit(quit);
                return NAME_ENTRY_LEFT;
            }
            if (key != 0) {
                play_click("snd_OK");
                if (key == KEY_SHIFT) {
                    shift = 1 - shift;
                } else if (key == KEY_BACKSPACE) {
                    if (len > 0) name[len - 1] = 0;
                } else if (len < NAME_LIMIT) {
                    name[len] = key;
                    name[len + 1] = 0;
                }
            } else if (done && name[0] != 0) {
                play_click("snd_OK");
                forward_quit(quit);
                // Returns 1 for a finished name, 0 when pump_messages reported a quit, and
                // NAME_ENTRY_LEFT after Escape.
                return 1;
            }
        }
        if (quit) return 0;
    }
}

int run_player_select() {
    ko_log(LOG_PROGRESS, "screen: player select");
    static const char* const images[] = {"Menu_Background", "Plank1", "Plank2", "Title_Layer2",
                                         "Button_Blue_Off", "Button_Blue_On", "Button_Red_On",
                                         "Button_Green_On", "Button_Back", "Font_Regular", "Font_Small",
                                         nullptr};
    if (screen_require_images(images) < 0) return SCREEN_MISSING;
    PlayerRecord records[SLOT_COUNT];
    // All four records are loaded once, and edits made later by this screen go to these copies.
    for (int i = 0; i < SLOT_COUNT; ++i) player_load(&records[i], i);
    input_clear();
    frame_ticks();
    int selected = 0;
    for (;;) {
        frame_ticks();
        draw_menu_backdrop();
        font_preset_small();
        for (int i = 0; i < SLOT_COUNT; ++i) {
            // Row i's indicator sits at y = 105 + 24i, inside the tap band that select_action
            // gives slot i.
            draw_indicator(i == selected, 105 + 24 * i);
            if (records[i].name[0] != 0) {
                char name[NAME_FIELD + 1];
                printable_name(records[i], name);
                font_print(22, 107 + 24 * i, frame_buffer, "%s", name);
                font_print(122, 107 + 24 * i, frame_buffer, "LEVEL %d", records[i].level);
            } else {
                font_print(22, 107 + 24 * i, frame_buffer, "EMPTY");
            }
        }
        const std::string notice = save_notice();
        // The notice is centred by halving the screen width left over after its text width.
        if (!notice.empty())
            font_print((PLAT_SCREEN_W - font_width("%s", notice.c_str())) / 2, NOTICE_Y, frame_buffer, "%s",
                       notice.c_str());
        draw_button_bar();
        font_preset_regular();
        font_print(4, 69, frame_buffer, "Player Select");
        font_preset_small();
        font_print(22, 217, frame_buffer, "DELETE PLAYER");
        if (records[selected].name[0] != 0)
            font_print(148, 217, frame_buffer, "SELECT PLAYER");
        else
            font_print(164, 217, frame_buffer, "NEW PLAYER");
        draw_image("Button_Back", 0, 300, BLIT_KEY);
        frame_present();
        const int quit = pump_messages() < 0;
        int kind, x, y;
        while (input_pop(&kind, &x, &y)) {
            // The record is taken again for each event, so after a slot change the following
            // events act on the new slot.
            PlayerRecord& record = records[selected];
            int slot_hit = -1;
            const SelectAction action = select_action(kind, x, y, selected, &slot_hit);
            if (action == SELECT_SLOT) {
                play_click("snd_OK");
                selected = slot_hit;
            } else if (action == SELECT_DELETE && record.name[0] != 0) {
                play_click("snd_OK");
                forward_quit(quit);
                // Holds the three lines from delete_question and their closing NUL.
                char lines[3 * (NAME_FIELD + 2) + 1];
                delete_question(record, lines);
                int answer = run_confirm_dialog(lines, "YES", "NO");
                // A negative answer from the dialog ends this screen with that same value.
                if (answer < 0) return answer;
                if (answer == 1) {
                    // The name is cleared in the local copy, which shows the slot as EMPTY from
                    // the next frame on.
                    record.name[0] = 0;
                    player_save(&record, selected);  // refused: the record is the other copy's player
                }
            } else if (action == SELECT_OPEN) {
                play_click("snd_OK");
                forward_quit(quit);
                if (record.name[0] == 0) {
                    const int named = run_name_entry(&record);
                    if (named == 0) return 0;
                    // Leaving name entry restores the record, so the slot stays empty and nothing
                    // is saved.
                    if (named == NAME_ENTRY_LEFT) continue;
                    // Another copy made a player in the slot meanwhile: it is kept, and shown.
                    if (player_save(&record, selected) == SAVE_REFUSED) continue;
                    // Instructions follow only a freshly saved new player; an existing player goes
                    // straight to the game options.
                    if (run_instructions() < 0) return SCREEN_MISSING;
                }
                // A failure from the game options ends this screen with -1, the same value a
                // confirmed quit returns.
                if (record.name[0] != 0 && run_game_options(&record, selected) < 0) return -1;
            } else if (action == SELECT_QUIT) {
                play_click("snd_Cancel");
                forward_quit(quit);
                // The literal's explicit NUL and its implicit one end the single line and then the
                // line list, the same layout that delete_question builds.
                if (run_confirm_dialog("Really Quit?\0", "YES", "NO") != 0) return -1;
            }
        }
        if (quit) return 0;
    }
}
