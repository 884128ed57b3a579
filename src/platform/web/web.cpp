// The browser backend: the frame in a canvas, touch, mouse and keys from DOM
// events through emscripten's HTML5 API, WebAudio for the sound, IndexedDB for
// the player's files. The page-side half is page.js. How the frame loops share
// the browser's one thread, and the virtual clock, are described in web.h.
#include "platform/web/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <deque>

#include "base/ko_log.h"
#include "platform/platform.h"

namespace {

constexpr int FRAME_PIXELS = PLAT_SCREEN_W * PLAT_SCREEN_H;
constexpr int64_t REAL_RATE = 1000000;        // the real counter runs in microseconds
constexpr int64_t VIRTUAL_RATE = 600000;      // the virtual counter, as the headless backend's
constexpr int64_t VIRTUAL_START = 100 * VIRTUAL_RATE;  // so the first frame_ticks reads a full second
constexpr int64_t VIRTUAL_FRAME = VIRTUAL_RATE / 60;
constexpr double VIRTUAL_PER_MS = VIRTUAL_RATE / 1000.0;
constexpr const char* CANVAS = "#screen";

std::deque<PlatMessage> messages;
uint16_t draw_target[FRAME_PIXELS];
uint8_t rgba[FRAME_PIXELS * 4];
bool display_open = false;
bool suspended = false;
int presented = 0;

// Input state: the stylus is one touch, or the left mouse button.
bool touch_down = false;
int touch_id = 0;
bool mouse_down = false;
int pointer_x = -1, pointer_y = -1;  // the screen pixel a mouse last pointed at
int input_events = 0;  // DOM input events handled

// The virtual clock.
bool virtual_clock = false;
int64_t now = VIRTUAL_START;
bool advanced = false;            // the clock has moved in the current frame
int64_t hold_at = VIRTUAL_START;  // the game holds at the first message check at or after this

// Sound.
plat_audio_fn audio_fn = nullptr;
void* audio_user = nullptr;
int16_t audio_block[PLAT_AUDIO_BLOCK];
double audio_blocks = 0;

void push(int message, int x, int y) { messages.push_back(PlatMessage{message, x, y}); }

// ---- the page's side (page.js keeps its state in Module.web) ----

EM_JS(void, js_present, (const uint8_t* pixels, int width, int height), {
    Module.web.present(pixels, width, height);
});

EM_JS(int, js_audio_open, (), { return Module.web.audioOpen(); });
EM_JS(void, js_audio_close, (), { Module.web.audioClose(); });
EM_JS(void, js_toggle_fullscreen, (), { Module.web.toggleFullscreen(); });
EM_JS(void, js_held, (double ms), { Module.web.held(ms); });
EM_JS(void, js_wake, (), { Module.web.wake(); });

// Maps page coordinates to the 240x320 screen, clamped to it.
EM_JS(int, js_screen_point, (double client_x, double client_y), {
    return Module.web.screenPoint(client_x, client_y);
});

// The end of a frame: the browser's turn, until the next animation frame (a timer while hidden).
EM_ASYNC_JS(void, js_next_frame, (), { await Module.web.nextFrame(); });
// The browser's turn, as short as it can be.
EM_ASYNC_JS(void, js_yield, (), { await Module.web.yieldNow(); });
// Waits until the page lets the virtual clock run on.
EM_ASYNC_JS(void, js_hold, (), { await Module.web.hold(); });

void to_screen(double client_x, double client_y, int* x, int* y) {
    const int packed = js_screen_point(client_x, client_y);
    *x = packed >> 16;
    *y = packed & 0xFFFF;
}

// ---- DOM events ----

EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void*) {
    ++input_events;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        int x = 0, y = 0;
        to_screen(t.clientX, t.clientY, &x, &y);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (touch_down || mouse_down) continue;  // one stylus: later fingers are ignored
            touch_down = true;
            touch_id = t.identifier;
            push(MSG_LBUTTONDOWN, x, y);
        } else if (touch_down && t.identifier == touch_id) {
            if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                push(MSG_MOUSEMOVE, x, y);
            } else {
                touch_down = false;
                push(MSG_LBUTTONUP, x, y);
            }
        }
    }
    return EM_TRUE;  // no scrolling, zooming, long-press menu or mouse events made from touches
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
    ++input_events;
    int x = 0, y = 0;
    to_screen(e->clientX, e->clientY, &x, &y);
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
        // The right button is the way back, as on the desktop.
        if (e->button == 2 && !touch_down) {
            push(MSG_RBUTTONDOWN, x, y);
            return EM_TRUE;
        }
        if (e->button != 0 || mouse_down || touch_down) return EM_FALSE;
        mouse_down = true;
        push(MSG_LBUTTONDOWN, x, y);
        return EM_TRUE;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        if (mouse_down) {
            push(MSG_MOUSEMOVE, x, y);
        } else if (!touch_down && (x != pointer_x || y != pointer_y)) {
            // Pointing without pressing, once a pixel: the browser also repeats a move where
            // the pointer stands still, when the page under it changes.
            push(MSG_HOVER, x, y);
        }
        pointer_x = x;
        pointer_y = y;
        return EM_FALSE;
    case EMSCRIPTEN_EVENT_MOUSEUP:
        if (e->button != 0 || !mouse_down) return EM_FALSE;
        mouse_down = false;
        push(MSG_LBUTTONUP, x, y);
        return EM_TRUE;
    default:
        return EM_FALSE;
    }
}

// The key code of a DOM key: letters and digits as their upper-case characters, else 0 or a PLAT_KEY_.
int key_code(const EmscriptenKeyboardEvent* e) {
    const char* key = e->key;
    if (key[0] && !key[1]) {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        if (c == ' ') return PLAT_KEY_SPACE;
    }
    // Shifted digits and other layouts: the key's place on the keyboard.
    if (std::strncmp(e->code, "Key", 3) == 0 && e->code[3] >= 'A' && e->code[3] <= 'Z' && !e->code[4]) {
        return e->code[3];
    }
    if (std::strncmp(e->code, "Digit", 5) == 0 && e->code[5] >= '0' && e->code[5] <= '9' && !e->code[6]) {
        return e->code[5];
    }
    static const struct {
        const char* name;
        int code;
    } named[] = {
        {"Backspace", PLAT_KEY_BACKSPACE}, {"Tab", PLAT_KEY_TAB},       {"Enter", PLAT_KEY_RETURN},
        {"Escape", PLAT_KEY_ESCAPE},       {"Esc", PLAT_KEY_ESCAPE},    {"ArrowLeft", PLAT_KEY_LEFT},
        {"ArrowUp", PLAT_KEY_UP},          {"ArrowRight", PLAT_KEY_RIGHT}, {"ArrowDown", PLAT_KEY_DOWN},
        {"Delete", PLAT_KEY_DELETE},       {"F1", PLAT_KEY_F1},         {"F11", PLAT_KEY_F11},
    };
    for (const auto& n : named) {
        if (std::strcmp(key, n.name) == 0) return n.code;
    }
    return 0;
}

// A wheel turned over the game: a notch a turn, more than 0 away from the player, as the desktop has it.
EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void*) {
    ++input_events;
    if (e->deltaY == 0) return EM_FALSE;
    push(MSG_MOUSEWHEEL, e->deltaY < 0 ? 1 : -1, 0);
    return EM_TRUE;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*) {
    ++input_events;
    if (e->metaKey) return EM_FALSE;  // the system's and the browser's own shortcuts
    const int code = key_code(e);
    const int mods = (e->shiftKey ? PLAT_MOD_SHIFT : 0) | (e->altKey ? PLAT_MOD_ALT : 0) |
                     (e->ctrlKey ? PLAT_MOD_CTRL : 0);
    const bool fullscreen_key = code == PLAT_KEY_F11 || (code == PLAT_KEY_RETURN && e->altKey);
    if (type == EMSCRIPTEN_EVENT_KEYDOWN && fullscreen_key && !e->repeat) js_toggle_fullscreen();
    if (code != 0) push(type == EMSCRIPTEN_EVENT_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP, code, mods);
    const char c = e->key[0];
    const bool typed = type == EMSCRIPTEN_EVENT_KEYDOWN && c >= 32 && c <= 126 && !e->key[1] && !e->ctrlKey &&
                       !e->altKey;
    if (typed) push(MSG_CHAR, c, 0);
    if (e->ctrlKey && !fullscreen_key) return EM_FALSE;  // Ctrl+R, Ctrl+W and the like stay the browser's
    return code != 0 || typed ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (e->hidden) {
        // Another tab, a locked phone: the game is out of sight, and a level in play pauses.
        push(MSG_KILLFOCUS, 0, 0);
        push(MSG_PAUSE_REQUEST, 0, 0);
        js_wake();  // the next frame takes them now: no more of the level runs unseen
    } else {
        push(MSG_SETFOCUS, 0, 0);
    }
    return EM_FALSE;
}

void listen() {
    emscripten_set_touchstart_callback(CANVAS, nullptr, EM_FALSE, on_touch);
    emscripten_set_touchmove_callback(CANVAS, nullptr, EM_FALSE, on_touch);
    emscripten_set_touchend_callback(CANVAS, nullptr, EM_FALSE, on_touch);
    emscripten_set_touchcancel_callback(CANVAS, nullptr, EM_FALSE, on_touch);
    emscripten_set_mousedown_callback(CANVAS, nullptr, EM_FALSE, on_mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_mouse);
    emscripten_set_wheel_callback(CANVAS, nullptr, EM_FALSE, on_wheel);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility);
    EmscriptenVisibilityChangeEvent state;
    if (emscripten_get_visibility_status(&state) == EMSCRIPTEN_RESULT_SUCCESS && state.hidden) {
        push(MSG_KILLFOCUS, 0, 0);
    }
}

}  // namespace

// ---------------------------------------------------------------- platform contract

int plat_window_create(const char*) {
    listen();
    return 0;
}

void plat_window_raise() {}

int plat_display_open() {
    display_open = true;
    return 0;
}

void plat_display_close() { display_open = false; }

uint16_t* plat_begin_draw() { return display_open && !suspended ? draw_target : nullptr; }

int plat_end_draw() {
    // RGB565 to the canvas's RGBA, each channel widened as the PNG shots widen it.
    for (int i = 0; i < FRAME_PIXELS; ++i) {
        const uint16_t p = draw_target[i];
        const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        uint8_t* out = rgba + 4 * i;
        out[0] = uint8_t((r << 3) | (r >> 2));
        out[1] = uint8_t((g << 2) | (g >> 4));
        out[2] = uint8_t((b << 3) | (b >> 2));
        out[3] = 255;
    }
    js_present(rgba, PLAT_SCREEN_W, PLAT_SCREEN_H);
    ++presented;
    return 0;
}

void plat_suspend() { suspended = true; }
void plat_resume() { suspended = false; }

int plat_peek_message(PlatMessage* out) {
    if (virtual_clock) {
        while (now >= hold_at) {
            js_held(double(now - VIRTUAL_START) / VIRTUAL_PER_MS);
            js_hold();
        }
    }
    if (messages.empty()) {
        // The queue is drained: the frame ends here, and the browser has its turn.
        if (virtual_clock) {
            if (!advanced) now += VIRTUAL_FRAME;
            advanced = false;
            js_yield();
        } else {
            js_next_frame();
        }
        return 0;
    }
    *out = messages.front();
    messages.pop_front();
    return 1;
}

void plat_post_quit() { push(MSG_QUIT, 0, 0); }

int64_t plat_counter() {
    if (!virtual_clock) return int64_t(emscripten_get_now() * 1000.0);
    if (!advanced) {
        advanced = true;
        now += VIRTUAL_FRAME;
    }
    return now;
}

int64_t plat_frequency() { return virtual_clock ? VIRTUAL_RATE : REAL_RATE; }

void plat_sleep(int ms) {
    if (ms > 0 && !virtual_clock) emscripten_sleep(unsigned(ms));  // the frame's end yields already
}

std::string plat_exe_dir() { return "/game/"; }
std::string plat_save_dir() { return "/save/"; }  // IndexedDB, mounted and flushed by page.js

int plat_audio_open(plat_audio_fn fn, void* user) {
    if (!fn) return -1;
    audio_fn = fn;
    audio_user = user;
    if (js_audio_open() != 0) {
        audio_fn = nullptr;
        ko_log(LOG_WARNING, "no audio: this browser has no WebAudio at 22050 Hz");
        return -1;
    }
    return 0;
}

void plat_audio_close() {
    // The page's node calls web_audio_fill only from the event loop, never while this runs.
    js_audio_close();
    audio_fn = nullptr;
}

// ---------------------------------------------------------------- controls

// The page's node calls this from the event loop, so only while the game waits at the end of a
// frame (or for its files), never inside the mixer's lock: the one lock keeps its meaning.
const int16_t* web_audio_fill() {
    if (!audio_fn) {
        std::memset(audio_block, 0, sizeof audio_block);
    } else {
        audio_fn(audio_block, PLAT_AUDIO_BLOCK, audio_user);
        audio_blocks += 1;
    }
    return audio_block;
}

double web_audio_blocks() { return audio_blocks; }
int web_frame_count() { return presented; }
int web_input_events() { return input_events; }

double web_virtual_ms() { return virtual_clock ? double(now - VIRTUAL_START) / VIRTUAL_PER_MS : -1.0; }

void web_run_until(double ms) {
    if (ms < 0) ms = 0;
    hold_at = VIRTUAL_START + int64_t(ms * VIRTUAL_PER_MS + 0.5);
}

void web_use_virtual_clock() {
    virtual_clock = true;
    now = VIRTUAL_START;
    hold_at = VIRTUAL_START;
}
