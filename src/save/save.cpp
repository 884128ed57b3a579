// Settings and player files.
//
// The records are turned into bytes field by field, little-endian, so the files
// do not depend on the compiler's layout. A file is replaced whole, through
// file_write_atomic, so a crash or a full disk in the middle of a save never
// loses the old file.
//
// Another copy of the game may have written a slot since this one read it.
// So a save reads the slot again first: the same player keeps the higher of
// the two levels, and a slot that another copy gave to another player is left
// alone. A file that is there but is no player file of ours is never replaced
// behind the player's back: the slot shows as empty, its bytes are kept as
// "save.00N.bad", and the file is only overwritten when the player makes a
// new player in that slot.
#include "save/save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

Settings settings;

namespace {

constexpr size_t FILE_CAP = 1 << 20;  // more than this is no file of ours, and is not read

// The name each slot held on disk when this run last read or wrote it, and the file it was in.
char seen_name[SAVE_SLOTS][PLAYER_NAME_BYTES];
std::string seen_path[SAVE_SLOTS];  // "" before the slot was read
std::string notices[SAVE_SLOTS];  // what the player is told about each slot, or ""

void put_i32(uint8_t* p, int32_t v) {
    uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

int32_t get_i32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::string player_file_name(int slot) {
    char file[32];
    std::snprintf(file, sizeof file, "save.00%d", slot);
    return file;
}

std::string player_path(int slot) { return save_path(player_file_name(slot).c_str()); }

bool valid_slot(int slot) { return slot >= 0 && slot < SAVE_SLOTS; }

// What a look at one of our files found.
struct Look {
    FileRead read;      // how the read went
    std::string bytes;  // the file's bytes when it was read
    bool valid;         // read whole and beginning with the version word
};

// Reads the file; the first max bytes go to buf, the rest of buf zero (a short file reads as zero from where it ends).
Look look_at(const std::string& path, uint8_t* buf, size_t max) {
    Look look;
    std::memset(buf, 0, max);
    look.read = path.empty() ? FILE_MISSING : file_read_regular(path, FILE_CAP, true, &look.bytes);
    look.valid = look.read == FILE_READ_OK && look.bytes.size() >= 4 &&
                 get_i32(reinterpret_cast<const uint8_t*>(look.bytes.data())) == SAVE_VERSION;
    if (look.read == FILE_READ_OK) std::memcpy(buf, look.bytes.data(), std::min(max, look.bytes.size()));
    return look;
}

// Says once a run, on stderr, that the folder of path takes no files: the player should know that
// progress is not kept, and a line for every save would bury everything else. A folder that is not
// there at all was already reported by the platform when it could not make it.
void report_unwritable(const std::string& path, int error) {
    static bool reported = false;
    if (reported || error == ENOENT) return;
    reported = true;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::fprintf(stderr, "tazzle: cannot save in %s (%s); the game goes on without saving\n", dir.c_str(),
                 std::strerror(error));
}

// Replaces the file with the bytes, or leaves it as it was; 0 when written.
int write_file(const std::string& path, const uint8_t* bytes, size_t n, bool replace) {
    if (path.empty() || !save_may_write()) return -1;
    if (file_write_atomic(path, bytes, n, replace) == 0) return 0;
    report_unwritable(path, errno);
    return -1;
}

// A slot's file that is there but is no player file: its bytes are kept beside it, and the player is told.
void keep_damaged(int slot, const Look& look) {
    const std::string file = player_file_name(slot);
    const std::string bad = file + ".bad";
    bool kept = false;
    if (look.read == FILE_READ_OK && save_may_write())
        kept = file_write_atomic(save_path(bad.c_str()), look.bytes.data(), look.bytes.size(), true) == 0;
    if (kept) {
        notices[slot] = file + " damaged: kept as " + bad;
        std::fprintf(stderr, "tazzle: %s is no player file; its slot shows as empty, its bytes are kept in %s\n",
                     player_path(slot).c_str(), bad.c_str());
    } else {
        notices[slot] = file + " damaged: slot shown empty";
        std::fprintf(stderr, "tazzle: %s is no player file; its slot shows as empty until a new player is made\n",
                     player_path(slot).c_str());
    }
}

void remember(int slot, const char* name) {
    std::memcpy(seen_name[slot], name, PLAYER_NAME_BYTES);
    seen_path[slot] = player_path(slot);
}

bool same_name(const char* a, const char* b) { return std::strncmp(a, b, PLAYER_NAME_BYTES) == 0; }

void encode_player(const PlayerRecord& r, uint8_t* b) {
    put_i32(b, r.version);
    std::memcpy(b + 4, r.name, PLAYER_NAME_BYTES);
    put_i32(b + 36, r.level);
    std::memcpy(b + 40, r.reserved, PLAYER_RESERVED_BYTES);
}

void decode_player(const uint8_t* b, PlayerRecord* r) {
    r->version = get_i32(b);
    std::memcpy(r->name, b + 4, PLAYER_NAME_BYTES);
    // A name that fills its field is cut to stay terminated; any other name field is kept as read.
    if (!std::memchr(r->name, 0, PLAYER_NAME_BYTES)) r->name[PLAYER_NAME_BYTES - 1] = 0;
    r->level = get_i32(b + 36);
    std::memcpy(r->reserved, b + 40, PLAYER_RESERVED_BYTES);
}

void fresh_player(PlayerRecord* r) {
    std::memset(r, 0, sizeof *r);
    r->version = SAVE_VERSION;
    r->level = 1;
}

}  // namespace

void settings_load() {
    uint8_t b[SETTINGS_FILE_BYTES];
    if (look_at(save_path("config.dat"), b, sizeof b).valid) {
        settings.version = get_i32(b);
        settings.music_off = get_i32(b + 4);
        settings.sfx_off = get_i32(b + 8);
        return;
    }
    settings = Settings{SAVE_VERSION, 0, 0};
}

void settings_save() {
    uint8_t b[SETTINGS_FILE_BYTES];
    put_i32(b, settings.version);
    put_i32(b + 4, settings.music_off);
    put_i32(b + 8, settings.sfx_off);
    write_file(save_path("config.dat"), b, sizeof b, true);
}

void player_load(PlayerRecord* record, int slot) {
    if (!record) return;
    fresh_player(record);
    if (!valid_slot(slot)) return;
    notices[slot].clear();
    const std::string path = player_path(slot);
    uint8_t b[PLAYER_FILE_BYTES];
    Look look = look_at(path, b, sizeof b);
    if (look.read == FILE_MISSING) {
        // Created only when still absent: another copy may have made a player there meanwhile.
        PlayerRecord fresh;
        fresh_player(&fresh);
        uint8_t fb[PLAYER_FILE_BYTES];
        encode_player(fresh, fb);
        write_file(path, fb, sizeof fb, false);
        look = look_at(path, b, sizeof b);
        if (look.read == FILE_MISSING) {
            remember(slot, record->name);  // it could not be written: a fresh player in memory
            return;
        }
    }
    if (look.valid) {
        decode_player(b, record);
    } else {
        keep_damaged(slot, look);
    }
    remember(slot, record->name);
}

void player_reset(int slot) {
    if (!valid_slot(slot)) return;
    PlayerRecord r;
    fresh_player(&r);
    uint8_t b[PLAYER_FILE_BYTES];
    encode_player(r, b);
    if (write_file(player_path(slot), b, sizeof b, true) == 0) remember(slot, r.name);
}

SaveResult player_save(PlayerRecord* record, int slot) {
    if (!record || !valid_slot(slot) || !save_may_write()) return SAVE_SKIPPED;
    const std::string path = player_path(slot);
    // The slot as it is now, not as it was when this run read it.
    uint8_t now[PLAYER_FILE_BYTES];
    SaveResult result = SAVE_WRITTEN;
    if (look_at(path, now, sizeof now).valid && now[4] != 0) {
        PlayerRecord disk;
        decode_player(now, &disk);
        if (same_name(disk.name, record->name)) {
            if (disk.level > record->level) {
                record->level = disk.level;
                result = SAVE_MERGED;
            }
        } else if (seen_path[slot] == path && !same_name(disk.name, seen_name[slot])) {
            notices[slot] = "Slot " + std::to_string(slot + 1) + " taken by another copy";
            std::fprintf(stderr, "tazzle: another copy of the game put another player in %s; it is kept\n",
                         path.c_str());
            *record = disk;
            remember(slot, disk.name);
            return SAVE_REFUSED;
        }
    }
    uint8_t b[PLAYER_FILE_BYTES];
    encode_player(*record, b);
    if (write_file(path, b, sizeof b, true) != 0) return SAVE_SKIPPED;
    remember(slot, record->name);
    notices[slot].clear();
    return result;
}

std::string save_notice() {
    if (!save_may_write()) return "Already running: not saving";
    for (const std::string& n : notices)
        if (!n.empty()) return n;
    return "";
}
