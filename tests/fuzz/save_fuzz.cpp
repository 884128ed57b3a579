// The settings and player files: the input is read as "config.dat" and as a
// player file; the player is then saved and must come back whole.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"
#include "save/save.h"

namespace {

std::string dir;

void write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

long file_size(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is such a folder: every save syncs its file to the disk.
    char tmpl[] = "/dev/shm/tazzle_fuzz_save_XXXXXX";
    char fallback[] = "/tmp/tazzle_fuzz_save_XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) made = mkdtemp(fallback);
    if (!made) std::abort();
    dir = std::string(made) + "/";
    headless_set_dir(dir);
    std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    write(dir + "config.dat", data, size);
    write(dir + "save.001", data, size);
    settings_load();
    settings_save();
    PlayerRecord record;
    player_load(&record, 1);
    player_save(&record, 1);
    PlayerRecord again;
    player_load(&again, 1);
    // A file the game has written is always whole, and reads back as it was written.
    if (file_size(dir + "config.dat") != SETTINGS_FILE_BYTES || file_size(dir + "save.001") != PLAYER_FILE_BYTES ||
        again.version != SAVE_VERSION || again.level != record.level ||
        std::string(again.name) != std::string(record.name))
        std::abort();
    return 0;
}
