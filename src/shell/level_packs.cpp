// Level packs on the desktop: the folders they are looked for in, and putting
// a pack given on the command line into the player's own folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "levelpack/levelpack.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

std::string with_slash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string player_levels_dir() {
    const std::string dir = plat_save_dir();
    return dir.empty() ? "" : with_slash(dir) + LEVELPACK_FOLDER;
}

std::string base_name(const std::string& path) {
    const size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

}  // namespace

std::vector<std::string> level_pack_dirs(const std::string& pack_path) {
    std::vector<std::string> dirs;
    const std::string mine = player_levels_dir();
    if (!mine.empty()) dirs.push_back(mine);
    dirs.push_back(with_slash(plat_exe_dir()) + LEVELPACK_FOLDER);
    const size_t s = pack_path.rfind('/');
    dirs.push_back((s == std::string::npos ? std::string("./") : pack_path.substr(0, s + 1)) + LEVELPACK_FOLDER);
    return dirs;
}

int level_pack_install(const char* path) {
    // Checked and copied from one read, so what is copied is what was checked.
    std::vector<uint8_t> bytes;
    LevelPack pack;
    std::string error;
    if (levelpack_file_bytes(path, &bytes, &error) != 0 ||
        levelpack_parse(bytes.data(), bytes.size(), &pack, &error) != 0) {
        std::fprintf(stderr, "tazzle: level pack %s refused: %s\n", path, error.c_str());
        return 1;
    }
    std::string name = base_name(path);
    const size_t suffix = std::strlen(LEVELPACK_SUFFIX);
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, LEVELPACK_SUFFIX) != 0 || name[0] == '.')
        name = "pack" + std::string(LEVELPACK_SUFFIX);
    const std::string dir = player_levels_dir();
    if (dir.empty()) {
        std::fprintf(stderr, "tazzle: no folder for the player's files to put %s into\n", path);
        return 1;
    }
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "tazzle: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    // Never half-written, so a game that starts meanwhile reads the old pack or the new one.
    if (levelpack_replace_file(dir + name, bytes) != 0) {
        std::fprintf(stderr, "tazzle: cannot put %s into %s\n", path, dir.c_str());
        return 1;
    }
    std::printf("tazzle: level pack \"%s\" (%zu levels) put into %s%s\n", pack.name.c_str(), pack.levels.size(),
                dir.c_str(), name.c_str());
    return 0;
}
