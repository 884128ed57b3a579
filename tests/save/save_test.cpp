// Settings and player files, checked byte by byte in a folder of their own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_FALSE(exists("save.000.tmp"));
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
    EXPECT_FALSE(exists("config.dat.tmp"));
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
        Bytes after;  // the file once loaded
        const char* name;
        int32_t level;
        bool reserved_kept;  // the reserved pattern read back, else all zero
    };
    const Case cases[] = {
        {"whole file", ann, ann, "Ann", 7, true},
        {"version 0", player_bytes(0, "Ann", 7), fresh_player_bytes(), "", 1, false},
        {"version 515", player_bytes(515, "Ann", 7), fresh_player_bytes(), "", 1, false},
        {"three bytes", {0x02, 0x02, 0}, fresh_player_bytes(), "", 1, false},
        {"empty file", {}, fresh_player_bytes(), "", 1, false},
        {"short file reads zero", short_bob, short_bob, "Bob", 12, false},
        {"name without NUL", no_nul, no_nul, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 51, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("save.002", c.file);
        PlayerRecord r;
        std::memset(&r, 0xCC, sizeof r);
        player_load(&r, 2);
        EXPECT_EQ(read("save.002"), c.after);
        EXPECT_EQ(r.version, SAVE_VERSION);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.level, c.level);
        for (int i = 0; i < PLAYER_RESERVED_BYTES; ++i)
            ASSERT_EQ(r.reserved[i], c.reserved_kept ? uint8_t(i * 7 + 3) : 0) << i;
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
    EXPECT_FALSE(exists("save.003.tmp"));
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
    Bytes config = words({SAVE_VERSION, 1, 1});
    PlayerRecord r;
    std::memset(&r, 0, sizeof r);
    r.version = SAVE_VERSION;
    r.level = 30;
    settings = Settings{SAVE_VERSION, 0, 0};

    // A directory where the temporary file goes: it cannot be created.
    write("save.000", ann);
    write("config.dat", config);
    ASSERT_EQ(mkdir(path("save.000.tmp").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("config.dat.tmp").c_str(), 0755), 0);
    player_save(&r, 0);
    player_reset(0);
    settings_save();
    EXPECT_EQ(read("save.000"), ann);
    EXPECT_EQ(read("config.dat"), config);
    ASSERT_EQ(rmdir(path("config.dat.tmp").c_str()), 0);

    // The disk fills in the middle of the write (the file size limit stands in for it).
    write("save.001", ann);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 100;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    player_save(&r, 1);
    settings_save();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read("save.001"), ann);
    EXPECT_FALSE(exists("save.001.tmp"));
    EXPECT_EQ(read("config.dat"), words({SAVE_VERSION, 0, 0}));  // 12 bytes fit under the limit

    // A player file that is missing and cannot be created still loads, as a fresh player.
    ASSERT_EQ(mkdir(path("save.002.tmp").c_str(), 0755), 0);
    PlayerRecord fresh;
    std::memset(&fresh, 0xCC, sizeof fresh);
    player_load(&fresh, 2);
    EXPECT_EQ(fresh.version, SAVE_VERSION);
    EXPECT_EQ(fresh.level, 1);
    EXPECT_EQ(fresh.name[0], 0);
    EXPECT_FALSE(exists("save.002"));
}

}  // namespace
