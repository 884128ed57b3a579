// The resource pack: chunk framing, the pack index, and the pack system that
// finds resources by type and name and builds their objects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

typedef uint32_t FourCC;  // four ASCII bytes in file order, read as a little-endian word

// The FourCC of a four-character string literal, e.g. fourcc("IMAG").
constexpr FourCC fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

struct PackResource;
class ko_packparser;
class ko_packsystem;

typedef int (*ko_typefn)(PackResource* res);  // a type's load or unload callback; result ignored

struct ko_packtype {
    FourCC tag;         // resource type
    ko_typefn load;     // builds res->object from the payload; may be null
    ko_typefn unload;   // frees res->object; may be null
};

struct PackResource {
    ko_packparser* pack;   // the pack whose file holds the payload
    FourCC tag;            // the chunk's type tag
    ko_packtype* type;     // entry in the owner's type table
    char* name;            // owned NUL-terminated copy of the chunk name
    uint32_t size;         // payload length in bytes
    uint32_t offset;       // absolute file offset of the payload
    uint8_t* payload;      // owned payload bytes, or null when not in memory
    void* object;          // what the type's load callback built, or null
};

// Walks a chunk sequence held in memory; refuses (next returns 0 for) a chunk that would run
// past the end, and one whose name holds no NUL.
class ko_chunkreader {
public:
    ko_chunkreader(const uint8_t* data, uint32_t pos, uint32_t end);
    // 1 and the next chunk's fields (pointing into the sequence), or 0 at the end.
    int next(FourCC* tag, const char** name, uint32_t* size, const uint8_t** payload);

    const uint8_t* data;  // start of the sequence
    uint32_t pos;         // bytes from the start
    uint32_t end;         // length of the sequence
};

// One open pack file and its name-sorted index.
class ko_packparser {
public:
    ko_packparser(ko_packsystem* owner, const char* path);  // opens and indexes; see status
    ~ko_packparser();                                       // releases every record, closes the file

    ko_packsystem* owner;     // whose type table indexed this pack
    FILE* file;               // kept open while the pack lives
    PackResource* records;    // count records sorted by name
    int count;                // records in use
    int capacity;             // records allocated, grown by 64
    int status;               // 0 indexed, -1 the file could not be opened
    uint8_t header[64];       // the first bytes of the "PFHD" payloads
    char* path;               // owned copy of the path, for messages
    int64_t length;           // file length in bytes, -1 when not opened
    int64_t walked;           // where the chunk walk ended: length, or less when a chunk is cut off or malformed
};

constexpr int PACK_MAX_TYPES = 256;  // registered types at most
constexpr int PACK_MAX_PACKS = 256;  // open packs at most

// The single owner of every resource.
class ko_packsystem {
public:
    ko_packsystem();   // registers "PFHD" and "RAWD"
    ~ko_packsystem();  // releases every pack in opening order

    // Adds a type and re-sorts the table; -1 when 256 are registered already.
    int registertype(FourCC tag, ko_typefn load, ko_typefn unload);
    // Indexes a pack file; 0 on success, -1 when it cannot be opened or 256 are open.
    int openpack(const char* path);
    // Builds the object of every record whose type has a load callback.
    void loadall();
    // The same for every record but those tagged skip, whose objects are built on demand (getobj).
    void loadall_except(FourCC skip);
    // The first record of that name in pack order whose tag matches (0 matches any), or null.
    PackResource* getres(FourCC tag, const char* name);
    // The payload bytes, read on first use; ends the process if the pack cannot be read.
    uint8_t* getdata(PackResource* res);
    // The object the type's load callback builds, built on demand; null when none.
    void* getobj(PackResource* res);
    // Frees the payload and the object.
    void unloadres(PackResource* res);

    ko_packparser* packs[PACK_MAX_PACKS];  // open packs, in opening order
    int pack_count;                        // packs opened successfully
    ko_packtype types[PACK_MAX_TYPES];     // registered types, sorted by tag
    int type_count;                        // types registered
};

// The game's one pack system, created by the engine start-up; null before and after.
extern ko_packsystem* packsys;

// Installs the functions getdata calls around every file read (the audio lock); null for none.
void ko_pack_set_guard(void (*enter)(), void (*leave)());

// Builds chunk sequences: tag, size, name, paddings and payload, as the pack reader expects.
class ko_packwriter {
public:
    // Appends one chunk; names longer than 254 characters are cut.
    void add(FourCC tag, const char* name, const void* payload, uint32_t size);
    // Appends one chunk whose payload is another writer's sequence.
    void add(FourCC tag, const char* name, const ko_packwriter& inner);
    // Writes the sequence to a file; 0 on success, -1 on failure.
    int save(const char* path) const;

    std::vector<uint8_t> bytes;  // the sequence so far
};
