// Files of the player's folder, and files given by the player.
//
// Two copies of the game may run on one folder (a double click, a window
// forgotten behind another). So a file is replaced through a temporary file
// whose name no other process uses, renamed over the old one: a reader sees
// the old bytes or the new ones, never a file cut short. And one copy at a
// time holds an advisory lock on "tazzle.lock"; a copy that finds it taken
// saves nothing until the other one ends, and tries again at every save.
//
// Reading never blocks: a FIFO or a device where a file should be is opened
// without waiting, and a pipe that stays silent is given up after a while.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "save/save.h"

namespace {

constexpr int PIPE_SILENCE_MS = 2000;  // a pipe that gives nothing for this long is given up
constexpr int READ_CHUNK = 65536;

enum LockState { LOCK_NOT_ASKED, LOCK_HELD, LOCK_OTHER_COPY, LOCK_UNSUPPORTED };
LockState lock_state = LOCK_NOT_ASKED;
int lock_fd = -1;

// Tries the lock without waiting: true when this run holds it now.
bool try_lock() {
    if (lock_fd < 0) {
        const std::string path = save_path("tazzle.lock");
        if (path.empty()) return false;
        lock_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_fd < 0) return false;
    }
    return flock(lock_fd, LOCK_EX | LOCK_NB) == 0;
}

int64_t mtime_ns(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Reads fd to its end, at most cap bytes (FILE_TOO_BIG past it); a pipe is waited for, but not forever.
FileRead read_all(int fd, size_t cap, bool is_pipe, std::string* out) {
    std::string text;
    char buf[READ_CHUNK];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (text.size() + size_t(n) > cap) return FILE_TOO_BIG;
            text.append(buf, size_t(n));
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (is_pipe && errno == EAGAIN) {
            struct pollfd p = {fd, POLLIN, 0};
            const int ready = poll(&p, 1, PIPE_SILENCE_MS);
            if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
        }
        return FILE_READ_ERROR;
    }
    *out = std::move(text);
    return FILE_READ_OK;
}

}  // namespace

std::string save_path(const char* file) {
    std::string dir = plat_save_dir();
    if (dir.empty()) return "";  // no folder for the player's files: nothing opens, nothing is saved
    if (dir.back() != '/') dir += '/';
    return dir + file;
}

int save_lock() {
    if (lock_state == LOCK_HELD) return 1;
    if (try_lock()) {
        lock_state = LOCK_HELD;
        return 1;
    }
    if (lock_fd >= 0 && errno == EWOULDBLOCK) {
        lock_state = LOCK_OTHER_COPY;
        std::fprintf(stderr, "tazzle: the game is already running on %s; this copy saves nothing until it ends\n",
                     plat_save_dir().c_str());
        return 0;
    }
    // A folder without locks (or none at all): saves go on, each re-reading its file first.
    lock_state = LOCK_UNSUPPORTED;
    return -1;
}

bool save_may_write() {
    if (lock_state != LOCK_OTHER_COPY) return true;
    if (!try_lock()) return false;
    lock_state = LOCK_HELD;
    std::fprintf(stderr, "tazzle: the other copy of the game has ended; saving again\n");
    return true;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp s = {false, 0, 0, 0};
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.regular = true;
    s.size = int64_t(st.st_size);
    s.mtime_ns = mtime_ns(st);
    s.inode = uint64_t(st.st_ino);
    return s;
}

FileRead file_read_regular(const std::string& path, size_t cap, bool regular_only, std::string* out) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FILE_MISSING : FILE_READ_ERROR;
    struct stat st;
    FileRead result = FILE_READ_ERROR;
    if (fstat(fd, &st) != 0) {
        result = FILE_READ_ERROR;
    } else if (S_ISREG(st.st_mode)) {
        result = uint64_t(st.st_size) > cap ? FILE_TOO_BIG : read_all(fd, cap, false, out);
    } else if (regular_only || S_ISDIR(st.st_mode)) {
        result = FILE_NOT_REGULAR;
    } else {
        result = read_all(fd, cap, true, out);
    }
    close(fd);
    return result;
}

int file_write_atomic(const std::string& path, const void* bytes, size_t n, bool replace) {
    if (path.empty()) return -1;
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) return -1;
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(022);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    const char* p = static_cast<const char*>(bytes);
    for (size_t done = 0; ok && done < n;) {
        const ssize_t w = write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += size_t(w);
    }
    ok = ok && fsync(fd) == 0;  // the bytes are on disk before they take the old file's name
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !replace && access(path.c_str(), F_OK) == 0) {
        unlink(tmp.c_str());  // it appeared meanwhile: the file there wins
        return 0;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = error;
        return -1;
    }
    return 0;
}
