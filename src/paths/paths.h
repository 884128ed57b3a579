// Where the game's files live on a desktop: the places the pack is looked for,
// and the folder that holds the settings and player files. Pure functions of
// the folders and variables handed in; the caller looks at the disk.
#pragma once

#include <string>
#include <vector>

// The pack's file name.
constexpr const char PACK_FILE_NAME[] = "tazzle2.pak";

// Every place to look for the pack, in order: $TAZZLE_DATA_DIR (when set and not empty),
// beside the executable, then the installed data folder relative to the executable.
std::vector<std::string> pack_candidates(const char* data_dir_env, const std::string& exe_dir);
// The first of the paths that names a regular file, or "" when none does.
std::string first_existing_file(const std::vector<std::string>& paths);
// One line that names every place looked, for when none holds the pack.
std::string pack_not_found_message(const std::vector<std::string>& paths);
// The installed data folder relative to the executable's folder, such as "../share/tazzle".
const char* installed_data_rel();

// The player's folder, ending in '/': the executable's folder when files_beside (earlier
// builds and portable installs keep theirs), else $XDG_DATA_HOME/tazzle when that is an
// absolute path, else $HOME/.local/share/tazzle; "" when there is none of these.
std::string save_dir_choice(const std::string& exe_dir, bool files_beside, const char* xdg_data_home,
                            const char* home);
// True when any of the settings and player files exists in the folder.
bool player_files_in(const std::string& dir);
