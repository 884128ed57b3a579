// Running compiled levels without a window: a recorded or trial solution
// played step by step, with the points a player would tap on each rope, and
// the checks every level must pass, shared by the level tools and the browser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "levelsrc/level_format.h"
#include "world/world.h"

constexpr int NO_CUT_GRACE = 300;  // steps a level must run uncut before it may be lost
constexpr int PACE_FIRST = 60;     // a person's first cut comes this many steps after play begins at the earliest
constexpr int PACE_GAP = 30;       // steps between two cuts: a tap on the next rope, then one on the scissors
constexpr int SELECT_LEAD = 15;    // steps from the tap that selects a rope to the scissors tap that cuts it
constexpr int WINDOW_LIMIT = 30;   // the widest timing window the check measures, each way

// Where a player taps to select a rope, in whole screen pixels.
struct TapPoint {
    int x, y;
};

struct RunResult {
    int outcome;                    // level_outcome at the end
    int steps;                      // steps run (the win or loss step when outcome is not 0)
    std::vector<TapPoint> taps;     // per cut, the selection tap (when asked for)
    int missed_tap;                 // index of the first cut whose rope could not be tapped, or -1
    int judged;                     // step at which the attempt could no longer be won, or -1
    int judge_reason;               // JUDGE_NO_POT or JUDGE_SETTLED when judged
};

// A small portable random source (splitmix64), the same on every system.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in 0..n-1, without the modulo's bias.
    uint64_t below(uint64_t n) {
        const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        uint64_t x;
        do x = next(); while (x >= limit);
        return x % n;
    }
    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Steps each cut of level `number` (1..50) must hold early or late; 3 for a level without a number.
int level_window(int number);
// 0 when the cuts (ordered by step) keep a person's pace; else the 1-based index of the first too soon.
int level_pace_fault(const std::vector<LevelCut>& cuts);
// Silences the world and fills the kind tables from the open pack (or without pictures).
void level_tools_init();
constexpr double LAYOUT_ENTER_SPEED = 0.25;  // px a step a shelf that slides in from off screen moves at least

// Plays cuts (ordered by step) on a compiled level for at most max_steps; taps: find selection taps.
// An attempt judged lost ends as the play session ends it, unless judge_only_notes: then the run
// goes on as the world alone would run it, and only notes the step.
RunResult level_run(const std::vector<uint8_t>& bytes, const std::vector<LevelCut>& cuts, int max_steps,
                    bool taps, std::vector<std::vector<Vec2>>* trails = nullptr, int stop_at = -1,
                    bool judge_only_notes = false);
// A point that selects the rope in this slot now, away from the menu and scissors; false when none.
bool level_tap_point(int slot, TapPoint* out);
// The cuts as "ROPE@STEP ROPE@STEP", or "no cut".
std::string level_plan_text(const Level& level, const std::vector<LevelCut>& cuts);
// "won", "lost", "running" or "not loaded" for a level_run outcome.
const char* level_outcome_text(int outcome);
// The widest window, up to limit steps each way, in which every cut moved alone, and all cuts moved together,
// still win; miss describes the first move that does not.
int level_window_held(const Level& level, const std::vector<LevelCut>& cuts, const std::vector<uint8_t>& bytes,
                      int limit, std::string* miss);
// Every check of a compiled level named as given (a file path: the number of its levelNN.txt sets the window;
// window: steps each cut must hold, 0 for the level's own); 0 with
// an "NAME: ok: ..." report, or -1 with "NAME: FAIL: ...". Runs the world: a game must reload its level after.
int level_check(const Level& level, const std::vector<uint8_t>& bytes, const std::string& name, int window,
                std::string* report);
// The rules a reader of the picture and a copier of the replay rely on: the layout of step 0, and the recorded
// solution still winning with each gap between cuts stretched to a second; 0 (report untouched), or -1 with a
// "NAME: FAIL" line for each fault.
int level_check_readable(const Level& level, const std::vector<uint8_t>& bytes, const std::string& name,
                         std::string* report);
// Starts the compiled level and lists every layout fault of its step 0, each in words; empty when it reads well.
std::vector<std::string> level_layout_faults(const Level& level, const std::vector<uint8_t>& bytes);
