// Level packs: any bytes are refused with a reason, or give a pack whose name,
// author, level count and every level's cuts are in bounds; a pack read once
// reads the same again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "levelpack/levelpack.h"

namespace {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "levelpack: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LevelPack pack;
    std::string error;
    if (levelpack_parse(data, size, &pack, &error) != 0) {
        if (error.empty() || !pack.levels.empty()) fail("a refusal without a reason, or with levels", error);
        return 0;
    }
    if (pack.levels.empty() || pack.levels.size() > size_t(LEVELPACK_MAX_LEVELS)) fail("a level count", pack.name);
    if (!levelpack_name_ok(pack.name) || !levelpack_author_ok(pack.author)) fail("a name or author", pack.name);
    for (const LevelPackLevel& l : pack.levels) {
        if (l.song < 1 || l.song > LEVEL_THEME_COUNT) fail("a song", std::to_string(l.song));
        Level level;
        if (level_decode(l.level.data(), uint32_t(l.level.size()), &level, &error) != 0) fail("a level", error);
        for (const LevelCut& c : l.solution)
            if (c.rope < 0 || c.rope >= int(level.ropes.size())) fail("a cut of no rope", std::to_string(c.rope));
    }
    LevelPack again;
    if (levelpack_parse(data, size, &again, &error) != 0 || again.key != pack.key) fail("a second read differs", error);
    return 0;
}
