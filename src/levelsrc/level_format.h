// Level sources: the readable text format of a level, its compiler to the
// "OOID" payload the game loads, and the way back from a payload to text;
// the recorded solution as the "CUTS" payload stored beside each level.
//
//   # comment                       (anywhere; to the end of the line)
//   theme forest                     space forest clouds dungeon cliff ice marble
//   idea Cut the rope                a line naming the level's idea (for the docs)
//   rig NAME KIND MODE X Y [angle DEG | angle Rrad]
//   node NAME BALL X Y [on RIG]      with `on`, X Y are local to the rig
//   rope NAME TYPE A B [rest LEN] [last LEN]
//   platform NAME KIND X Y [layer L] [drift VX VY FROM UNTIL]
//   image NAME KIND X Y [layer L] [drift VX VY FROM UNTIL]
//   cut ROPE STEP                    the recorded solution, one line a cut, in order
//   trap ROPE@STEP [ROPE@STEP ...]   a natural wrong plan that must lose, one line a plan
//
// Numbers are pixels (decimals allowed); every object has a name of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int LEVEL_MAX_OBJECTS = 256;  // objects of one kind a level may hold
constexpr int LEVEL_MAX_STEPS = 3600;   // the longest a recorded solution may take
constexpr int LEVEL_SCREEN_W = 240;
constexpr int LEVEL_SCREEN_H = 320;
constexpr int LEVEL_THEME_COUNT = 7;
constexpr int LEVEL_NO_THEME = -1;      // a decoded level whose images follow no theme
constexpr char LEVEL_SOLUTION_TAG[] = "CUTS";        // chunk type of a level's recorded solution
constexpr char LEVEL_SOLUTION_NAME[] = "cuts2_%d";   // its resource name, beside "level2_%d"
constexpr int LEVEL_SOLUTION_RECORD = 8;             // bytes a cut: rope slot, step (little-endian words)

struct LevelRig {
    std::string name;
    int32_t kind;    // rig kind number
    int32_t mode;    // 0 free, 1 pinned, 2 fixed
    int32_t x, y;    // 16.16 world position
    int32_t angle;   // 16.16 radians
};

struct LevelNode {
    std::string name;
    int32_t kind;  // node kind number
    int32_t x, y;  // 16.16; local to the rig when rig >= 0
    int32_t rig;   // rig index, or -1
};

struct LevelRope {
    std::string name;
    int32_t kind;         // rope kind number
    int32_t a, b;         // node indices
    int32_t rest;         // 16.16 rest length
    int32_t last;         // 16.16 starting last length
};

struct LevelImage {
    std::string name;
    int32_t kind;         // scene image kind number
    int32_t x, y;         // 16.16 centre
    int32_t vx, vy;       // 16.16 drift per step
    int32_t move_from;    // drift window
    int32_t move_until;
    int32_t layer;        // < 8 behind, > 8 in front
    bool theme;           // placed by the theme line
};

struct LevelCut {
    int32_t rope;  // rope index
    int32_t step;  // world steps run before the cut
};

// A wrong plan a player is likely to try, which the level must not let win.
struct LevelTrap {
    std::vector<LevelCut> cuts;  // in order
    int line;                    // source line, for messages
};

struct Level {
    int theme = LEVEL_NO_THEME;
    std::string idea;
    std::vector<LevelRig> rigs;
    std::vector<LevelNode> nodes;
    std::vector<LevelRope> ropes;
    std::vector<LevelImage> images;
    std::vector<LevelCut> cuts;
    std::vector<LevelTrap> traps;
};

// Reads a level source; 0, or -1 with *error as "path:line: what".
int level_parse(const std::string& text, const std::string& path, Level* out, std::string* error);
// Reads and parses a level source file; 0, or -1 with *error.
int level_parse_file(const std::string& path, Level* out, std::string* error);
// The "OOID" payload: "HEAD", "RIGS", "NODS", "STRS", "IMGS".
std::vector<uint8_t> level_compile(const Level& level);
// A payload back into a level with made-up names; 0, or -1 with *error.
int level_decode(const uint8_t* data, uint32_t size, Level* out, std::string* error);
// The level as source text that compiles to the same payload.
std::string level_format(const Level& level);
// The theme's name ("forest"), or "none".
const char* level_theme_name(int theme);
// The y of the theme's ground line in px.
double level_theme_ground(int theme);
// The world position of a node (through its rig) as 16.16.
void level_node_position(const Level& level, int node, int32_t* x, int32_t* y);
// A rope kind's name ("hemp"), or "" for a kind without one.
const char* level_rope_kind_name(int kind);
// The "CUTS" payload of the level's recorded solution, one record a cut in order (empty without cuts).
std::vector<uint8_t> level_solution_payload(const Level& level);
// Reads a "CUTS" payload: whole records, rope slots 0..255, steps 0..3600 in order; 0, or -1 with *error.
int level_solution_decode(const uint8_t* data, uint32_t size, std::vector<LevelCut>* out, std::string* error);
// One recorded cut as a source line: "cut NAME STEP".
std::string level_cut_line(const Level& level, int rope, int step);
// The song a level of this theme plays, 1..7, as the 50 levels pair themes and songs.
int level_theme_song(int theme);
