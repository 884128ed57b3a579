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
constexpr int LEVEL_TO_GAME = 2;  // a level flow's result when the player chose the game after a win

// Plays one level source file, or a level code, in the window: level_flow's result.
int app_entry_level(const char* path, bool offer_game = false);
// The level maker's flow: engine start, the pack, the compiled source (of a file, or of a level code when
// no file has that name) played again and again, shut-down. 0 after Quit, 1 when the source or the pack
// cannot be used; with offer_game, each win asks to play again or go to the game (LEVEL_TO_GAME).
int level_flow(const char* path, bool offer_game = false);
// A level source fed by a host (the browser's workshop) instead of a file.
struct LevelHost {
    // True with the source to play next in *text when the host has a new one.
    bool (*take_source)(std::string* text);
    // True once after the host asked to start the level again.
    bool (*take_restart)();
    // True once after the host asked for the level checks.
    bool (*take_check)();
    // Tells the host "ok" (the source compiled), "error" (its first error), "cut" (a source line), "won"
    // (the winning cut lines) or "check" (the checks' report).
    void (*tell)(const char* what, const std::string& text);
};
// Plays the host's source again and again, taking its news once a second of play: 0 at the end, 1 when the
// pack cannot be used or no level can be played.
int level_host_flow(const LevelHost* host);
// Engine start, the pack and its kind tables for a level played alone; 0, or 1 (stopped) after saying why.
int level_engine_start();
// Says on stderr why the pack at path did not open; returns the exit status 1.
int pack_refuse_unopened(const char* path);
// After loadall: 0 when the open pack holds what the game needs, else says what is wrong and returns 1.
int pack_refuse_incomplete(const char* path);
// The folders level packs are looked for in: the player's, beside the program, beside the game pack.
std::vector<std::string> level_pack_dirs(const std::string& pack_path);
// Checks the level pack file and copies it into the player's levels folder: 0, or 1 with a message.
int level_pack_install(const char* path);
