// The desktop window's settings file: lines "scale N", "fullscreen 0|1", "position X Y";
// and the making of the desktop's folders, private to the user as XDG asks.
#include "platform/desktop/desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_SCALE = 64;            // a larger number in the file is not ours
constexpr int MAX_COORDINATE = 100000;   // nor is a position further out

}  // namespace

bool make_folders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return access(path.c_str(), W_OK) == 0;
}

std::string window_state_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/tazzle/window.cfg";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config/tazzle/window.cfg";
    return std::string();
}

int window_state_load(const std::string& path, WindowState* state) {
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
        int a = 0, b = 0;
        char extra = 0;
        if (std::sscanf(line, "scale %d %c", &a, &extra) == 1 && a >= 1 && a <= MAX_SCALE) {
            state->scale = a;
        } else if (std::sscanf(line, "fullscreen %d %c", &a, &extra) == 1 && (a == 0 || a == 1)) {
            state->fullscreen = a;
        } else if (std::sscanf(line, "position %d %d %c", &a, &b, &extra) == 2 && std::abs(a) <= MAX_COORDINATE &&
                   std::abs(b) <= MAX_COORDINATE) {
            state->has_position = 1;
            state->x = a;
            state->y = b;
        }
    }
    std::fclose(f);
    return 0;
}

int window_state_save(const std::string& path, const WindowState& state) {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || !make_folders(path.substr(0, slash))) return -1;
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return -1;
    bool ok = std::fprintf(f, "scale %d\nfullscreen %d\n", state.scale, state.fullscreen) > 0;
    if (state.has_position) ok = std::fprintf(f, "position %d %d\n", state.x, state.y) > 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return -1;
    }
    return 0;
}
