// Frame services: the back buffer, presents, fades, the frame timer, the
// message pump, the stylus queue, and the window procedure that fills it.
#pragma once

#include <cstdint>
#include <string>

constexpr int SCREEN_W = 240;                       // back buffer width in pixels
constexpr int SCREEN_H = 320;                       // back buffer height in pixels
constexpr int SCREEN_PIXELS = SCREEN_W * SCREEN_H;  // 76800 pixels, 153600 bytes
constexpr int TICKS_PER_SECOND = 10000;             // one tick is 100 microseconds

enum { INPUT_UP = 1024, INPUT_DOWN = 1025, INPUT_MOVE = 1026 };
// Keyboard events share the stylus queue, so keys and taps come out in the order they happened.
enum {
    INPUT_KEY = 1280,   // a key went down: x = PLAT_KEY_ code, y = PLAT_MOD_ bits
    INPUT_CHAR = 1281,  // a character was typed: x = its code, 32..126
    INPUT_WHEEL = 1282, // a mouse wheel turned: x = +1 a notch away from the player, -1 towards
};

struct InputEvent {
    int kind;  // INPUT_UP, INPUT_DOWN, INPUT_MOVE, INPUT_KEY or INPUT_CHAR
    int x;     // screen column, 0 at the left; the key or character for keyboard events
    int y;     // screen row, 0 at the top; the modifier bits for keyboard events
};

typedef uint16_t FrameBuffer[SCREEN_PIXELS];  // RGB565, row-major, stride 240

extern FrameBuffer frame_buffer;    // the one back buffer every drawing targets
extern FrameBuffer frame_snapshot;  // the picture a transition starts each frame from
extern int display_active;          // 1 while the window has the focus
extern int stylus_down;             // 1 between a stylus-down and the next stylus-up
extern int endgame_seen;            // set by the endgame, read and cleared by the title
extern int pause_requested;         // 1 once the player can no longer see the game; the play session takes it
extern int keys_shown;              // 1 once a key was pressed or a mouse pointed: the screens name their keys
extern int hover_on;                // 1 while a mouse points without pressing: the screens mark what it is over
extern int hover_x, hover_y;        // where it points, in screen pixels

// Copies the back buffer to the display unless the window lacks the focus.
int frame_present();
// Darkens the back buffer in place; level 0..256, 256 leaves it unchanged.
int frame_fade(int level);
// Fades to black over duration ticks with the music; 0 when done, -1 on the quit message.
int frame_fade_out(int duration);
// Ticks since the previous call, clamped to 0..10000.
int frame_ticks();
// Dispatches every waiting message; -1 if the quit message was among them, else 0.
int pump_messages();
// Queues a stylus event, dropping the oldest of 8 when full.
void input_push(int kind, int x, int y);
// Takes the oldest event: 1, or 0 when the queue is empty (outputs untouched).
int input_pop(int* kind, int* x, int* y);
// Empties the stylus queue.
void input_clear();
// The game's window procedure: focus, stylus, keyboard, pause-request and destroy handling for one message.
int window_proc(int message, int x, int y);
// The full path of a file beside the executable.
std::string exe_dir_path(const char* file_name);
