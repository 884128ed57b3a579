// Settings and player files, checked byte by byte in a folder of their own.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "save/save.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void put(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

Bytes words(std::initializer_list<int32_t> ws) {
    Bytes b(ws.size() * 4);
    size_t at = 0;
    for (int32_t w : ws) put(b, (at++) * 4, w);
    return b;
}

// A fresh player file: version 514, level 1, all else zero.
Bytes fresh_player_bytes() {
    Bytes b(PLAYER_FILE_BYTES, 0);
    put(b, 0, SAVE_VERSION);
    put(b, 36, 1);
    return b;
}

// A full player file with a name, a level and a pattern in the reserved bytes.
Bytes player_bytes(int32_t version, const char* name, int32_t level) {
    Bytes b(PLAYER_FILE_BYTES, 0);
    put(b, 0, version);
    std::memcpy(&b[4], name, std::strlen(name));
    put(b, 36, level);
    for (int i = 0; i < PLAYER_RESERVED_BYTES; ++i) b[40 + i] = uint8_t(i * 7 + 3);
    return b;
}

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tazzle_save_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        headless_set_dir(dir);
        settings = Settings{};
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const std::string& file) const { return dir + "/" + file; }
    void write(const std::string& file, const Bytes& b) const {
        FILE* f = std::fopen(path(file).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    // The file's bytes; empty when it is missing.
    Bytes read(const std::string& file) const {
        Bytes b;
        FILE* f = std::fopen(path(file).c_str(), "rb");
        if (!f) return b;
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
        std::fclose(f);
        return b;
    }
    // The folder's file names, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool exists(const std::string& file) const {
        struct stat st;
        return stat(path(file).c_str(), &st) == 0;
    }
    std::string dir;
};

TEST_F(SaveTest, FirstRunGivesDefaultsAndFourFreshPlayerFiles) {
    settings_load();
    EXPECT_EQ(settings.version, SAVE_VERSION);
    EXPECT_EQ(settings.music_off, 0);
    EXPECT_EQ(settings.sfx_off, 0);
    EXPECT_FALSE(exists("config.dat"));  // only settings_save writes it
    for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
        PlayerRecord r;
        std::memset(&r, 0xCC, sizeof r);
        player_load(&r, slot);
        EXPECT_EQ(r.version, SAVE_VERSION);
        EXPECT_EQ(r.name[0], 0);
        EXPECT_EQ(r.level, 1);
        EXPECT_EQ(read("save.00" + std::to_string(slot)), fresh_player_bytes());
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"save.000", "save.001", "save.002", "save.003"}));
}

TEST_F(SaveTest, SettingsFileTable) {
    struct Case {
        const char* what;
        Bytes file;  // empty: no file
        Settings expected;
    };
    Bytes six = words({SAVE_VERSION, 1});
    six.resize(6);
    const Case cases[] = {
        {"music off", {0x02, 0x02, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {514, 1, 0}},
        {"effects off", words({SAVE_VERSION, 0, 1}), {514, 0, 1}},
        {"other version", words({515, 1, 1}), {514, 0, 0}},
        {"version 0", words({0, 1, 1}), {514, 0, 0}},
        {"two bytes", {0x02, 0x02}, {514, 0, 0}},
        {"three bytes", {0x02, 0x02, 0}, {514, 0, 0}},
        {"short file reads zero", six, {514, 1, 0}},
        {"longer file", words({SAVE_VERSION, 1, 1, 9}), {514, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("config.dat", c.file);
        settings = Settings{7, 7, 7};
        settings_load();
        EXPECT_EQ(settings.version, c.expected.version);
        EXPECT_EQ(settings.music_off, c.expected.music_off);
        EXPECT_EQ(settings.sfx_off, c.expected.sfx_off);
        EXPECT_EQ(read("config.dat"), c.file);  // loading never rewrites the file
    }
}

TEST_F(SaveTest, SettingsSaveWritesTwelveBytes) {
    write("config.dat", words({515, 0, 0, 0, 0}));
    settings = Settings{SAVE_VERSION, 1, 0};
    settings_save();
    EXPECT_EQ(read("config.dat"), (Bytes{0x02, 0x02, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    settings.sfx_off = 1;
    settings_save();
    EXPECT_EQ(read("config.dat"), (Bytes{0x02, 0x02, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(names(), std::vector<std::string>{"config.dat"});
}

TEST_F(SaveTest, PlayerFileTable) {
    Bytes ann = player_bytes(SAVE_VERSION, "Ann", 7);
    Bytes short_bob(40, 0);
    put(short_bob, 0, SAVE_VERSION);
    std::memcpy(&short_bob[4], "Bob", 3);
    put(short_bob, 36, 12);
    Bytes no_nul = player_bytes(SAVE_VERSION, "", 51);
    std::memset(&no_nul[4], 'x', PLAYER_NAME_BYTES);
    struct Case {
        const char* what;
        Bytes file;
        const char* name;
        int32_t level;
        bool reserved_kept;  // the reserved pattern read back, else all zero
        bool damaged;        // kept as save.002.bad, and the player told
    };
    const Case cases[] = {
        {"whole file", ann, "Ann", 7, true, false},
        {"version 0", player_bytes(0, "Ann", 7), "", 1, false, true},
        {"version 515", player_bytes(515, "Ann", 7), "", 1, false, true},
        {"three bytes", {0x02, 0x02, 0}, "", 1, false, true},
        {"empty file", {}, "", 1, false, true},
        {"short file reads zero", short_bob, "Bob", 12, false, false},
        {"name without NUL", no_nul, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 51, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("save.002", c.file);
        std::remove(path("save.002.bad").c_str());
        PlayerRecord r;
        std::memset(&r, 0xCC, sizeof r);
        player_load(&r, 2);
        // Loading never rewrites a file that is there: a damaged one waits for the player's new player.
        EXPECT_EQ(read("save.002"), c.file);
        EXPECT_EQ(exists("save.002.bad"), c.damaged);
        if (c.damaged) {
            EXPECT_EQ(read("save.002.bad"), c.file);
        }
        EXPECT_EQ(save_notice(), c.damaged ? "save.002 damaged: kept as save.002.bad" : "");
        EXPECT_EQ(r.version, SAVE_VERSION);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.level, c.level);
        for (int i = 0; i < PLAYER_RESERVED_BYTES; ++i)
            ASSERT_EQ(r.reserved[i], c.reserved_kept ? uint8_t(i * 7 + 3) : 0) << i;
        if (c.damaged) {
            // The player's new player replaces it; the copy stays.
            std::strcpy(r.name, "Eve");
            EXPECT_EQ(player_save(&r, 2), SAVE_WRITTEN);
            EXPECT_EQ(read("save.002").size(), size_t(PLAYER_FILE_BYTES));
            EXPECT_EQ(read("save.002.bad"), c.file);
            EXPECT_EQ(save_notice(), "");
        }
    }
    // Not a file at all: nothing to copy, nothing written, and no wait on a FIFO.
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "fifo");
        ASSERT_EQ(folder ? mkdir(path("save.003").c_str(), 0755) : mkfifo(path("save.003").c_str(), 0644), 0);
        PlayerRecord r;
        player_load(&r, 3);
        EXPECT_EQ(r.name[0], 0);
        EXPECT_EQ(r.level, 1);
        EXPECT_FALSE(exists("save.003.bad"));
        EXPECT_EQ(save_notice(), "save.003 damaged: slot shown empty");
        std::strcpy(r.name, "Eve");
        // A new player takes the place of a FIFO; a folder cannot be replaced.
        EXPECT_EQ(player_save(&r, 3), folder ? SAVE_SKIPPED : SAVE_WRITTEN);
        std::remove(path("save.003").c_str());
    }
}

TEST_F(SaveTest, PlayerSaveWritesTheRecordAsLoaded) {
    Bytes ann = player_bytes(SAVE_VERSION, "Ann", 7);
    write("save.001", ann);
    PlayerRecord r;
    player_load(&r, 1);
    // Deleting a player changes only the first byte of the name.
    r.name[0] = 0;
    player_save(&r, 1);
    Bytes deleted = ann;
    deleted[4] = 0;
    EXPECT_EQ(read("save.001"), deleted);
    // A new name and level 51 after the last level.
    std::strcpy(r.name, "Zoe");
    r.level = 51;
    player_save(&r, 1);
    Bytes renamed = ann;
    std::memcpy(&renamed[4], "Zoe", 3);
    put(renamed, 36, 51);
    EXPECT_EQ(read("save.001"), renamed);

    // Bytes after the name's NUL belong to the file too: a delete leaves them as they were.
    Bytes leftovers = ann;
    std::memset(&leftovers[8], 'q', PLAYER_NAME_BYTES - 4);
    write("save.002", leftovers);
    player_load(&r, 2);
    EXPECT_STREQ(r.name, "Ann");
    r.name[0] = 0;
    player_save(&r, 2);
    deleted = leftovers;
    deleted[4] = 0;
    EXPECT_EQ(read("save.002"), deleted);

    write("save.003", ann);
    player_reset(3);
    EXPECT_EQ(read("save.003"), fresh_player_bytes());
    EXPECT_EQ(names(), (std::vector<std::string>{"save.001", "save.002", "save.003"}));
}

TEST_F(SaveTest, SlotsOutsideZeroToThreeTouchNoFile) {
    PlayerRecord r;
    std::memset(&r, 0xCC, sizeof r);
    for (int slot : {-1, 4, 10}) {
        player_load(&r, slot);
        EXPECT_EQ(r.level, 1);
        EXPECT_EQ(r.name[0], 0);
        player_save(&r, slot);
        player_reset(slot);
    }
    std::string cmd = "test -z \"$(ls -A '" + dir + "')\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(SaveTest, FailedSaveLeavesTheOldFile) {
    Bytes ann = player_bytes(SAVE_VERSION, "Ann", 7);
    PlayerRecord r;
    std::memset(&r, 0, sizeof r);
    r.version = SAVE_VERSION;
    r.level = 30;
    settings = Settings{SAVE_VERSION, 0, 0};

    // The disk fills in the middle of the write (the file size limit stands in for it).
    write("save.001", ann);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 100;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveResult saved = player_save(&r, 1);
    player_reset(1);
    settings_save();
    // A player file that is missing and cannot be created still loads, as a fresh player.
    PlayerRecord fresh;
    std::memset(&fresh, 0xCC, sizeof fresh);
    player_load(&fresh, 2);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(saved, SAVE_SKIPPED);
    EXPECT_EQ(read("save.001"), ann);
    EXPECT_EQ(read("config.dat"), words({SAVE_VERSION, 0, 0}));  // 12 bytes fit under the limit
    EXPECT_EQ(fresh.version, SAVE_VERSION);
    EXPECT_EQ(fresh.level, 1);
    EXPECT_EQ(fresh.name[0], 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"config.dat", "save.001"}));  // no temporary file left

    // No folder to write in.
    headless_set_dir(dir + "/config.dat/");
    EXPECT_EQ(player_save(&r, 1), SAVE_SKIPPED);
    player_load(&fresh, 1);
    EXPECT_EQ(fresh.level, 1);
}

}  // namespace

namespace {

// Another copy of the game writes a slot between this copy's load and its save.
TEST_F(SaveTest, ASaveReadsTheSlotAgainAndNeverGoesBackOrTakesAnotherPlayersSlot) {
    struct Case {
        const char* what;
        Bytes before;        // the slot when this copy loaded it
        Bytes meanwhile;     // what the other copy left there
        const char* name;    // what this copy then saves
        int32_t level;
        SaveResult result;
        Bytes after;         // the slot afterwards
        int32_t record_level;  // this copy's record afterwards
    };
    const Bytes ace1 = player_bytes(SAVE_VERSION, "ace", 1), ace2 = player_bytes(SAVE_VERSION, "ace", 2);
    const Bytes ace4 = player_bytes(SAVE_VERSION, "ace", 4), zed = player_bytes(SAVE_VERSION, "zed", 3);
    const Bytes bob1 = player_bytes(SAVE_VERSION, "bob", 1), empty = player_bytes(SAVE_VERSION, "", 4);
    Bytes deleted = ace4;
    deleted[4] = 0;
    const Case cases[] = {
        {"the same player got further", ace1, ace4, "ace", 2, SAVE_MERGED, ace4, 4},
        {"the same player is behind", ace1, ace1, "ace", 2, SAVE_WRITTEN, ace2, 2},
        {"a new player made meanwhile", empty, ace4, "bob", 1, SAVE_REFUSED, ace4, 4},
        {"another player in the slot", ace1, zed, "ace", 2, SAVE_REFUSED, zed, 3},
        {"a delete of the player seen", ace4, ace4, "", 4, SAVE_WRITTEN, deleted, 4},
        {"the player was deleted meanwhile", ace1, empty, "ace", 2, SAVE_WRITTEN, ace2, 2},
        {"a new player in an empty slot", empty, empty, "bob", 1, SAVE_WRITTEN, bob1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("save.001", c.before);
        PlayerRecord r;
        player_load(&r, 1);
        write("save.001", c.meanwhile);
        // A delete clears the first byte only, as the player select does.
        if (c.name[0] != 0) {
            std::memset(r.name, 0, sizeof r.name);
            std::strcpy(r.name, c.name);
        }
        r.name[0] = c.name[0];
        r.level = c.level;
        EXPECT_EQ(player_save(&r, 1), c.result);
        EXPECT_EQ(read("save.001"), c.after);
        EXPECT_EQ(r.level, c.record_level);
        EXPECT_EQ(save_notice(), c.result == SAVE_REFUSED ? "Slot 2 taken by another copy" : "");
    }
}

// A child process that holds the save folder's lock until told to end.
struct LockHolder {
    pid_t pid = -1;
    int stop = -1;  // closing it ends the child
    void start() {
        int ready[2], hold[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(hold), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            const char got = char('0' + save_lock());
            if (::write(ready[1], &got, 1) != 1) _exit(1);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        stop = hold[1];
        char got = 0;
        ASSERT_EQ(::read(ready[0], &got, 1), 1);
        close(ready[0]);
        ASSERT_EQ(got, '1');
    }
    void end() {
        close(stop);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

TEST_F(SaveTest, ASecondCopySavesNothingUntilTheFirstEnds) {
    write("save.000", player_bytes(SAVE_VERSION, "ace", 4));
    LockHolder first;
    first.start();
    EXPECT_EQ(save_lock(), 0);
    EXPECT_EQ(save_notice(), "Already running: not saving");
    PlayerRecord r;
    player_load(&r, 0);
    player_load(&r, 1);  // a missing file is not created either
    r.level = 9;
    settings = Settings{SAVE_VERSION, 1, 1};
    EXPECT_EQ(player_save(&r, 1), SAVE_SKIPPED);
    settings_save();
    EXPECT_EQ(names(), (std::vector<std::string>{"save.000", "tazzle.lock"}));
    first.end();
    // The first copy has ended: the next save takes the lock and writes.
    EXPECT_EQ(player_save(&r, 1), SAVE_WRITTEN);
    EXPECT_EQ(save_notice(), "");
    EXPECT_EQ(save_lock(), 1);
    EXPECT_EQ(read("save.001").size(), size_t(PLAYER_FILE_BYTES));
}

// Two processes saving one slot over and over, a third reading it: every read finds a whole file.
TEST_F(SaveTest, TwoWritersOfOneSlotNeverShowAShortFile) {
    constexpr int SAVES = 400;
    write("save.000", player_bytes(SAVE_VERSION, "ace", 1));
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            PlayerRecord r;
            player_load(&r, 0);
            for (int i = 0; i < SAVES; ++i) {
                r.level = 1 + i;
                player_save(&r, 0);
            }
            _exit(0);
        }
    }
    int reads = 0, short_reads = 0, running = 2;
    while (running > 0) {
        const size_t n = read("save.000").size();
        ++reads;
        if (n != size_t(PLAYER_FILE_BYTES)) ++short_reads;
        for (pid_t& p : writers)
            if (p > 0 && waitpid(p, nullptr, WNOHANG) == p) {
                p = -1;
                --running;
            }
    }
    EXPECT_GT(reads, 100);
    EXPECT_EQ(short_reads, 0);
    EXPECT_EQ(read("save.000"), player_bytes(SAVE_VERSION, "ace", SAVES));
    EXPECT_EQ(names(), std::vector<std::string>{"save.000"});
}

}  // namespace
