// Frame services: the back buffer and its copy to the display, fades, the
// frame timer, the message pump, the stylus queue, and the window procedure.
// Everything here runs on the game thread; the window procedure runs only
// inside the pumps below, so the queue and the flags need no lock.
#include "shell/frame.h"

#include <cstring>

#include "audio/audio.h"
#include "platform/platform.h"

FrameBuffer frame_buffer;
FrameBuffer frame_snapshot;
int display_active = 1;
int stylus_down = 0;
int endgame_seen = 0;
int pause_requested = 0;
int keys_shown = 0;
int hover_on = 0;
int hover_x = 0, hover_y = 0;

namespace {

constexpr int FRAME_BYTES = SCREEN_PIXELS * 2;  // 153600
constexpr int FADE_FULL = 256;                  // fade level that leaves a pixel unchanged
constexpr int MAX_TICKS = TICKS_PER_SECOND;     // a stall counts as one second at most
constexpr int QUEUE_SLOTS = 8;

int64_t timer_frequency = 0;  // counter steps per second, fetched on first use
int64_t timer_previous = 0;   // counter at the previous frame_ticks call

InputEvent queue[QUEUE_SLOTS];  // slot 0 newest, slot queue_count - 1 oldest
int queue_count = 0;

}  // namespace

int frame_present() {
    if (display_active == 0) return 0;
    uint16_t* display = plat_begin_draw();
    if (!display) return 0;
    std::memcpy(display, frame_buffer, FRAME_BYTES);
    return plat_end_draw();
}

int frame_fade(int level) {
    // Every product stays below 65536 for levels 0..256 (63 x 256 at most), so the
    // arithmetic is done in 16 bits, which lets the compiler work on eight pixels at once.
    const uint16_t lv = uint16_t(level);
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const uint16_t p = frame_buffer[i];
        const uint16_t r = uint16_t(p >> 11);
        const uint16_t g = uint16_t((p >> 5) & 63);
        const uint16_t b = uint16_t(p & 31);
        const uint16_t r_out = uint16_t(uint16_t(r * lv) >> 8);
        const uint16_t g_out = uint16_t(uint16_t(g * lv) >> 8);
        const uint16_t b_out = uint16_t(uint16_t(b * lv) >> 8);
        frame_buffer[i] = uint16_t((r_out << 11) + (g_out << 5) + b_out);
    }
    return level;
}

int frame_fade_out(int duration) {
    plat_sleep(0);
    std::memcpy(frame_snapshot, frame_buffer, FRAME_BYTES);
    frame_ticks();
    int elapsed = 0;
    while (elapsed < duration) {
        std::memcpy(frame_buffer, frame_snapshot, FRAME_BYTES);
        int level = FADE_FULL - int((int64_t(elapsed) * FADE_FULL) / duration);
        if (level < 0) level = 0;
        if (level > FADE_FULL) level = FADE_FULL;
        frame_fade(level);
        ko_midi_setvolume(level * 256);
        frame_present();
        elapsed += frame_ticks();
        // The quit message ends the fade at once: neither dispatched nor the queue cleared.
        PlatMessage msg;
        while (plat_peek_message(&msg)) {
            if (msg.message == MSG_QUIT) return -1;
            window_proc(msg.message, msg.x, msg.y);
        }
    }
    input_clear();
    return 0;
}

int frame_ticks() {
    if (timer_frequency == 0) timer_frequency = plat_frequency();
    const int64_t now = plat_counter();
    const int64_t counted = now - timer_previous;
    timer_previous = now;
    if (timer_frequency <= 0 || counted < 0) return 0;
    // A second or more is clamped anyway; deciding that first keeps counted x 10000 inside
    // 64 bits when the counter runs in nanoseconds since boot and the previous reading is 0.
    if (counted >= timer_frequency) return MAX_TICKS;
    return int(counted * TICKS_PER_SECOND / timer_frequency);
}

int pump_messages() {
    plat_sleep(0);
    int result = 0;
    PlatMessage msg;
    while (plat_peek_message(&msg)) {
        if (msg.message == MSG_QUIT) result = -1;
        window_proc(msg.message, msg.x, msg.y);
    }
    return result;
}

void input_push(int kind, int x, int y) {
    for (int i = QUEUE_SLOTS - 1; i > 0; --i) queue[i] = queue[i - 1];
    if (queue_count < QUEUE_SLOTS) queue_count += 1;
    queue[0] = InputEvent{kind, x, y};
}

int input_pop(int* kind, int* x, int* y) {
    if (queue_count == 0) return 0;
    const InputEvent& e = queue[queue_count - 1];
    *kind = e.kind;
    *x = e.x;
    *y = e.y;
    queue_count -= 1;
    return 1;
}

void input_clear() { queue_count = 0; }

int window_proc(int message, int x, int y) {
    switch (message) {
    case MSG_DESTROY:
        plat_post_quit();
        break;
    case MSG_SETFOCUS:
        display_active = 1;
        plat_resume();
        break;
    case MSG_KILLFOCUS:
        display_active = 0;
        plat_suspend();
        break;
    case MSG_MOUSEMOVE:
        if (stylus_down == 1) input_push(INPUT_MOVE, x, y);
        break;
    case MSG_LBUTTONDOWN:
        // A second down while already down arrives as a move.
        input_push(INPUT_DOWN + stylus_down, x, y);
        stylus_down = 1;
        hover_on = 0;  // a press ends the pointing until the pointer moves again
        break;
    case MSG_LBUTTONUP:
        input_push(INPUT_UP, x, y);
        stylus_down = 0;
        break;
    case MSG_KEYDOWN:
        keys_shown = 1;
        input_push(INPUT_KEY, x, y);
        break;
    case MSG_HOVER:
        if (stylus_down) break;
        keys_shown = 1;
        hover_on = 1;
        hover_x = x;
        hover_y = y;
        break;
    case MSG_RBUTTONDOWN:
        // The right button is the way back, as Esc is.
        keys_shown = 1;
        input_push(INPUT_KEY, PLAT_KEY_ESCAPE, 0);
        break;
    case MSG_MOUSEWHEEL:
        keys_shown = 1;
        if (x != 0) input_push(INPUT_WHEEL, x > 0 ? 1 : -1, 0);
        break;
    case MSG_CHAR:
        keys_shown = 1;
        if (x >= 32 && x <= 126) input_push(INPUT_CHAR, x, 0);  // the fonts and the name field hold ASCII only
        break;
    case MSG_PAUSE_REQUEST:
        pause_requested = 1;
        break;
    default:
        break;
    }
    return 0;  // every message then goes to the default handling, which has nothing to add here
}

std::string exe_dir_path(const char* file_name) { return plat_exe_dir() + (file_name ? file_name : ""); }
