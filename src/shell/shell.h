// The running game: process entry, engine start and stop, and the main flow.
#pragma once

#include <string>
#include <vector>

// Where the game cannot end itself (a browser page), Quit from player select goes back to the title.
extern bool quit_returns_to_title;
// The game's entry: opens the window and display, runs main_flow, closes them; returns its status.
int app_entry();
// Start-up, the screens, shut-down; 0, or 1 when no pack was found or it cannot be used.
int main_flow();
// The pack to open: the first of the places looked that holds one; "" after naming them all on stderr.
std::string find_pack_path();
// Creates the pack system, registers the engine types and opens the audio output.
void engine_start();
// Closes the audio output, frees the song and the map, destroys the pack system.
void engine_stop();
// Plays one level source file in the window until Quit: 0, or 1 when the file or the pack cannot be used.
int app_entry_level(const char* path);
// The level maker's flow: engine start, the pack, the compiled source played again and again, shut-down.
int level_flow(const char* path);
// Says on stderr why the pack at path did not open; returns the exit status 1.
int pack_refuse_unopened(const char* path);
// After loadall: 0 when the open pack holds what the game needs, else says what is wrong and returns 1.
int pack_refuse_incomplete(const char* path);
// The folders level packs are looked for in: the player's, beside the program, beside the game pack.
std::vector<std::string> level_pack_dirs(const std::string& pack_path);
// Checks the level pack file and copies it into the player's levels folder: 0, or 1 with a message.
int level_pack_install(const char* path);
