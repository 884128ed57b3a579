// The desktop window's settings file: lines "scale N", "fullscreen 0|1", "position X Y";
// and the making of the desktop's folders, private to the user as XDG asks.
#include "platform/desktop/desktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_SCALE = 64;            // a larger number in the file is not ours
constexpr int MAX_COORDINATE = 100000;   // nor is a position further out
constexpr int MAX_BORDER = 1000;         // nor a window frame wider than this
constexpr int MAX_FILE_BYTES = 4096;     // a settings file is a few short lines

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
    if (path.empty()) return -1;
    // Opened without waiting, so a FIFO in its place cannot hang the start; only a regular file of
    // settings size is read, so a link to a device cannot feed it forever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE_BYTES) {
        close(fd);
        return -1;
    }
    char text[MAX_FILE_BYTES + 1];
    size_t size = 0;
    for (;;) {
        const ssize_t n = read(fd, text + size, sizeof text - 1 - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += size_t(n);
        if (size == sizeof text - 1) break;
    }
    close(fd);
    text[size] = 0;
    for (char* line = text; line && *line;) {
        char* end = std::strchr(line, '\n');
        if (end) *end = 0;
        int a = 0, b = 0, c = 0, d = 0;
        char extra = 0;
        if (std::sscanf(line, "scale %d %c", &a, &extra) == 1 && a >= 1 && a <= MAX_SCALE) {
            state->scale = a;
        } else if (std::sscanf(line, "fullscreen %d %c", &a, &extra) == 1 && (a == 0 || a == 1)) {
            state->fullscreen = a;
        } else if (std::sscanf(line, "integer %d %c", &a, &extra) == 1 && (a == 0 || a == 1)) {
            state->integer = a;
        } else if (std::sscanf(line, "position %d %d %c", &a, &b, &extra) == 2 && std::abs(a) <= MAX_COORDINATE &&
                   std::abs(b) <= MAX_COORDINATE) {
            state->has_position = 1;
            state->x = a;
            state->y = b;
        } else if (std::sscanf(line, "borders %d %d %d %d %c", &a, &b, &c, &d, &extra) == 4 && a >= 0 &&
                   a <= MAX_BORDER && b >= 0 && b <= MAX_BORDER && c >= 0 && c <= MAX_BORDER && d >= 0 &&
                   d <= MAX_BORDER) {
            state->has_borders = 1;
            state->border_left = a;
            state->border_top = b;
            state->border_right = c;
            state->border_bottom = d;
        }
        line = end ? end + 1 : nullptr;
    }
    return 0;
}

int window_state_save(const std::string& path, const WindowState& state) {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || !make_folders(path.substr(0, slash))) return -1;
    // A temporary name of this process's own: two copies of the game never write into one file.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) return -1;
    FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        std::remove(tmp.c_str());
        return -1;
    }
    bool ok = std::fprintf(f, "scale %d\nfullscreen %d\ninteger %d\n", state.scale, state.fullscreen,
                           state.integer) > 0;
    if (state.has_position) ok = std::fprintf(f, "position %d %d\n", state.x, state.y) > 0 && ok;
    if (state.has_borders)
        ok = std::fprintf(f, "borders %d %d %d %d\n", state.border_left, state.border_top, state.border_right,
                          state.border_bottom) > 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return -1;
    }
    return 0;
}
