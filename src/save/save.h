// The settings file "config.dat" and the four player files "save.000".."save.003":
// fixed-size little-endian images of the records below, read and written whole.
// Also the file helpers every file of the player's folder goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// What player_save did.
enum SaveResult {
    SAVE_WRITTEN,   // the file holds the record
    SAVE_MERGED,    // the same player had got further on disk: the higher level was kept, in *record too
    SAVE_REFUSED,   // another copy put another player in the slot meanwhile: nothing written, *record is theirs
    SAVE_SKIPPED,   // another copy holds the folder, or the file could not be written: nothing written
};

// What file_read_regular found.
enum FileRead {
    FILE_READ_OK,      // *out holds the whole content
    FILE_MISSING,      // nothing there
    FILE_NOT_REGULAR,  // a folder, FIFO or device where a file was expected (only when regular_only)
    FILE_TOO_BIG,      // more than the cap
    FILE_READ_ERROR,   // it could not be opened or read, or a pipe gave nothing for too long
};

// When a file last changed, to tell a changed file from one looked at before.
struct FileStamp {
    bool regular;       // a regular file (false also when there is nothing there)
    int64_t size;       // bytes
    int64_t mtime_ns;   // modification time, nanoseconds
    uint64_t inode;     // changes when an editor saves by replacing the file
};

// Whether two stamps say the same file, unchanged.
inline bool same_stamp(const FileStamp& a, const FileStamp& b) {
    return a.regular == b.regular && a.size == b.size && a.mtime_ns == b.mtime_ns && a.inode == b.inode;
}

// The game's settings, zero until settings_load.
extern Settings settings;

// Fills settings from "config.dat", or with the defaults when it is missing or of another version.
void settings_load();
// Writes settings to "config.dat"; a failed write leaves the old file and is not reported.
void settings_save();
// Fills *record from the slot's file; a missing file is created fresh, a damaged one is kept as "save.00N.bad".
void player_load(PlayerRecord* record, int slot);
// Writes a fresh record (version, level 1, the rest zero) to the slot's file.
void player_reset(int slot);
// Writes *record to the slot's file unless the file changed meanwhile in a way that forbids it.
SaveResult player_save(PlayerRecord* record, int slot);
// Takes the save folder's lock for this run: 1 taken, 0 another copy of the game has it, -1 no lock here.
int save_lock();
// One line for the player about the files (another copy running, a damaged file kept), or "".
std::string save_notice();

// Reads a file of at most cap bytes without ever blocking on a FIFO; pipes and devices only when allowed.
FileRead file_read_regular(const std::string& path, size_t cap, bool regular_only, std::string* out);
// The file's stamp without opening it; regular false when it is missing or not a regular file.
FileStamp file_stamp(const std::string& path);
// Replaces (or, with replace false, creates only when absent) the file through a temporary file of its own.
int file_write_atomic(const std::string& path, const void* bytes, size_t n, bool replace);
// The path of a file in the player's folder, or "" when there is no such folder.
std::string save_path(const char* file);
// Whether this run may write the player's folder now (no other copy of the game holds its lock).
bool save_may_write();
