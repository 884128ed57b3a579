// The running game: process entry, engine start and stop, and the main flow.
#pragma once

// The game's entry: opens the window and display, runs main_flow, closes them; returns its status.
int app_entry();
// Start-up, the screens, shut-down; 0, or 1 when no pack was found.
int main_flow();
// Creates the pack system, registers the engine types and opens the audio output.
void engine_start();
// Closes the audio output, frees the song and the map, destroys the pack system.
void engine_stop();
