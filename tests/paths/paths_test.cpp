// Where the pack is looked for and where the player's files go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "paths/paths.h"

namespace {

// Makes a uniquely named folder under /tmp for one test. When the object goes out of scope it
// deletes that folder and everything put in it. path is empty if the folder could not be made.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tazzle_paths_XXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl itself, so tmpl then holds the real folder name that
        // path copies.
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    void touch(const std::string& name) const {
        // Creates an empty file, or empties one already there; a file that cannot be opened is
        // passed over without a failure.
        if (FILE* f = std::fopen((path + "/" + name).c_str(), "wb")) std::fclose(f);
    }
    std::string path;
};

TEST(PackSearch, LooksInTheChosenFolderThenBesideTheProgramThenTheInstalledFolder) {
    // The installed place is the program's folder, then installed_data_rel(), then the pack name,
    // so here it lies under /games/bin/.
    const std::string installed = std::string("/games/bin/") + installed_data_rel() + "/tazzle2.pak";
    struct Case {
        const char* env;
        const char* exe_dir;
        std::vector<std::string> expected;
    };
    // The cases show the rules: an unset or empty env adds no place, a folder given with or
    // without a trailing slash gets exactly one, and an empty exe_dir stands for "./".
    const Case cases[] = {
        {nullptr, "/games/bin/", {"/games/bin/tazzle2.pak", installed}},
        {"", "/games/bin", {"/games/bin/tazzle2.pak", installed}},  // empty counts as unset
        {"/data", "/games/bin/", {"/data/tazzle2.pak", "/games/bin/tazzle2.pak", installed}},
        {"/data/", "/games/bin/", {"/data/tazzle2.pak", "/games/bin/tazzle2.pak", installed}},
        {"rel", "", {"rel/tazzle2.pak", "./tazzle2.pak", "./" + std::string(installed_data_rel()) + "/tazzle2.pak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        EXPECT_EQ(pack_candidates(c.env, c.exe_dir), c.expected);
    }
}

TEST(PackSearch, TakesTheFirstFileThatExistsAndNamesEveryPlaceWhenNoneDoes) {
    TempDir a, b;
    b.touch("tazzle2.pak");
    ::mkdir((a.path + "/tazzle2.pak.d").c_str(), 0700);
    // The middle place exists but is a folder, so while a holds no file the only acceptable answer
    // is b's real file.
    const std::vector<std::string> places = {a.path + "/tazzle2.pak", a.path + "/tazzle2.pak.d",
                                             b.path + "/tazzle2.pak"};
    EXPECT_EQ(first_existing_file(places), b.path + "/tazzle2.pak") << "a folder is no pack";
    a.touch("tazzle2.pak");
    // Once a also holds the file, the earlier place in list order wins over b's.
    EXPECT_EQ(first_existing_file(places), a.path + "/tazzle2.pak");

    const std::vector<std::string> missing = {"/nowhere/a/tazzle2.pak", "/nowhere/b/tazzle2.pak"};
    EXPECT_EQ(first_existing_file(missing), "");
    // With nothing found the result is the empty string, and the message joins every place tried
    // with ", " in list order.
    EXPECT_EQ(pack_not_found_message(missing),
              "tazzle: no tazzle2.pak; looked in /nowhere/a/tazzle2.pak, /nowhere/b/tazzle2.pak");
}

TEST(SaveFolder, FilesBesideTheProgramWinThenXdgDataHomeThenHome) {
    struct Case {
        const char* what;
        bool beside;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The exe_dir passed has no trailing slash, yet each chosen folder ends in one. A relative
    // XDG_DATA_HOME falls through to HOME, and without HOME the answer is empty.
    const Case cases[] = {
        {"files beside the program", true, "/xdg", "/home/p", "/opt/tazzle/"},
        {"none beside: XDG_DATA_HOME", false, "/xdg", "/home/p", "/xdg/tazzle/"},
        {"XDG_DATA_HOME with a slash", false, "/xdg/", "/home/p", "/xdg/tazzle/"},
        {"XDG_DATA_HOME unset", false, nullptr, "/home/p", "/home/p/.local/share/tazzle/"},
        {"XDG_DATA_HOME empty", false, "", "/home/p", "/home/p/.local/share/tazzle/"},
        {"XDG_DATA_HOME relative is ignored", false, "data", "/home/p/", "/home/p/.local/share/tazzle/"},
        {"no HOME either", false, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(save_dir_choice("/opt/tazzle", c.beside, c.xdg, c.home), c.expected);
    }
}

TEST(SaveFolder, AnyOfTheFiveFilesCountsAsFilesBeside) {
    for (const char* name : {"config.dat", "save.000", "save.003"}) {
        SCOPED_TRACE(name);
        // A fresh folder for each name, so a file touched in an earlier round cannot make the next
        // check pass.
        TempDir d;
        EXPECT_FALSE(player_files_in(d.path));
        d.touch(name);
        EXPECT_TRUE(player_files_in(d.path));
    }
    TempDir d;
    d.touch("save.004");
    d.touch("config.dat.tmp");
    EXPECT_FALSE(player_files_in(d.path)) << "only the game's own five names count";
}

}  // namespace
