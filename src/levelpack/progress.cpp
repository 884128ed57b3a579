// Progress in level packs, one file per player slot beside the player files:
// "TZLP", format 1, the player's name (32 bytes, NUL-padded), a record count,
// then per pack its key (two little-endian words) and the highest level the
// player may choose there. A file of another name belongs to a player who was
// deleted from the slot: it counts as empty. The file is
// replaced whole through a temporary file of a unique name and a rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "levelpack/levelpack.h"

namespace {

constexpr char MAGIC[] = "TZLP";
constexpr uint32_t FORMAT = 1;
constexpr size_t NAME_BYTES = 32;   // the player's name, NUL-padded
constexpr size_t HEAD_BYTES = 12 + NAME_BYTES;  // magic, format, name, count
constexpr size_t RECORD_BYTES = 12; // key low, key high, level
constexpr int MAX_LEVEL = LEVELPACK_MAX_LEVELS + 1;

struct Record {
    uint64_t key;
    int32_t level;
};

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(v >> (8 * k)));
}

enum ReadResult { READ_NONE, READ_OK, READ_BAD };

// The records of a progress file; READ_BAD for a file that is there but not one of ours.
ReadResult read_records(const std::string& file, const std::string& player, std::vector<Record>* out) {
    out->clear();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return READ_NONE;
    uint8_t buf[HEAD_BYTES + RECORD_BYTES * LEVELPACK_PROGRESS_MAX + 1];
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    if (got < HEAD_BYTES || std::memcmp(buf, MAGIC, 4) != 0 || get_u32(buf + 4) != FORMAT) return READ_BAD;
    const uint32_t count = get_u32(buf + 8 + NAME_BYTES);
    if (count > uint32_t(LEVELPACK_PROGRESS_MAX) || got != HEAD_BYTES + RECORD_BYTES * count) return READ_BAD;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = buf + HEAD_BYTES + RECORD_BYTES * i;
        const int32_t level = int32_t(get_u32(r + 8));
        if (level < 1 || level > MAX_LEVEL) return out->clear(), READ_BAD;
        out->push_back(Record{uint64_t(get_u32(r)) | uint64_t(get_u32(r + 4)) << 32, level});
    }
    uint8_t name[NAME_BYTES] = {};
    std::memcpy(name, player.data(), player.size() < NAME_BYTES ? player.size() : NAME_BYTES - 1);
    if (std::memcmp(name, buf + 8, NAME_BYTES) != 0) out->clear();  // another player's progress
    return READ_OK;
}

}  // namespace

int levelpack_progress_get(const std::string& file, const std::string& player, uint64_t key) {
    std::vector<Record> records;
    if (read_records(file, player, &records) != READ_OK) return 1;
    for (const Record& r : records)
        if (r.key == key) return r.level;
    return 1;
}

int levelpack_progress_set(const std::string& file, const std::string& player, uint64_t key, int level) {
    if (file.empty() || level < 1 || level > MAX_LEVEL) return -1;
    std::vector<Record> records;
    // A damaged file is kept aside, never silently overwritten.
    if (read_records(file, player, &records) == READ_BAD) std::rename(file.c_str(), (file + ".bad").c_str());
    bool found = false;
    for (Record& r : records)
        if (r.key == key) r.level = level, found = true;
    if (!found) {
        if (records.size() >= size_t(LEVELPACK_PROGRESS_MAX)) records.erase(records.begin());  // the oldest goes
        records.push_back(Record{key, level});
    }
    std::vector<uint8_t> bytes(MAGIC, MAGIC + 4);
    put_u32(&bytes, FORMAT);
    for (size_t i = 0; i < NAME_BYTES; ++i) bytes.push_back(i + 1 < NAME_BYTES && i < player.size() ? uint8_t(player[i]) : 0);
    put_u32(&bytes, uint32_t(records.size()));
    for (const Record& r : records) {
        put_u32(&bytes, uint32_t(r.key));
        put_u32(&bytes, uint32_t(r.key >> 32));
        put_u32(&bytes, uint32_t(r.level));
    }
    return levelpack_replace_file(file, bytes);
}

int levelpack_replace_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return -1;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    if (ok && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) ok = false;  // readable as the player files are
    if (close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    return ok ? 0 : -1;
}
