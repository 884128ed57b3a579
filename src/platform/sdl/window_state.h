// The desktop window's own settings between runs: its scale, fullscreen state and position,
// in a small text file of the desktop backend (the game's settings file is not touched).
#pragma once

#include <string>

struct WindowState {
    int scale;         // 1 or more; 0 when not known
    int fullscreen;    // 1 fullscreen, 0 in a window
    int has_position;  // 1 when x and y hold the window's last position
    int x, y;          // top-left corner of the window on the desktop
};

// $XDG_CONFIG_HOME/tazzle/window.cfg, else ~/.config/tazzle/window.cfg; empty when neither is known.
std::string window_state_path();
// Reads the file into *state, field by field; lines it does not understand are skipped. 0, or -1 when unreadable.
int window_state_load(const std::string& path, WindowState* state);
// Writes *state to the file, making its folder; 0, or -1.
int window_state_save(const std::string& path, const WindowState& state);
