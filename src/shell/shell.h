// The running game: process entry, engine start and stop, and the main flow.
#pragma once

// The game's entry: opens the window and display, runs main_flow, closes them; returns its status.
int app_entry();
// Start-up, the screens, shut-down; 0, or 1 when no pack was found or it cannot be used.
int main_flow();
// Creates the pack system, registers the engine types and opens the audio output.
void engine_start();
// Closes the audio output, frees the song and the map, destroys the pack system.
void engine_stop();
// Says on stderr why the pack at path did not open; returns the exit status 1.
int pack_refuse_unopened(const char* path);
// After loadall: 0 when the open pack holds what the game needs, else says what is wrong and returns 1.
int pack_refuse_incomplete(const char* path);
