// Helpers of the desktop backends that need no platform calls: sizing the window and the picture
// inside it (plain arithmetic, tried with tables of displays), the frame deadlines of a window
// without vsync, the making of folders, and the small settings file that keeps the window's scale,
// fullscreen state and place between runs.
#pragma once

#include <cstdint>
#include <string>

struct FitRect {
    int x, y;  // top-left corner
    int w, h;  // size
};

struct WindowFit {
    int scale;   // the window shows the 240x320 screen this many times larger, 1 or more
    int width;   // window width: 240 x scale
    int height;  // window height: 320 x scale
    int lowered; // 1 when the asked scale did not fit and the largest that fits was taken
};

struct Viewport {
    FitRect dst;  // where the picture lands in the output, centred; the rest is black
    int step;     // whole-number nearest-neighbour scale first; a smooth step then takes it to dst
    int smooth;   // 1 when that smooth step is needed (dst is not the picture times step)
};

// The window for a usable display area of area_w x area_h, keeping `decoration` rows for the
// window's title bar; asked 0 takes the largest scale that fits, and a scale that fits is never below 1.
WindowFit fit_window(int area_w, int area_h, int decoration, int asked);
// Where the 240x320 picture lands in an output of out_w x out_h pixels: as large as fits with its
// aspect kept, or with integer_only the largest whole multiple that fits (smaller outputs shrink it).
Viewport fit_viewport(int out_w, int out_h, int integer_only);
// The area of `areas` that holds the largest part of rectangle r, the first on a tie; -1 when none touches it.
int most_covering(FitRect r, const FitRect* areas, int count);
// Rectangle r moved as little as possible to lie wholly inside area; one larger than the area keeps its top-left.
FitRect clamp_into(FitRect r, FitRect area);

constexpr int PACE_HZ = 60;              // frames a second when nothing else paces them
constexpr int PACE_MAX_LATE_FRAMES = 4;  // later than this many frames, the deadlines start again from now

struct FramePacer {
    uint64_t frequency;  // counter steps a second
    uint64_t start;      // counter at the first deadline of the current run; 0: no run yet
    uint64_t frames;     // deadlines given since start
};

// The counter value the next frame is due at: start + n / PACE_HZ seconds for the n-th, so no rounding
// adds up; a frame already due is shown at once (catching up), and a stall that left it more than
// PACE_MAX_LATE_FRAMES behind starts a new run at now, as does the first call.
uint64_t pacer_next(FramePacer* pacer, uint64_t now);

struct WindowState {
    int scale;         // 1 or more; 0 when not known
    int fullscreen;    // 1 fullscreen, 0 in a window
    int has_position;  // 1 when x and y hold the window's last position
    int x, y;          // top-left corner of the window's frame (its decorations included) on the desktop
    int integer;       // 1 to enlarge by whole multiples only
    int has_borders;   // 1 when the four fields below hold the decorations last seen
    int border_left, border_top, border_right, border_bottom;  // the frame's edges around the picture
};

// Makes a folder and any missing parents (mode 0700); true when it is a folder we can write to afterwards.
bool make_folders(const std::string& path);
// $XDG_CONFIG_HOME/tazzle/window.cfg, else ~/.config/tazzle/window.cfg; empty when neither is known.
std::string window_state_path();
// Reads the file into *state, field by field; lines it does not understand are skipped. 0, or -1 when
// unreadable, not a regular file (a FIFO or a device is never opened for reading) or larger than a settings file.
int window_state_load(const std::string& path, WindowState* state);
// Writes *state to the file, making its folder; 0, or -1.
int window_state_save(const std::string& path, const WindowState& state);
