// Honest exits at start-up: a pack that cannot be opened, is not a pack, is cut short or lacks
// what the game needs ends the game with one line saying which file and what is wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pack/pack.h"
#include "shell/shell.h"

namespace {

constexpr int CHUNK_HEAD = 9;  // tag, size and name length before a chunk's name

// Every image the screens cannot do without, in the order the game first shows them.
const char* const needed_images[] = {
    "Logo_Screen",     "Title_Background",   "Title_Layer1",       "Title_Layer2",   "Title_Layer3",
    "Font_Regular",    "Font_Small",         "Menu_Background",    "Plank1",         "Plank2",
    "Button_Blue_Off", "Button_Blue_On",     "Button_Red_On",      "Button_Green_On", "Button_Back",
    "Keyboard_Lowercase", "Keyboard_Uppercase", "Instructions",    "Button_Left",    "Button_Right",
    "Text_Ready",      "Text_Go",            "Text_Success",       "Text_Failure",   "Button_Scissors",
    "Button_Menu",     "Rope_Selection",     "Endgame",
};
// The first and the last level: the pack writes the levels last, so a pack cut short loses the last.
const char* const needed_levels[] = {"level2_1", "level2_50"};

int refuse(const char* path, const std::string& what) {
    std::fprintf(stderr, "tazzle: %s %s\n", path, what.c_str());
    return 1;
}

// The name in the head of the chunk at offset, or an empty string when the head is unreadable.
std::string chunk_name_at(const char* path, int64_t offset) {
    std::string name;
    FILE* f = std::fopen(path, "rb");
    unsigned char head[CHUNK_HEAD + 255];
    if (f && std::fseek(f, long(offset), SEEK_SET) == 0) {
        const size_t got = std::fread(head, 1, sizeof head, f);
        if (got >= size_t(CHUNK_HEAD) + head[8]) {
            for (int i = 0; i < head[8] && head[CHUNK_HEAD + i] >= 32 && head[CHUNK_HEAD + i] < 127; ++i)
                name += char(head[CHUNK_HEAD + i]);
        }
    }
    if (f) std::fclose(f);
    return name;
}

}  // namespace

int pack_refuse_unopened(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
    std::fclose(f);
    return refuse(path, "cannot be opened as a pack (larger than 4 GB)");
}

int pack_refuse_incomplete(const char* path) {
    const ko_packparser* pack = packsys->pack_count > 0 ? packsys->packs[packsys->pack_count - 1] : nullptr;
    if (!pack || pack->count == 0) return refuse(path, "is not a game pack: no resource in it can be read");
    if (pack->length - pack->walked >= 4) {
        const std::string name = chunk_name_at(path, pack->walked);
        const std::string where = " at byte " + std::to_string(pack->walked);
        return refuse(path, "is cut short or damaged" + where + ": " +
                                (name.empty() ? std::string("the rest cannot be read")
                                              : "the resource \"" + name + "\" and what follows cannot be read"));
    }
    for (const char* name : needed_images) {
        PackResource* res = packsys->getres(fourcc("IMAG"), name);
        if (!res) return refuse(path, std::string("lacks the image \"") + name + "\"");
        if (!packsys->getobj(res)) return refuse(path, std::string("is damaged: the image \"") + name + "\" cannot be decoded");
    }
    for (const char* name : needed_levels)
        if (!packsys->getres(fourcc("OOID"), name)) return refuse(path, std::string("lacks the level \"") + name + "\"");
    return 0;
}
