// The headless backend: no window, a virtual clock, input from a script,
// every present kept, audio pulled block by block in virtual time.
// How the clock moves is described in headless.h.
#include "platform/headless/headless.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ko_log.h"
#include "png/png.h"
#include "platform/platform.h"

namespace {

// 600000 divides evenly by 1000 and by 60, so at the default rate a frame is exactly 10000 steps.
constexpr int64_t COUNTER_RATE = 600000;             // counter steps per second
constexpr int64_t COUNTS_PER_MS = COUNTER_RATE / 1000;
// The counter reads 60,000,000 at start rather than 0; script times are measured from origin, not
// from this value.
constexpr int64_t CLOCK_START = 100 * COUNTER_RATE;  // counter value at process start
constexpr int DEFAULT_FRAME_RATE = 60;
constexpr int FRAME_PIXELS = PLAT_SCREEN_W * PLAT_SCREEN_H;
constexpr int64_t MAX_SCRIPT_MS = 1000000000;         // about 11 days; keeps the audio arithmetic far from overflow
constexpr int CLOSE_TRIES = 10;                      // closes sent after --until before giving up
constexpr int WAIT_FILE_MS = 60000;                  // real time a wait-file line waits at most
// A wait-file line polls every 10 ms, so it checks at most 6000 times before giving up.
constexpr int WAIT_FILE_POLL_US = 10000;
// These are the 64-bit FNV-1a offset basis and prime, used for the audio and frame hashes.
constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

enum EventKind {
    EV_DOWN, EV_UP, EV_MOVE, EV_TAP, EV_FOCUS_OUT, EV_FOCUS_IN, EV_CLOSE, EV_SHOT,
    EV_KEY, EV_KEYDOWN, EV_KEYUP, EV_TEXT, EV_PAUSE_REQUEST, EV_CALL, EV_WAIT_FILE,
};

struct ScriptEvent {
    int64_t at;        // counter value at which it falls due
    int kind;          // EventKind
    int x, y;          // stylus position; for keys the PLAT_KEY_ code and the PLAT_MOD_ bits
    std::string name;  // screenshot name, or the text still to type
    void (*call)(void*) = nullptr;  // the test's own action (EV_CALL)
    void* user = nullptr;
    // Set by defer from a running count, so events deferred for one time come out in the order
    // they were deferred.
    uint64_t order = 0;             // among deferred events of one time, the one deferred first goes first
};

// Heap order for the deferred events: the earliest on top, and of one time the one deferred first.
bool later(const ScriptEvent& a, const ScriptEvent& b) { return a.at != b.at ? a.at > b.at : a.order > b.order; }

// Key names of the script, as SDL names the keys; letters and digits stand for themselves.
const struct {
    const char* name;
    int code;
} key_names[] = {
    {"Backspace", PLAT_KEY_BACKSPACE}, {"Tab", PLAT_KEY_TAB},     {"Return", PLAT_KEY_RETURN},
    {"Enter", PLAT_KEY_RETURN},        {"Escape", PLAT_KEY_ESCAPE}, {"Esc", PLAT_KEY_ESCAPE},
    {"Space", PLAT_KEY_SPACE},         {"Left", PLAT_KEY_LEFT},   {"Up", PLAT_KEY_UP},
    {"Right", PLAT_KEY_RIGHT},         {"Down", PLAT_KEY_DOWN},   {"Delete", PLAT_KEY_DELETE},
    {"F11", PLAT_KEY_F11},
};

const struct {
    const char* prefix;
    int bit;
} modifier_names[] = {{"Shift+", PLAT_MOD_SHIFT}, {"Alt+", PLAT_MOD_ALT}, {"Ctrl+", PLAT_MOD_CTRL}};

// Compares the n characters of a starting at from with b, folding ASCII letters to upper case; it
// is false when b is not exactly n long or the range runs past the end of a.
bool same_letters(const std::string& a, size_t from, size_t n, const char* b) {
    if (std::strlen(b) != n || from + n > a.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[from + i], d = b[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (d >= 'a' && d <= 'z') d = char(d - 'a' + 'A');
        if (c != d) return false;
    }
    return true;
}

// Parses "[Shift+][Alt+][Ctrl+]NAME", in any case; false when it names no key.
bool parse_key(const std::string& word, int* code, int* mods) {
    size_t at = 0;
    *mods = 0;
    // Passes repeat until none of the prefixes matches, so modifiers may come in any order, as in
    // "ctrl+shift+a". A prefix is taken only when a character follows it, so "Shift+" on its own
    // is looked up as a key name and fails.
    for (bool more = true; more;) {
        more = false;
        for (const auto& m : modifier_names) {
            const size_t n = std::strlen(m.prefix);
            if (word.size() > at + n && same_letters(word, at, n, m.prefix)) {
                *mods |= m.bit;
                at += n;
                more = true;
            }
        }
    }
    const size_t n = word.size() - at;
    if (n == 1) {
        char c = word[at];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // A single letter or digit is its own code, upper-cased: "ctrl+q" gives code 'Q' with the
        // Ctrl bit.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            *code = c;
            return true;
        }
        return false;
    }
    for (const auto& k : key_names) {
        if (same_letters(word, at, n, k.name)) {
            *code = k.code;
            return true;
        }
    }
    return false;
}

// ---- clock, messages, script ----
int64_t now = CLOCK_START;     // the virtual counter
int64_t origin = CLOCK_START;  // script time 0
int64_t frame_step = COUNTER_RATE / DEFAULT_FRAME_RATE;
// Set by plat_counter and cleared by plat_peek_message at the end of a frame, so the clock moves
// once per frame, whichever of the two comes first.
bool advanced = false;         // the clock has moved in the current frame
std::deque<PlatMessage> messages;
std::vector<ScriptEvent> script;  // sorted by time
size_t script_next = 0;
// Taps, keys and text each schedule their follow-up here rather than in the script, which stays
// sorted and is read with a cursor.
std::vector<ScriptEvent> deferred;  // a heap (later): the lifts of taps, one frame after their touch
uint64_t deferred_count = 0;
// While it is -1 no close is sent; otherwise inject_due sends MSG_DESTROY from this time onward,
// once a virtual second.
int64_t until_at = -1;              // counter value of the first close, or -1
int64_t next_close_at = 0;
int closes_sent = 0;
std::string game_dir;
std::string shots_dir;
int errors = 0;

// ---- display ----
uint16_t draw_target[FRAME_PIXELS];
// The last frame presented; screenshots and the frame hash read this copy, not the one being
// drawn.
uint16_t shown[FRAME_PIXELS];
int presented = 0;
bool display_open = false;
bool suspended = false;

// ---- audio ----
// The callback runs on its own thread, but only while the game thread waits
// for it, so the blocks come in the same order and with the same contents
// on every run.
class AudioThread {
public:
    ~AudioThread() { stop(); }

    // Any earlier worker is joined first, so only one callback thread exists at a time.
    void start(plat_audio_fn fn, void* user) {
        stop();
        fn_ = fn;
        user_ = user;
        quit_ = false;
        pending_ = false;
        worker_ = std::thread([this] { run(); });
    }

    void stop() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    // Asks the callback for one block and waits until it is filled.
    void fill(int16_t* block) {
        std::unique_lock<std::mutex> lock(mutex_);
        block_ = block;
        pending_ = true;
        wake_.notify_all();
        // Only one block is ever in flight: the game thread blocks here until the worker clears
        // pending_, and the predicate guards against spurious wakeups.
        done_.wait(lock, [this] { return !pending_; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || quit_; });
            // quit_ wins when both are set. stop runs on the game thread, and fill holds that
            // thread until the block is done, so no block is pending when quit_ is set.
            if (quit_) return;
            int16_t* block = block_;
            // The lock is released while the callback runs and taken back before pending_ is
            // cleared, so the game thread cannot see the block before it is filled.
            lock.unlock();
            fn_(block, PLAT_AUDIO_BLOCK, user_);
            lock.lock();
            pending_ = false;
            done_.notify_all();
        }
    }

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    plat_audio_fn fn_ = nullptr;
    void* user_ = nullptr;
    int16_t* block_ = nullptr;
    bool pending_ = false;
    bool quit_ = false;
};

AudioThread audio_thread;
bool audio_open = false;
int64_t audio_origin = 0;   // counter value at plat_audio_open
// audio_blocks survives a reopen and is cleared only by headless_reset; stream_blocks restarts at
// each open and drives the timing.
int64_t audio_blocks = 0;   // blocks asked for since the reset
int64_t stream_blocks = 0;  // blocks asked for since plat_audio_open
uint64_t audio_hash = FNV_OFFSET;
bool capture = false;
std::vector<int16_t> captured;

uint64_t fnv_bytes(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= FNV_PRIME;
    }
    return h;
}

void write_le16(uint8_t* out, uint16_t v) {
    out[0] = uint8_t(v & 0xFF);
    out[1] = uint8_t(v >> 8);
}

void write_le32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t((v >> (8 * i)) & 0xFF);
}

// Asks for every block whose start has come: block k starts k * 2048 samples after the open.
void deliver_audio() {
    if (!audio_open) return;
    int16_t block[PLAT_AUDIO_BLOCK];
    // Cross-multiplied in integers, block k is due once the elapsed counts times the sample rate
    // reach k times the block length times the counter rate. Block 0 is due as soon as the clock
    // moves, and one large advance delivers every block it covers.
    while ((now - audio_origin) * PLAT_AUDIO_RATE >= stream_blocks * PLAT_AUDIO_BLOCK * COUNTER_RATE) {
        // Cleared first, so samples the callback leaves untouched are 0 rather than the previous
        // block's.
        std::memset(block, 0, sizeof block);
        audio_thread.fill(block);
        ++stream_blocks;
        ++audio_blocks;
        uint8_t bytes[PLAT_AUDIO_BLOCK * 2];
        // Hashed as little-endian bytes, so the hash does not depend on the host's byte order.
        for (int i = 0; i < PLAT_AUDIO_BLOCK; ++i) write_le16(bytes + 2 * i, uint16_t(block[i]));
        audio_hash = fnv_bytes(audio_hash, bytes, sizeof bytes);
        if (capture) captured.insert(captured.end(), block, block + PLAT_AUDIO_BLOCK);
    }
}

void advance_clock(int64_t counts) {
    now += counts;
    // Every move of the clock delivers the audio that has come due, so sound keeps pace with
    // virtual time.
    deliver_audio();
}

// With no shots folder set, names are taken relative to the current directory.
std::string shots_path(const std::string& file) { return shots_dir.empty() ? file : shots_dir + "/" + file; }

// Holds the run, in real time, until another process has made the file: the way a test orders two runs.
void wait_file(const std::string& name) {
    const std::string path = shots_path(name);
    // waited goes up by 10 ms a poll. After 60000 ms the wait counts as an error and the run goes
    // on without the file.
    for (int waited = 0; access(path.c_str(), F_OK) != 0; waited += WAIT_FILE_POLL_US / 1000) {
        if (waited >= WAIT_FILE_MS) {
            ++errors;
            std::fprintf(stderr, "tazzle-headless: %s did not appear within %d s\n", path.c_str(), WAIT_FILE_MS / 1000);
            return;
        }
        usleep(WAIT_FILE_POLL_US);
    }
}

void write_shot(const std::string& name) {
    std::string path = shots_path(name + ".png");
    // Writes shown, the last frame presented, so a shot taken before any present is all zeros.
    if (png_write_rgb565(shown, path.c_str()) != 0) {
        ++errors;
        ko_log(LOG_ERROR, "headless: cannot write %s", path.c_str());
        std::fprintf(stderr, "tazzle-headless: cannot write %s\n", path.c_str());
    }
}

// Keeps an event for later; a heap, since a script may touch thousands of times in one frame.
void defer(ScriptEvent e) {
    e.order = deferred_count++;
    deferred.push_back(std::move(e));
    std::push_heap(deferred.begin(), deferred.end(), later);
}

void fire(const ScriptEvent& e) {
    switch (e.kind) {
    case EV_DOWN: messages.push_back({MSG_LBUTTONDOWN, e.x, e.y}); break;
    case EV_UP: messages.push_back({MSG_LBUTTONUP, e.x, e.y}); break;
    case EV_MOVE: messages.push_back({MSG_MOUSEMOVE, e.x, e.y}); break;
    case EV_TAP:
        messages.push_back({MSG_LBUTTONDOWN, e.x, e.y});
        // The lift falls one frame after the touch, so the game sees the button held for one
        // frame.
        defer({now + frame_step, EV_UP, e.x, e.y, std::string()});
        break;
    case EV_FOCUS_OUT: messages.push_back({MSG_KILLFOCUS, 0, 0}); break;
    case EV_FOCUS_IN: messages.push_back({MSG_SETFOCUS, 0, 0}); break;
    case EV_CLOSE: messages.push_back({MSG_DESTROY, 0, 0}); break;
    case EV_SHOT: write_shot(e.name); break;
    case EV_KEY:
        messages.push_back({MSG_KEYDOWN, e.x, e.y});
        defer({now + frame_step, EV_KEYUP, e.x, e.y, std::string()});
        break;
    case EV_KEYDOWN: messages.push_back({MSG_KEYDOWN, e.x, e.y}); break;
    case EV_KEYUP: messages.push_back({MSG_KEYUP, e.x, e.y}); break;
    case EV_TEXT:
        // One character a frame, as a person types.
        messages.push_back({MSG_CHAR, static_cast<unsigned char>(e.name[0]), 0});
        // The rest of the string is put off by a frame, so "abc" types a, b and c on three frames
        // in a row. The parser never makes an empty text, so name[0] exists.
        if (e.name.size() > 1) defer({now + frame_step, EV_TEXT, 0, 0, e.name.substr(1)});
        break;
    case EV_PAUSE_REQUEST: messages.push_back({MSG_PAUSE_REQUEST, 0, 0}); break;
    case EV_CALL: e.call(e.user); break;
    case EV_WAIT_FILE: wait_file(e.name); break;
    }
}

// Queues every script event whose time has come, oldest first.
void inject_due() {
    for (;;) {
        // Merges the sorted script with the heap. On equal times the deferred event goes first,
        // and events a fired event defers land a frame later, so they are not due in this loop.
        const ScriptEvent* s = script_next < script.size() && script[script_next].at <= now ? &script[script_next] : nullptr;
        const bool d_due = !deferred.empty() && deferred.front().at <= now;
        if (d_due && (!s || deferred.front().at <= s->at)) {
            std::pop_heap(deferred.begin(), deferred.end(), later);
            ScriptEvent e = std::move(deferred.back());
            deferred.pop_back();
            fire(e);
        } else if (s) {
            ++script_next;
            fire(*s);
        } else {
            break;
        }
    }
    // Once --until is reached, a close is sent every virtual second; after ten closes without the
    // game ending, the process exits with status 3.
    if (until_at >= 0 && now >= next_close_at) {
        if (closes_sent == CLOSE_TRIES) {
            std::fprintf(stderr, "tazzle-headless: the game did not end after the window was closed\n");
            std::exit(3);
        }
        messages.push_back({MSG_DESTROY, 0, 0});
        ++closes_sent;
        next_close_at = now + COUNTER_RATE;
    }
}

bool parse_int(const std::string& s, int64_t limit, int64_t* out) {
    // Capping the length at 15 digits keeps v * 10 within int64. A sign or any other non-digit is
    // rejected.
    if (s.empty() || s.size() > 15) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > limit) return false;
    *out = v;
    return true;
}

bool valid_name(const std::string& s) {
    // Only letters, digits, '_', '-' and '.' are taken and no leading dot, so a name has no '/'
    // and cannot be ".." or hidden.
    if (s.empty() || s[0] == '.') return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Parses one line into *e; an empty string on success, else what is wrong.
std::string parse_line(const std::string& raw, bool* blank, ScriptEvent* e) {
    // "text" takes the rest of its line as it stands, '#' included; every other line may end in a comment.
    const size_t time_at = raw.find_first_not_of(" \t");
    const size_t cmd_at = raw.find_first_not_of(" \t", raw.find_first_of(" \t", time_at));
    // A line is text when its second word is exactly "text" with no '#' before it. For example,
    // "500 text a # b" types "a # b".
    const bool is_text = cmd_at != std::string::npos && raw.find('#') > cmd_at && raw.compare(cmd_at, 4, "text") == 0 &&
                         (raw.size() == cmd_at + 4 || raw[cmd_at + 4] == ' ' || raw[cmd_at + 4] == '\t' ||
                          raw[cmd_at + 4] == '\r');
    // A text line is cut just after "text", so the word split below sees only the time and the
    // command.
    std::string line = is_text ? raw.substr(0, cmd_at + 4) : raw.substr(0, raw.find('#'));
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    *blank = words.empty();
    if (words.empty()) return std::string();
    int64_t ms = 0;
    if (!parse_int(words[0], MAX_SCRIPT_MS, &ms)) return "bad time \"" + words[0] + "\" (milliseconds expected)";
    if (words.size() < 2) return "command missing after the time";
    const std::string& cmd = words[1];
    e->at = ms * COUNTS_PER_MS;
    e->x = e->y = 0;
    e->name.clear();
    if (is_text) {
        // Only the one character after "text" is skipped, so "0 text  hi" types " hi"; a trailing
        // '\r' from CRLF lines is dropped.
        std::string text = raw.size() > cmd_at + 5 ? raw.substr(cmd_at + 5) : std::string();
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty()) return "\"text\" takes a STRING";
        for (char c : text)
            if (c < 32 || c > 126) return "\"text\" takes printable ASCII characters";
        e->kind = EV_TEXT;
        e->name = text;
        return std::string();
    }
    static const struct {
        const char* word;
        int kind;
        int args;  // 2: X Y, 1: NAME, 3: a key NAME, 0: none
    } commands[] = {
        {"down", EV_DOWN, 2},           {"up", EV_UP, 2},         {"move", EV_MOVE, 2},
        {"tap", EV_TAP, 2},             {"focus-out", EV_FOCUS_OUT, 0}, {"focus-in", EV_FOCUS_IN, 0},
        {"close", EV_CLOSE, 0},         {"shot", EV_SHOT, 1},     {"pause-request", EV_PAUSE_REQUEST, 0},
        {"key", EV_KEY, 3},             {"keydown", EV_KEYDOWN, 3}, {"keyup", EV_KEYUP, 3},
        {"wait-file", EV_WAIT_FILE, 1},
    };
    for (const auto& c : commands) {
        if (cmd != c.word) continue;
        e->kind = c.kind;
        // A key command takes one word, the key name, after the command.
        if (words.size() != size_t(2 + (c.args == 3 ? 1 : c.args))) {
            return "\"" + cmd + "\" takes " +
                   (c.args == 2   ? std::string("X Y")
                    : c.args == 1 ? std::string("a NAME")
                    : c.args == 3 ? std::string("a key NAME")
                                  : std::string("nothing"));
        }
        if (c.args == 3) {
            if (!parse_key(words[2], &e->x, &e->y)) return "unknown key \"" + words[2] + "\"";
            return std::string();
        }
        if (c.args == 2) {
            int64_t x = 0, y = 0;
            if (!parse_int(words[2], PLAT_SCREEN_W - 1, &x)) return "bad X \"" + words[2] + "\" (0..239)";
            if (!parse_int(words[3], PLAT_SCREEN_H - 1, &y)) return "bad Y \"" + words[3] + "\" (0..319)";
            e->x = int(x);
            e->y = int(y);
        } else if (c.args == 1) {
            if (!valid_name(words[2])) return "bad file name \"" + words[2] + "\" (letters, digits, _ - .)";
            e->name = words[2];
        }
        return std::string();
    }
    return "unknown command \"" + cmd + "\"";
}

// readlink does not end the path with a NUL and fills the whole buffer when the path is longer, so
// the buffer doubles until the length comes out shorter. The folder keeps its trailing '/', and
// "./" is the fallback.
std::string self_dir() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "./";
        if (size_t(n) < buf.size()) {
            std::string path(buf.data(), size_t(n));
            size_t slash = path.rfind('/');
            return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

// ---------------------------------------------------------------- platform contract

int plat_window_create(const char*) { return 0; }
void plat_window_raise() {}

int plat_display_open() {
    display_open = true;
    return 0;
}

void plat_display_close() { display_open = false; }

// Drawing is refused while the display is closed or suspended.
uint16_t* plat_begin_draw() { return display_open && !suspended ? draw_target : nullptr; }

int plat_end_draw() {
    std::memcpy(shown, draw_target, sizeof shown);
    ++presented;
    return 0;
}

void plat_suspend() { suspended = true; }
void plat_resume() { suspended = false; }

int plat_peek_message(PlatMessage* out) {
    // A frame ends when the queue runs dry; the clock moves one frame_step here unless
    // plat_counter has already moved it in this frame.
    inject_due();
    if (messages.empty()) {
        // The queue is drained: the frame ends here.
        if (!advanced) advance_clock(frame_step);
        advanced = false;
        return 0;
    }
    *out = messages.front();
    messages.pop_front();
    return 1;
}

void plat_post_quit() { messages.push_back({MSG_QUIT, 0, 0}); }

int64_t plat_counter() {
    if (!advanced) {
        advanced = true;
        advance_clock(frame_step);
    }
    return now;
}

int64_t plat_frequency() { return COUNTER_RATE; }

// Sleeping does nothing, since time moves only with frames and waits.
void plat_sleep(int) {}

std::string plat_exe_dir() { return game_dir.empty() ? self_dir() : game_dir; }
// Player files go to the same folder as the game files.
std::string plat_save_dir() { return plat_exe_dir(); }

int plat_audio_open(plat_audio_fn fn, void* user) {
    if (!fn) return -1;
    audio_thread.start(fn, user);
    audio_open = true;
    // Block timing restarts from this open, so block 0 of a reopened stream is due at once.
    audio_origin = now;
    stream_blocks = 0;
    return 0;
}

void plat_audio_close() {
    audio_open = false;
    audio_thread.stop();
}

// ---------------------------------------------------------------- controls

void headless_reset() {
    plat_audio_close();
    messages.clear();
    script.clear();
    script_next = 0;
    deferred.clear();
    until_at = -1;
    closes_sent = 0;
    // The clock is not wound back; script times after a reset count from here. frame_step, the
    // folders and deferred_count survive a reset.
    origin = now;
    advanced = false;
    errors = 0;
    std::memset(draw_target, 0, sizeof draw_target);
    std::memset(shown, 0, sizeof shown);
    presented = 0;
    display_open = false;
    suspended = false;
    audio_blocks = 0;
    audio_hash = FNV_OFFSET;
    captured.clear();
    capture = false;
}

void headless_set_dir(const std::string& dir) {
    game_dir = dir;
    if (!game_dir.empty() && game_dir.back() != '/') game_dir += '/';
}

void headless_set_shots_dir(const std::string& dir) { shots_dir = dir; }

void headless_set_frame_rate(int hz) {
    // Clamped to 1 to 1000 frames a second; 60 gives 10000 counts a frame, and 7 truncates to
    // 85714.
    if (hz < 1) hz = 1;
    if (hz > 1000) hz = 1000;
    frame_step = COUNTER_RATE / hz;
}

int headless_parse_script(const char* text, std::string* error) {
    std::vector<ScriptEvent> events;
    const char* p = text ? text : "";
    for (int line_no = 1; *p; ++line_no) {
        // Line numbers start at 1, and a last line without '\n' is still parsed.
        const char* end = std::strchr(p, '\n');
        std::string line = end ? std::string(p, size_t(end - p)) : std::string(p);
        p = end ? end + 1 : p + line.size();
        bool blank = false;
        ScriptEvent e;
        std::string why = parse_line(line, &blank, &e);
        if (!why.empty()) {
            if (error) *error = "line " + std::to_string(line_no) + ": " + why;
            return -1;
        }
        if (!blank) {
            // Times become counter values against the current origin, so a script parsed before a
            // reset keeps its old origin.
            e.at += origin;
            events.push_back(e);
        }
    }
    // The stable sort keeps lines with equal times in file order.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    // Replaces the whole script, events from headless_call_at included.
    script = std::move(events);
    script_next = 0;
    return 0;
}

int headless_load_script(const char* path, std::string* error) {
    // A failure to open or read returns -2; a file with bad content returns -1.
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        if (error) *error = std::string("cannot read ") + path;
        return -2;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // A folder opens, then fails at the first read: it must not pass for an empty script.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        if (error) *error = std::string("cannot read ") + path;
        return -2;
    }
    // A NUL would end the C string handed to the parser early, hiding whatever follows it.
    if (text.find('\0') != std::string::npos) {
        if (error) *error = std::string(path) + ": not a text file";
        return -1;
    }
    std::string why;
    if (headless_parse_script(text.c_str(), &why) != 0) {
        if (error) *error = std::string(path) + ": " + why;
        return -1;
    }
    return 0;
}

void headless_call_at(int64_t ms, void (*fn)(void* user), void* user) {
    // ms is clamped to 0 through MAX_SCRIPT_MS. upper_bound puts the call after the events already
    // set for that time, and the search starts at script_next so it never lands among fired
    // events.
    ScriptEvent e{origin + std::min(std::max<int64_t>(ms, 0), MAX_SCRIPT_MS) * COUNTS_PER_MS, EV_CALL, 0, 0, {}, fn, user};
    auto at = std::upper_bound(script.begin() + long(script_next), script.end(), e,
                               [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    script.insert(at, e);
}

void headless_set_until(int64_t ms) {
    if (ms < 0) {
        until_at = -1;
        return;
    }
    until_at = origin + std::min(ms, MAX_SCRIPT_MS) * COUNTS_PER_MS;
    next_close_at = until_at;
    closes_sent = 0;
}

void headless_post_message(int message, int x, int y) { messages.push_back({message, x, y}); }

void headless_wait(int64_t ms) {
    // The clock and audio move, but no script events are injected until the next peek.
    if (ms > 0) advance_clock(std::min(ms, MAX_SCRIPT_MS) * COUNTS_PER_MS);
}

// Whole milliseconds since origin, rounded down.
int64_t headless_time_ms() { return (now - origin) / COUNTS_PER_MS; }
int headless_frames_presented() { return presented; }
const uint16_t* headless_frame() { return shown; }

uint64_t headless_frame_hash() {
    uint8_t bytes[FRAME_PIXELS * 2];
    // Hashed from a fresh offset each call, over the shown frame as little-endian bytes.
    for (int i = 0; i < FRAME_PIXELS; ++i) write_le16(bytes + 2 * i, shown[i]);
    return fnv_bytes(FNV_OFFSET, bytes, sizeof bytes);
}

void headless_capture_audio(int on) { capture = on != 0; }

int headless_write_wav(const char* path) {
    const uint32_t data_bytes = uint32_t(captured.size() * 2);
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: the 36 header bytes plus the
    // samples.
    write_le32(header + 4, 36 + data_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    write_le32(header + 16, 16);                       // format chunk size
    write_le16(header + 20, 1);                        // PCM
    write_le16(header + 22, 1);                        // mono
    write_le32(header + 24, PLAT_AUDIO_RATE);          // samples per second
    write_le32(header + 28, PLAT_AUDIO_RATE * 2);      // bytes per second
    write_le16(header + 32, 2);                        // block align
    write_le16(header + 34, 16);                       // bits per sample
    std::memcpy(header + 36, "data", 4);
    write_le32(header + 40, data_bytes);
    std::vector<uint8_t> body(data_bytes);
    for (size_t i = 0; i < captured.size(); ++i) write_le16(body.data() + 2 * i, uint16_t(captured[i]));
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    if (data_bytes) ok = ok && std::fwrite(body.data(), 1, body.size(), f) == body.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 0 : -1;
}

int64_t headless_audio_blocks() { return audio_blocks; }
uint64_t headless_audio_hash() { return audio_hash; }
int headless_errors() { return errors; }
