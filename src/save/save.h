// The settings file "config.dat" and the four player files "save.000".."save.003":
// fixed-size little-endian images of the records below, read and written whole.
#pragma once

#include <cstdint>

constexpr int32_t SAVE_VERSION = 514;      // first word of every file (bytes 02 02 00 00)
constexpr int SAVE_SLOTS = 4;              // player files, slots 0..3
constexpr int PLAYER_NAME_BYTES = 32;      // name field, NUL included
constexpr int PLAYER_NAME_MAX = 24;        // characters the name entry allows
constexpr int PLAYER_RESERVED_BYTES = 1024;  // kept as read
constexpr int SETTINGS_FILE_BYTES = 12;    // size of "config.dat"
constexpr int PLAYER_FILE_BYTES = 1064;    // size of a player file

struct Settings {
    int32_t version;    // SAVE_VERSION
    int32_t music_off;  // 1: no music
    int32_t sfx_off;    // 1: no sound effects
};

struct PlayerRecord {
    int32_t version;                         // SAVE_VERSION
    char name[PLAYER_NAME_BYTES];            // NUL-terminated; empty: the slot is free
    int32_t level;                           // highest level the player may choose, 1..51
    uint8_t reserved[PLAYER_RESERVED_BYTES]; // zero in new files; written back as read
};

// The game's settings, zero until settings_load.
extern Settings settings;

// Fills settings from "config.dat", or with the defaults when it is missing or of another version.
void settings_load();
// Writes settings to "config.dat"; a failed write leaves the old file and is not reported.
void settings_save();
// Fills *record from the slot's file, replacing a missing or foreign file by a fresh one first.
void player_load(PlayerRecord* record, int slot);
// Writes a fresh record (version, level 1, the rest zero) to the slot's file.
void player_reset(int slot);
// Writes *record to the slot's file; a failed write leaves the old file and is not reported.
void player_save(const PlayerRecord* record, int slot);
