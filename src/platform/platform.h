// The platform contract: the few services the game asks of the machine.
// One backend (desktop SDL2, headless) is linked into each executable and
// implements every function here. Game code includes nothing else of a platform.
#pragma once

#include <cstdint>
#include <string>

// Window messages, numbered as the game's window procedure knows them.
enum {
    MSG_DESTROY = 2,           // the window was closed; the game must quit
    MSG_SETFOCUS = 7,          // the window gained the input focus
    MSG_KILLFOCUS = 8,         // the window lost the input focus
    MSG_QUIT = 18,             // posted by plat_post_quit(); ends every frame loop
    MSG_KEYDOWN = 0x100,       // a key went down or repeats (x = PLAT_KEY_ code, y = PLAT_MOD_ bits)
    MSG_KEYUP = 0x101,         // a key came up (x = PLAT_KEY_ code, y = PLAT_MOD_ bits)
    MSG_CHAR = 0x102,          // a character was typed (x = its code, 32..126)
    MSG_MOUSEMOVE = 0x200,     // stylus moved (x, y in screen pixels)
    MSG_LBUTTONDOWN = 0x201,   // stylus touched
    MSG_LBUTTONUP = 0x202,     // stylus lifted
    MSG_RBUTTONDOWN = 0x204,   // a mouse's right button went down (x, y in screen pixels)
    MSG_MOUSEWHEEL = 0x20A,    // a mouse wheel turned: x notches, more than 0 away from the player
    MSG_PAUSE_REQUEST = 0x8001,  // the player can no longer see the game: pause it if a level runs
    MSG_HOVER = 0x8002,        // a mouse moved with no button down (x, y in screen pixels); touch never sends it
};

// Key codes of MSG_KEYDOWN and MSG_KEYUP; letters and digits are their upper-case characters.
enum {
    PLAT_KEY_BACKSPACE = 0x08,  // erase the character before
    PLAT_KEY_TAB = 0x09,  // next (with PLAT_MOD_SHIFT: previous)
    PLAT_KEY_RETURN = 0x0D,  // Enter, on either keypad
    PLAT_KEY_ESCAPE = 0x1B,  // the way back
    PLAT_KEY_SPACE = 0x20,  // space bar
    PLAT_KEY_LEFT = 0x25,  // arrow left
    PLAT_KEY_UP = 0x26,  // arrow up
    PLAT_KEY_RIGHT = 0x27,  // arrow right
    PLAT_KEY_DOWN = 0x28,  // arrow down
    PLAT_KEY_DELETE = 0x2E,  // Delete
    PLAT_KEY_F1 = 0x70,  // F1
    PLAT_KEY_F11 = 0x7A,  // F11
};

// Modifier bits in the y of MSG_KEYDOWN and MSG_KEYUP.
enum {
    PLAT_MOD_SHIFT = 1,  // either Shift
    PLAT_MOD_ALT = 2,  // either Alt
    PLAT_MOD_CTRL = 4,  // either Ctrl
};

struct PlatMessage {
    int message;  // one of the MSG_ values
    int x;        // stylus column 0..239 for stylus messages, the key or character for key messages, else 0
    int y;        // stylus row 0..319 for stylus messages, the modifiers for key messages, else 0
};

constexpr int PLAT_SCREEN_W = 240;         // display width in pixels
constexpr int PLAT_SCREEN_H = 320;         // display height in pixels
constexpr int PLAT_AUDIO_RATE = 22050;     // output samples per second, mono, signed 16-bit
constexpr int PLAT_AUDIO_BLOCK = 2048;     // samples the audio callback fills per call

// Asks for the next block of PLAT_AUDIO_BLOCK samples; runs on the audio thread.
typedef void (*plat_audio_fn)(int16_t* block, int samples, void* user);

// Creates the game window (hidden devices create nothing); 0 on success, negative on failure.
int plat_window_create(const char* title);
// Brings the window to the front and gives it the focus; nothing where there is no window.
void plat_window_raise();
// Opens the display for 240x320 RGB565 frames; 0 on success.
int plat_display_open();
// Closes the display.
void plat_display_close();
// Returns a 240x320 RGB565 frame with 480-byte rows to write into, or null.
uint16_t* plat_begin_draw();
// Shows the frame written since plat_begin_draw(); 0 on success.
int plat_end_draw();
// Stops showing frames while the window lacks the focus.
void plat_suspend();
// Resumes showing frames.
void plat_resume();

// Removes the next waiting message into *out; 1 if there was one, 0 if none.
int plat_peek_message(PlatMessage* out);
// Queues MSG_QUIT behind the messages already waiting.
void plat_post_quit();

// A monotonic counter; never goes backwards.
int64_t plat_counter();
// Counter steps per second.
int64_t plat_frequency();
// Gives up the processor for about ms milliseconds (0: the rest of the time slice).
void plat_sleep(int ms);

// The folder that holds the running executable, ending in '/'.
std::string plat_exe_dir();
// The folder for settings and player files, ending in '/': the executable's folder when they are
// already there, else the per-user data folder (created on demand); "" when there is none or it
// cannot be made, and nothing is saved.
std::string plat_save_dir();

// Opens the 22050 Hz mono 16-bit output; fn is then asked for blocks in order on the audio thread.
// 0 on success, negative when there is no device (the game then runs silent).
int plat_audio_open(plat_audio_fn fn, void* user);
// Stops the output; no call of fn is running or starts after it returns.
void plat_audio_close();
