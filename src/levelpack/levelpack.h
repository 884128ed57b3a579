// Level packs: small pack files that add levels beside the campaign. One holds
// an "LVPK" chunk (its name, author and level count), and per level N the
// level "level2_N" ("OOID") and its recorded cuts "cuts2_N" ("CUTS"). It
// borrows every picture, sound and song from the game's own pack. Level packs
// are outside input: each is read whole, bounds-checked and refused alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levelsrc/level_format.h"

constexpr char LEVELPACK_TAG[] = "LVPK";            // chunk type of a level pack's header
constexpr char LEVELPACK_CHUNK[] = "levelpack";     // the header chunk's name
constexpr char LEVELPACK_SUFFIX[] = ".tzl";         // file names the game looks at
constexpr char LEVELPACK_FOLDER[] = "levels/";      // the folder of level packs, in the player's or the game's folder
constexpr int LEVELPACK_FORMAT = 1;                 // first word of the header
constexpr int LEVELPACK_MAX_LEVELS = 50;            // levels a pack may hold (at least 1)
constexpr int LEVELPACK_NAME_MAX = 24;              // characters of a pack's name
constexpr int LEVELPACK_AUTHOR_MAX = 31;            // characters of its author
constexpr int LEVELPACK_TEXT_BYTES = 32;            // name and author fields, NUL-padded
constexpr int LEVELPACK_HEADER_BYTES = 8 + 2 * LEVELPACK_TEXT_BYTES;  // format, count, name, author
constexpr uint32_t LEVELPACK_MAX_BYTES = 1u << 20;  // a bigger file is refused unread
constexpr int LEVELPACK_MAX_PACKS = 64;             // packs the game lists; later ones are refused
constexpr char LEVELPACK_PROGRESS_FILE[] = "packs.00%d";  // progress per pack, beside player file "save.00%d"
constexpr int LEVELPACK_PROGRESS_MAX = 256;         // packs one progress file remembers

struct LevelPackLevel {
    std::vector<uint8_t> level;         // the "OOID" payload
    std::vector<LevelCut> solution;     // the recorded cuts, for the hint
    int song;                           // 1..7, by the level's theme
};

struct LevelPack {
    std::string path;                   // the file it was read from
    std::string name;                   // shown on the pack row
    std::string author;
    uint64_t key;                       // FNV-1a of the file's bytes: its progress record
    std::vector<LevelPackLevel> levels; // 1..50
};

// True when the text suits a pack's name (1..24 printable ASCII characters, no edge blanks).
bool levelpack_name_ok(const std::string& name);
// True when the text suits an author (0..31 printable ASCII characters).
bool levelpack_author_ok(const std::string& author);
// Reads a level pack from memory; 0, or -1 with *error saying why it is refused.
int levelpack_parse(const uint8_t* data, size_t size, LevelPack* out, std::string* error);
// The bytes of a regular file of at most about LEVELPACK_MAX_BYTES, read without waiting; 0, or -1 with *error.
int levelpack_file_bytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// Reads a level pack file of at most LEVELPACK_MAX_BYTES; 0, or -1 with *error.
int levelpack_read(const std::string& path, LevelPack* out, std::string* error);
// The bytes of a level pack holding these levels (each with its recorded cuts); names checked by the caller.
std::vector<uint8_t> levelpack_build(const std::string& name, const std::string& author,
                                     const std::vector<Level>& levels);
// The *.tzl regular files of a folder, sorted by name; none when it cannot be read.
std::vector<std::string> levelpack_files(const std::string& dir);
// Reads every pack of the folders (the same file once), refusing bad ones with a line on stderr each.
std::vector<LevelPack> levelpack_load_all(const std::vector<std::string>& dirs);
// The packs the game found at start-up, in the order of the pack row.
extern std::vector<LevelPack> level_packs;

// The highest level the named player may choose in the pack (1..51), from a progress file; 1 when none.
int levelpack_progress_get(const std::string& file, const std::string& player, uint64_t key);
// Replaces a file whole: a unique temporary file beside it, written, synced, then renamed; 0, or -1.
int levelpack_replace_file(const std::string& path, const std::vector<uint8_t>& bytes);
// Records the player's highest level in the pack, replacing the file whole and safely; 0, or -1.
int levelpack_progress_set(const std::string& file, const std::string& player, uint64_t key, int level);
