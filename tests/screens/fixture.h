// A small pack of our own for whole-game runs, and the helpers that run
// tazzle-headless on it and read back what it left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Level numbers in the fixture pack.
constexpr int FIXTURE_WIN_LEVEL = 1;   // a blue ball on a rope above a blue pot: cut the rope to win
constexpr int FIXTURE_LOSE_LEVEL = 2;  // a blue ball with nothing below: judged lost a second into play
constexpr int FIXTURE_LAST_LEVEL = 50; // the winning layout again, as the last level

// A level source: a blue ball swinging on a rope, its pot out of reach, so the level never ends by itself.
inline constexpr char SWING_SOURCE[] =
    "theme forest\n"
    "rig pot pot_blue fixed 210 290\n"
    "node hook anchor 60 60\n"
    "node ball blue 160 60\n"
    "rope r hemp hook ball\n";

// Where the winning level's rope can be tapped, and the scissors button.
constexpr int ROPE_TAP_X = 120;
constexpr int ROPE_TAP_Y = 100;

// A resource added to the fixture pack: four-character type, name, payload.
struct ExtraResource {
    std::string tag;
    std::string name;
    std::vector<uint8_t> payload;
};

// Writes "tazzle2.pak" into dir; 0 on success.
int write_fixture_pack(const std::string& dir);
// Writes "tazzle2.pak" with further resources into dir; 0 on success.
int write_fixture_pack(const std::string& dir, const std::vector<ExtraResource>& extra);

// Opens dir's tazzle2.pak in this process as the game does (pictures, scripts, levels and the
// extra chunk types given; sounds through the offline mixer) and builds the catalogue; 0 on success.
int open_pack_in_process(const std::string& dir, const std::vector<uint32_t>& extra_types = {});
// Closes what open_pack_in_process opened.
void close_pack_in_process();

// An empty folder for one run, under the build folder.
std::string fresh_run_dir(const std::string& name);

struct GameRun {
    int exit_code;       // the program's exit status, or -1 when it did not exit normally
    std::string output;  // what it wrote to stdout and stderr
};

// Runs tazzle-headless in dir (pack and player files there, shots too) with the script text.
GameRun run_game(const std::string& dir, const std::string& script, double until_seconds);

// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);
// Whether a file exists.
bool file_exists(const std::string& path);
// Writes bytes to a file; 0 on success.
int write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// A player file as the game writes it: version, name, level, reserved bytes.
std::vector<uint8_t> player_file(const char* name, int level, uint8_t reserved_fill);
// Reads a screenshot as 240 x 320 RGB triples; empty when it cannot be read.
std::vector<uint8_t> read_shot(const std::string& path);
// FNV-1a 64-bit hash of a screenshot's RGB triples, or 0 when it cannot be read.
uint64_t shot_hash(const std::string& path);
// The little-endian 32-bit word at offset.
int32_t word_at(const std::vector<uint8_t>& bytes, size_t offset);
