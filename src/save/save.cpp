// Settings and player files.
//
// The records are turned into bytes field by field, little-endian, so the files
// do not depend on the compiler's layout. A file is replaced whole: the new bytes
// go to a temporary file in the same folder, which is then renamed over the old
// one, so a crash or a full disk in the middle of a save never loses the old file.
#include "save/save.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

Settings settings;

namespace {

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

std::string save_path(const char* file) {
    std::string dir = plat_save_dir();
    if (dir.empty()) return "";  // no folder for the player's files: nothing opens, nothing is saved
    if (dir.back() != '/') dir += '/';
    return dir + file;
}

std::string player_path(int slot) {
    char file[32];
    std::snprintf(file, sizeof file, "save.00%d", slot);
    return save_path(file);
}

bool valid_slot(int slot) { return slot >= 0 && slot < SAVE_SLOTS; }

// Reads up to max bytes of a file into buf, the rest zero (a short file reads as zero
// from where it ends); true when the file opened and began with the version word.
bool read_versioned(const std::string& path, uint8_t* buf, size_t max) {
    std::memset(buf, 0, max);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t got = std::fread(buf, 1, max, f);
    std::fclose(f);
    return got >= 4 && get_i32(buf) == SAVE_VERSION;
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

// Replaces the file with the bytes, or leaves it as it was.
void write_file(const std::string& path, const uint8_t* bytes, size_t n) {
    if (path.empty()) return;
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        report_unwritable(path, errno);
        return;
    }
    bool ok = std::fwrite(bytes, 1, n, f) == n;
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;  // the bytes are on disk before they take the old file's name
    int error = ok ? 0 : errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok && error == 0) error = errno;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        report_unwritable(path, error);
    }
}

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
    if (read_versioned(save_path("config.dat"), b, sizeof b)) {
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
    write_file(save_path("config.dat"), b, sizeof b);
}

void player_load(PlayerRecord* record, int slot) {
    if (!record) return;
    if (!valid_slot(slot)) {
        fresh_player(record);
        return;
    }
    std::string path = player_path(slot);
    uint8_t b[PLAYER_FILE_BYTES];
    if (!read_versioned(path, b, sizeof b)) {
        player_reset(slot);
        // When the fresh file could not be written either, the player starts fresh in memory.
        if (!read_versioned(path, b, sizeof b)) {
            fresh_player(record);
            return;
        }
    }
    decode_player(b, record);
}

void player_reset(int slot) {
    PlayerRecord r;
    fresh_player(&r);
    player_save(&r, slot);
}

void player_save(const PlayerRecord* record, int slot) {
    if (!record || !valid_slot(slot)) return;
    uint8_t b[PLAYER_FILE_BYTES];
    encode_player(*record, b);
    write_file(player_path(slot), b, sizeof b);
}
