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
    LevelPack pack;
    std::string error;
    if (levelpack_read(path, &pack, &error) != 0) {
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
    // Written under a unique temporary name and renamed, so a pack in use is never half-written.
    const std::vector<uint8_t> bytes = [&] {
        std::vector<uint8_t> b;
        std::FILE* f = std::fopen(path, "rb");
        uint8_t buf[4096];
        size_t n;
        while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
        if (f) std::fclose(f);
        return b;
    }();
    LevelPack again;
    if (levelpack_parse(bytes.data(), bytes.size(), &again, &error) != 0 || again.key != pack.key) {
        std::fprintf(stderr, "tazzle: level pack %s changed while it was read\n", path);
        return 1;
    }
    std::string temp = dir + ".install.XXXXXX";
    const int fd = mkstemp(&temp[0]);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    if (fd >= 0 && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) ok = false;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), (dir + name).c_str()) != 0) ok = false;
    if (!ok) {
        if (fd >= 0) unlink(temp.c_str());
        std::fprintf(stderr, "tazzle: cannot put %s into %s\n", path, dir.c_str());
        return 1;
    }
    std::printf("tazzle: level pack \"%s\" (%zu levels) put into %s%s\n", pack.name.c_str(), pack.levels.size(),
                dir.c_str(), name.c_str());
    return 0;
}
