// Level packs: reading (every offset checked, every level decoded before the
// game sees it), building, and finding them in folders.
#include "levelpack/levelpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pack/pack.h"

std::vector<LevelPack> level_packs;

namespace {

// These are the 64-bit FNV-1a constants, used at the end of parse to hash the pack's bytes into
// its key.
constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;
constexpr char LEVEL_NAME_PREFIX[] = "level2_";
constexpr char CUTS_NAME_PREFIX[] = "cuts2_";

// The bytes are read little-endian, so 01 02 03 04 reads as 0x04030201; put_u32 writes the same
// order back.
uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(uint8_t(v >> (8 * k)));
}

// Only ASCII 0x20..0x7E is allowed, so tabs, newlines and bytes of 0x80 and above fail. An empty
// string passes.
bool printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The number N of a name "PREFIXN" with N in 1..LEVELPACK_MAX_LEVELS written without leading zeros; else 0.
int numbered(const char* name, const char* prefix) {
    // Examples: "level2_7" gives 7, while "level2_07", "level2_" and "level2_100" give 0. A number
    // above LEVELPACK_MAX_LEVELS also gives 0.
    const size_t len = std::strlen(prefix);
    if (std::strncmp(name, prefix, len) != 0) return 0;
    const char* digits = name + len;
    const size_t n = std::strlen(digits);
    if (n < 1 || n > 2 || digits[0] == '0') return 0;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return 0;
        v = v * 10 + (digits[i] - '0');
    }
    return v <= LEVELPACK_MAX_LEVELS ? v : 0;
}

// A NUL-padded text field: its characters, or false when it has no NUL or unprintable ones.
bool text_field(const uint8_t* p, std::string* out) {
    // The NUL must fall inside the field, so stored text holds at most LEVELPACK_TEXT_BYTES - 1
    // characters. A field with no NUL is refused rather than read past its end.
    const void* nul = std::memchr(p, 0, LEVELPACK_TEXT_BYTES);
    if (!nul) return false;
    out->assign(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(nul) - p));
    return printable(*out);
}

void put_text(std::vector<uint8_t>* out, const std::string& s) {
    // Shorter text is padded with NUL bytes to the full field width, matching what text_field
    // expects.
    for (int i = 0; i < LEVELPACK_TEXT_BYTES; ++i) out->push_back(i < int(s.size()) ? uint8_t(s[size_t(i)]) : 0);
}

}  // namespace

bool levelpack_name_ok(const std::string& name) {
    // A name must be non-empty, at most LEVELPACK_NAME_MAX printable characters, and have no
    // leading or trailing space.
    return !name.empty() && name.size() <= size_t(LEVELPACK_NAME_MAX) && printable(name) && name.front() != ' ' &&
           name.back() != ' ';
}

bool levelpack_author_ok(const std::string& author) {
    // An author may be empty, unlike a name.
    return author.size() <= size_t(LEVELPACK_AUTHOR_MAX) && printable(author);
}

namespace {

int parse(const uint8_t* data, size_t size, LevelPack* out, std::string* error) {
    // Every refusal sets *error and yields -1 in one comma expression.
    if (size > LEVELPACK_MAX_BYTES) return *error = "larger than a level pack may be", -1;
    const uint8_t* header = nullptr;
    // These slots are indexed by level number 1..LEVELPACK_MAX_LEVELS, so index 0 stays unused.
    // They point into data, which must stay alive until the levels are copied below.
    std::vector<const uint8_t*> levels(LEVELPACK_MAX_LEVELS + 1, nullptr), cuts(LEVELPACK_MAX_LEVELS + 1, nullptr);
    std::vector<uint32_t> level_size(LEVELPACK_MAX_LEVELS + 1, 0), cuts_size(LEVELPACK_MAX_LEVELS + 1, 0);
    ko_chunkreader reader(data, 0, uint32_t(size));
    FourCC tag;
    const char* name;
    uint32_t chunk_size;
    const uint8_t* payload;
    while (reader.next(&tag, &name, &chunk_size, &payload)) {
        if (tag == fourcc(LEVELPACK_TAG)) {
            if (header) return *error = "two pack headers", -1;
            if (std::strcmp(name, LEVELPACK_CHUNK) != 0 || chunk_size != uint32_t(LEVELPACK_HEADER_BYTES))
                return *error = "a damaged pack header", -1;
            header = payload;
        } else if (tag == fourcc("OOID") || tag == fourcc(LEVEL_SOLUTION_TAG)) {
            const bool is_level = tag == fourcc("OOID");
            const int n = numbered(name, is_level ? LEVEL_NAME_PREFIX : CUTS_NAME_PREFIX);
            if (n == 0) return *error = std::string("an unexpected chunk \"") + name + "\"", -1;
            std::vector<const uint8_t*>& slots = is_level ? levels : cuts;
            // A second chunk for the same number of the same type is refused rather than
            // overwriting the first.
            if (slots[size_t(n)]) return *error = std::string("two chunks named \"") + name + "\"", -1;
            slots[size_t(n)] = payload;
            (is_level ? level_size : cuts_size)[size_t(n)] = chunk_size;
        }
        // Chunks of other types are skipped, as the game pack's reader skips them.
    }
    // The reader stops at the first chunk it cannot read. If it stops short of the end, the
    // remaining bytes are damaged or trailing.
    if (reader.pos != size) return *error = "damaged chunks at byte " + std::to_string(reader.pos), -1;
    if (!header) return *error = "no pack header: not a level pack", -1;
    if (get_u32(header) != uint32_t(LEVELPACK_FORMAT))
        return *error = "format " + std::to_string(get_u32(header)) + ", not " + std::to_string(LEVELPACK_FORMAT), -1;
    const uint32_t count = get_u32(header + 4);
    // The count also decides which numbered chunks must exist: 1..count, each with a level and its
    // cuts.
    if (count < 1 || count > uint32_t(LEVELPACK_MAX_LEVELS))
        return *error = "a level count of " + std::to_string(count) + ", not 1 to 50", -1;
    if (!text_field(header + 8, &out->name) || !levelpack_name_ok(out->name)) return *error = "a bad pack name", -1;
    if (!text_field(header + 8 + LEVELPACK_TEXT_BYTES, &out->author) || !levelpack_author_ok(out->author))
        return *error = "a bad author", -1;
    for (int n = 1; n <= LEVELPACK_MAX_LEVELS; ++n) {
        const bool wanted = n <= int(count);
        // Every number up to the maximum is checked, so a stray level or cut chunk beyond the
        // count refuses the whole pack.
        if (!wanted && (levels[size_t(n)] || cuts[size_t(n)]))
            return *error = "a level " + std::to_string(n) + " beyond its count", -1;
        if (!wanted) continue;
        if (!levels[size_t(n)] || !cuts[size_t(n)])
            return *error = "level " + std::to_string(n) + " or its recorded cuts missing", -1;
        Level level;
        std::string why;
        if (level_decode(levels[size_t(n)], level_size[size_t(n)], &level, &why) != 0)
            return *error = "level " + std::to_string(n) + ": " + why, -1;
        LevelPackLevel l;
        if (level_solution_decode(cuts[size_t(n)], cuts_size[size_t(n)], &l.solution, &why) != 0)
            return *error = "level " + std::to_string(n) + ": " + why, -1;
        // A recorded cut must name a rope index below the decoded level's rope count.
        for (const LevelCut& c : l.solution)
            if (c.rope >= int(level.ropes.size()))
                return *error = "level " + std::to_string(n) + ": a recorded cut of a rope it lacks", -1;
        // The compiled bytes are kept as they were stored; the decoded Level is used only for
        // checking and for its theme.
        l.level.assign(levels[size_t(n)], levels[size_t(n)] + level_size[size_t(n)]);
        // A level with no theme takes a song by its position, cycling: levels 1 to
        // LEVEL_THEME_COUNT get songs 1 upward, and the next level starts again at 1.
        l.song = level.theme == LEVEL_NO_THEME ? (n - 1) % LEVEL_THEME_COUNT + 1 : level_theme_song(level.theme);
        out->levels.push_back(std::move(l));
    }
    uint64_t key = FNV_OFFSET;
    // The key is FNV-1a over every byte of the pack as given, so two packs share a key only if
    // their bytes hash alike.
    for (size_t i = 0; i < size; ++i) key = (key ^ data[i]) * FNV_PRIME;
    out->key = key;
    return 0;
}

}  // namespace

int levelpack_parse(const uint8_t* data, size_t size, LevelPack* out, std::string* error) {
    *out = LevelPack{};
    if (parse(data, size, out, error) == 0) return 0;
    *out = LevelPack{};  // nothing of a refused pack is kept
    return -1;
}

int levelpack_file_bytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->clear();
    // Opened without waiting and looked at through the open file, so nothing put in its place
    // after a look (a pipe, a device) can hold the game up.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // Anything that is not a regular file, such as a directory, pipe or device, is refused before
    // any read.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        return *error = "not a readable file", -1;
    }
    // This check uses the size from fstat before reading. The read loop below enforces the limit
    // again as bytes arrive.
    if (uint64_t(st.st_size) > LEVELPACK_MAX_BYTES) {
        close(fd);
        return *error = "larger than a level pack may be", -1;
    }
    uint8_t buf[4096];
    ssize_t n;
    // Read to the end whatever fstat said, but never far past the cap: the file may grow meanwhile.
    while ((n = read(fd, buf, sizeof buf)) > 0 && bytes->size() <= LEVELPACK_MAX_BYTES)
        bytes->insert(bytes->end(), buf, buf + n);
    close(fd);
    // A failed read is reported only when it is the call that ended the loop.
    if (n < 0) return *error = "a read error", -1;
    return 0;
}

int levelpack_read(const std::string& path, LevelPack* out, std::string* error) {
    *out = LevelPack{};
    std::vector<uint8_t> bytes;
    if (levelpack_file_bytes(path, &bytes, error) != 0) return -1;
    if (levelpack_parse(bytes.data(), bytes.size(), out, error) != 0) return -1;
    // The path is recorded only on success, since a refused pack was reset to empty.
    out->path = path;
    return 0;
}

std::vector<uint8_t> levelpack_build(const std::string& name, const std::string& author,
                                     const std::vector<Level>& levels) {
    // The header fields go in the order parse reads them: format at 0, count at 4, name at 8, and
    // author one text field later.
    std::vector<uint8_t> header;
    put_u32(&header, uint32_t(LEVELPACK_FORMAT));
    put_u32(&header, uint32_t(levels.size()));
    put_text(&header, name);
    put_text(&header, author);
    ko_packwriter pack;
    pack.add(fourcc(LEVELPACK_TAG), LEVELPACK_CHUNK, header.data(), uint32_t(header.size()));
    // Level i of the list is written as number i + 1, with its compiled level and its recorded
    // cuts under matching names.
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::vector<uint8_t> level = level_compile(levels[i]);
        const std::vector<uint8_t> cuts = level_solution_payload(levels[i]);
        pack.add(fourcc("OOID"), (LEVEL_NAME_PREFIX + n).c_str(), level.data(), uint32_t(level.size()));
        pack.add(fourcc(LEVEL_SOLUTION_TAG), (CUTS_NAME_PREFIX + n).c_str(), cuts.data(), uint32_t(cuts.size()));
    }
    return pack.bytes;
}

std::vector<std::string> levelpack_files(const std::string& dir) {
    std::vector<std::string> files;
    std::string folder = dir;
    // A trailing slash is added so that folder + name forms a path.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    DIR* d = opendir(folder.c_str());
    if (!d) return files;
    const size_t suffix = std::strlen(LEVELPACK_SUFFIX);
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // Hidden names and names no longer than the suffix are skipped, so a file named just the
        // suffix is not listed.
        if (n.size() <= suffix || n[0] == '.' || n.compare(n.size() - suffix, suffix, LEVELPACK_SUFFIX) != 0) continue;
        struct stat st;
        // stat follows links, so a link to a regular pack file is listed, but a link to a
        // directory is not.
        if (stat((folder + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(folder + n);
    }
    closedir(d);
    // Sorting gives a load order that does not depend on the order readdir returns names.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<LevelPack> levelpack_load_all(const std::vector<std::string>& dirs) {
    std::vector<LevelPack> packs;
    std::vector<std::string> seen;  // real paths: a folder looked at twice lists its packs once
    for (const std::string& dir : dirs) {
        for (const std::string& file : levelpack_files(dir)) {
            // The real path makes one file reached through two folders or links count once; if it
            // cannot be resolved, the listed path stands in.
            char* real = realpath(file.c_str(), nullptr);
            const std::string id = real ? real : file;
            std::free(real);
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            seen.push_back(id);
            // Only packs that loaded count toward LEVELPACK_MAX_PACKS. Once the cap is reached,
            // every later file is refused with a message and is not read.
            if (packs.size() >= size_t(LEVELPACK_MAX_PACKS)) {
                std::fprintf(stderr, "tazzle: level pack %s refused: more than %d level packs\n", file.c_str(),
                             LEVELPACK_MAX_PACKS);
                continue;
            }
            LevelPack pack;
            std::string error;
            if (levelpack_read(file, &pack, &error) != 0) {
                std::fprintf(stderr, "tazzle: level pack %s refused: %s\n", file.c_str(), error.c_str());
                continue;
            }
            packs.push_back(std::move(pack));
        }
    }
    return packs;
}
