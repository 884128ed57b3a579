// The pack index and the pack system.
//
// Opening a pack walks the chunk headers only: one positioned read of at most
// one header per chunk, then a seek over the payload, so the cost of opening
// does not depend on how large the payloads are. The stream is unbuffered for
// that reason: a buffered stream would pull in a block of payload bytes behind
// every header. Payloads are read whole, on demand, by getdata.
//
// A pack is outside input. A chunk whose size, name length or name runs past
// the end of the file ends the index at that chunk; the records before it are
// kept. Record offsets are 32-bit, so a file over 4 GB is refused as a whole.
#include "pack/pack.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "base/ko_log.h"

ko_packsystem* packsys = nullptr;

namespace {

constexpr int RECORD_GROWTH = 64;          // records added each time the array is full
constexpr uint32_t CHUNK_HEAD = 9;         // tag, size and name length
constexpr uint32_t MAX_HEAD = CHUNK_HEAD + 255 + 3;  // the longest header with its padding
constexpr int64_t MAX_PACK_BYTES = int64_t(UINT32_MAX);  // offsets are recorded in 32 bits

void (*guard_enter)() = nullptr;
void (*guard_leave)() = nullptr;

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Padding after a name field of n bytes, so that the payload starts at a multiple of 4.
uint32_t name_padding(uint32_t n) { return (4 - ((n + 1) % 4)) % 4; }

// Padding after a payload of size bytes.
uint32_t payload_padding(uint32_t size) { return (4 - (size % 4)) % 4; }

// Names order by unsigned bytes; a prefix sorts first (strcmp compares as unsigned char).
int name_compare(const char* a, const char* b) { return std::strcmp(a, b); }

bool record_less(const PackResource& a, const PackResource& b) { return name_compare(a.name, b.name) < 0; }
bool type_less(const ko_packtype& a, const ko_packtype& b) { return a.tag < b.tag; }

// Quicksort whose pivot is the middle element of each range. It recurses into the
// smaller side only, so hostile input costs time but never the stack.
template <typename T, typename Less>
void quicksort(T* items, int lo, int hi, Less less) {
    while (lo < hi) {
        T pivot = items[lo + (hi - lo) / 2];
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (less(items[i], pivot)) ++i;
            while (less(pivot, items[j])) --j;
            if (i <= j) {
                T t = items[i];
                items[i] = items[j];
                items[j] = t;
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            quicksort(items, lo, j, less);
            lo = i;
        } else {
            quicksort(items, i, hi, less);
            hi = j;
        }
    }
}

// Binary search of a type table sorted by tag; null when the tag is not registered.
ko_packtype* find_type(ko_packtype* types, int count, FourCC tag) {
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (types[mid].tag == tag) return &types[mid];
        if (types[mid].tag <= tag)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

char* copy_string(const char* s, size_t n) {
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (!out) return nullptr;
    std::memcpy(out, s, n);
    out[n] = 0;
    return out;
}

bool seek_to(FILE* f, int64_t pos) { return fseeko(f, off_t(pos), SEEK_SET) == 0; }

// The length of a regular file, or -1 (a folder opens for reading too, but holds no pack).
int64_t file_length(FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

void release_record(PackResource* r) {
    std::free(r->payload);
    r->payload = nullptr;
    if (r->object && r->type && r->type->unload) r->type->unload(r);
    r->object = nullptr;
    std::free(r->name);
    r->name = nullptr;
}

// Builds the object of one record, fetching its payload for the call when it is not cached.
void build_object(ko_packsystem* sys, PackResource* r) {
    if (r->object || !r->type || !r->type->load) return;
    bool fetched = false;
    if (!r->payload) {
        sys->getdata(r);
        fetched = true;
    }
    r->type->load(r);
    if (fetched) {
        std::free(r->payload);
        r->payload = nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// ko_chunkreader

ko_chunkreader::ko_chunkreader(const uint8_t* data_, uint32_t pos_, uint32_t end_)
    : data(data_), pos(pos_), end(end_) {}

int ko_chunkreader::next(FourCC* tag, const char** name, uint32_t* size, const uint8_t** payload) {
    if (pos >= end) return 0;
    uint64_t left = uint64_t(end) - pos;
    if (left < CHUNK_HEAD) return 0;
    const uint8_t* p = data + pos;
    uint32_t n = p[8];
    // The name must hold its NUL inside the sequence: consumers read it as a C string.
    if (n == 0 || left < CHUNK_HEAD + n || std::memchr(p + CHUNK_HEAD, 0, n) == nullptr) return 0;
    uint32_t chunk_size = read_u32(p + 4);
    uint64_t start = uint64_t(CHUNK_HEAD) + n + name_padding(n);
    if (start + chunk_size > left) return 0;
    *tag = read_u32(p);
    *name = reinterpret_cast<const char*>(p + CHUNK_HEAD);
    *size = chunk_size;
    *payload = p + start;
    // The last chunk may lack its trailing padding.
    uint64_t advance = start + chunk_size + payload_padding(chunk_size);
    pos = advance >= left ? end : uint32_t(pos + advance);
    return 1;
}

// ---------------------------------------------------------------------------
// ko_packparser

ko_packparser::ko_packparser(ko_packsystem* owner_, const char* path_)
    : owner(owner_), file(nullptr), records(nullptr), count(0), capacity(0), status(0), header{},
      path(nullptr), length(-1), walked(0) {
    path = copy_string(path_ ? path_ : "", path_ ? std::strlen(path_) : 0);
    file = path_ ? std::fopen(path_, "rb") : nullptr;
    if (file) setvbuf(file, nullptr, _IONBF, 0);
    int64_t length = file ? file_length(file) : -1;
    if (!file || length < 0 || length > MAX_PACK_BYTES) {
        ko_log(LOG_ERROR, "ERROR[ko_packparser::ko_packparser()]:");
        if (file && length > MAX_PACK_BYTES)
            ko_log(LOG_ERROR, "  Pack %s is larger than 4 GB", path);
        else
            ko_log(LOG_ERROR, "  Couldn't Open %s", path);
        if (file) std::fclose(file);
        file = nullptr;
        status = -1;
        return;
    }
    ko_log(LOG_PROGRESS, "Parsing Pack:%s", path);
    std::memset(header, 0, sizeof header);

    uint8_t head[MAX_HEAD];
    int64_t pos = 0;
    while (length - pos >= 4) {
        if (!seek_to(file, pos)) break;
        size_t got = std::fread(head, 1, sizeof head, file);
        if (got < CHUNK_HEAD) break;  // size or name length cut off
        FourCC tag = read_u32(head);
        uint32_t size = read_u32(head + 4);
        uint32_t n = head[8];
        if (CHUNK_HEAD + n > got) break;  // name cut off
        int64_t offset = pos + CHUNK_HEAD + n + name_padding(n);
        if (offset + int64_t(size) > length) break;  // payload cut off

        ko_packtype* type = find_type(owner->types, owner->type_count, tag);
        if (type) {
            if (count == capacity) {
                void* grown = std::realloc(records, sizeof(PackResource) * size_t(capacity + RECORD_GROWTH));
                if (!grown) break;
                records = static_cast<PackResource*>(grown);
                capacity += RECORD_GROWTH;
            }
            // A name without a NUL in its n bytes is cut at n bytes.
            const char* raw = reinterpret_cast<const char*>(head + CHUNK_HEAD);
            const void* nul = std::memchr(raw, 0, n);
            size_t len = nul ? size_t(static_cast<const char*>(nul) - raw) : n;
            char* name = copy_string(raw, len);
            if (!name) break;
            records[count++] = PackResource{this, tag, type, name, size, uint32_t(offset), nullptr, nullptr};
        }
        if (tag == fourcc("PFHD")) {
            size_t want = size < sizeof header ? size : sizeof header;
            if (seek_to(file, offset)) {
                size_t read = std::fread(header, 1, want, file);
                (void)read;  // the payload lies inside the file, checked above
            }
        }
        pos = offset + size + payload_padding(size);
    }
    this->length = length;
    walked = pos < length ? pos : length;
    if (count > 1) quicksort(records, 0, count - 1, record_less);
}

ko_packparser::~ko_packparser() {
    for (int i = 0; i < count; ++i) release_record(&records[i]);
    if (file) std::fclose(file);
    std::free(records);
    std::free(path);
}

// ---------------------------------------------------------------------------
// ko_packsystem

void ko_pack_set_guard(void (*enter)(), void (*leave)()) {
    guard_enter = enter;
    guard_leave = leave;
}

ko_packsystem::ko_packsystem() : packs{}, pack_count(0), types{}, type_count(0) {
    registertype(fourcc("PFHD"), nullptr, nullptr);
    registertype(fourcc("RAWD"), nullptr, nullptr);
}

ko_packsystem::~ko_packsystem() {
    for (int i = 0; i < pack_count; ++i) {
        delete packs[i];
        packs[i] = nullptr;
    }
    pack_count = 0;
    if (packsys == this) packsys = nullptr;
}

int ko_packsystem::registertype(FourCC tag, ko_typefn load, ko_typefn unload) {
    if (type_count >= PACK_MAX_TYPES) {
        ko_log(LOG_ERROR, "ERROR[ko_packsystem::registertype()]: %c%c%c%c refused, %d types registered already",
               char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), PACK_MAX_TYPES);
        return -1;
    }
    types[type_count++] = ko_packtype{tag, load, unload};
    quicksort(types, 0, type_count - 1, type_less);
    // Records of packs already open point into the table the sort just moved.
    for (int p = 0; p < pack_count; ++p)
        for (int i = 0; i < packs[p]->count; ++i)
            packs[p]->records[i].type = find_type(types, type_count, packs[p]->records[i].tag);
    return 0;
}

int ko_packsystem::openpack(const char* path) {
    if (pack_count >= PACK_MAX_PACKS) {
        ko_log(LOG_ERROR, "ERROR[ko_packsystem::openpack()]: %s refused, %d packs open already",
               path ? path : "", PACK_MAX_PACKS);
        return -1;
    }
    ko_packparser* parser = new ko_packparser(this, path);
    if (parser->status == -1) {
        delete parser;
        return -1;
    }
    packs[pack_count++] = parser;
    return 0;
}

void ko_packsystem::loadall() {
    for (int p = 0; p < pack_count; ++p)
        for (int i = 0; i < packs[p]->count; ++i) build_object(this, &packs[p]->records[i]);
}

void ko_packsystem::loadall_except(FourCC skip) {
    for (int p = 0; p < pack_count; ++p)
        for (int i = 0; i < packs[p]->count; ++i)
            if (packs[p]->records[i].tag != skip) build_object(this, &packs[p]->records[i]);
}

PackResource* ko_packsystem::getres(FourCC tag, const char* name) {
    if (!name) return nullptr;
    for (int p = 0; p < pack_count; ++p) {
        ko_packparser* pack = packs[p];
        int lo = 0;
        int hi = pack->count - 1;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            int c = name_compare(pack->records[mid].name, name);
            if (c == 0) {
                if (tag == 0 || pack->records[mid].tag == tag) return &pack->records[mid];
                break;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
    }
    ko_log(LOG_WARNING, "WARNING:ko_packsystem::getres() %s[%c%c%c%c] Not Found.", name, char(tag),
           char(tag >> 8), char(tag >> 16), char(tag >> 24));
    return nullptr;
}

uint8_t* ko_packsystem::getdata(PackResource* res) {
    if (!res) return nullptr;
    if (res->payload) return res->payload;
    // One spare byte, so that an empty payload still has a buffer.
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size_t(res->size) + 1));
    bool ok = buf != nullptr;
    if (ok) {
        if (guard_enter) guard_enter();
        FILE* f = res->pack->file;
        ok = seek_to(f, res->offset) && std::fread(buf, 1, res->size, f) == res->size;
        if (guard_leave) guard_leave();
    }
    if (!ok) {
        // The game has no way on without its assets: end at once, saying what broke.
        std::fprintf(stderr, "tazzle: cannot read resource %s from pack %s\n", res->name, res->pack->path);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    res->payload = buf;
    return buf;
}

void* ko_packsystem::getobj(PackResource* res) {
    if (!res) return nullptr;
    build_object(this, res);
    return res->object;
}

void ko_packsystem::unloadres(PackResource* res) {
    if (!res) return;
    std::free(res->payload);
    res->payload = nullptr;
    if (res->object && res->type && res->type->unload) res->type->unload(res);
    res->object = nullptr;
}
