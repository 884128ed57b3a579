// Where the game's files live on a desktop.
#include "paths/paths.h"

#include <sys/stat.h>

#include <cstdio>

#ifndef TAZZLE_INSTALLED_DATA_REL
// The installed data folder, taken relative to the executable's folder; a build may define the
// macro itself to point elsewhere.
#define TAZZLE_INSTALLED_DATA_REL "../share/tazzle"
#endif

namespace {

// Adds a '/' only when the text is not empty and does not already end in one, so "/opt/t" becomes
// "/opt/t/" and "" stays "".
std::string with_slash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// stat follows links, so a link to a regular file counts, while a folder or a missing name does
// not.
bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const char* installed_data_rel() { return TAZZLE_INSTALLED_DATA_REL; }

std::vector<std::string> pack_candidates(const char* data_dir_env, const std::string& exe_dir) {
    std::vector<std::string> paths;
    if (data_dir_env && data_dir_env[0]) paths.push_back(with_slash(data_dir_env) + PACK_FILE_NAME);
    // An unknown executable folder falls back to the current directory.
    const std::string exe = with_slash(exe_dir.empty() ? "./" : exe_dir);
    paths.push_back(exe + PACK_FILE_NAME);
    // For example, exe_dir "/usr/bin" gives "/usr/bin/../share/tazzle/tazzle2.pak".
    paths.push_back(exe + with_slash(installed_data_rel()) + PACK_FILE_NAME);
    return paths;
}

std::string first_existing_file(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (is_file(p)) return p;
    return "";
}

std::string pack_not_found_message(const std::vector<std::string>& paths) {
    std::string line = "tazzle: no ";
    line += PACK_FILE_NAME;
    line += "; looked in";
    // Two paths give "tazzle: no tazzle2.pak; looked in A, B"; an empty list leaves the line
    // ending at "looked in".
    for (size_t i = 0; i < paths.size(); ++i) line += (i ? ", " : " ") + paths[i];
    return line;
}

std::string save_dir_choice(const std::string& exe_dir, bool files_beside, const char* xdg_data_home,
                            const char* home) {
    // An empty exe_dir stays empty here, so the result is then "".
    if (files_beside) return with_slash(exe_dir);
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (xdg_data_home && xdg_data_home[0] == '/') return with_slash(xdg_data_home) + "tazzle/";
    if (home && home[0]) return with_slash(home) + ".local/share/tazzle/";
    return "";
}

bool player_files_in(const std::string& dir) {
    const std::string d = with_slash(dir);
    if (is_file(d + "config.dat")) return true;
    for (int slot = 0; slot < 4; ++slot) {
        char name[16];
        // The four slots give save.000 through save.003.
        std::snprintf(name, sizeof name, "save.00%d", slot);
        if (is_file(d + name)) return true;
    }
    return false;
}
