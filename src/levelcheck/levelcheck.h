// Running compiled levels without a window: a recorded or trial solution
// played step by step, with the points a player would tap on each rope, and
// the checks every level must pass, shared by the level tools and the browser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

// Steps each cut of level `number` (1..50) must hold early or late; 3 for a level without a number.
int level_window(int number);
// 0 when the cuts (ordered by step) keep a person's pace; else the 1-based index of the first too soon.
int level_pace_fault(const std::vector<LevelCut>& cuts);
// Silences the world and fills the kind tables from the open pack (or without pictures).
void level_tools_init();
// Plays cuts (ordered by step) on a compiled level for at most max_steps; taps: find selection taps.
RunResult level_run(const std::vector<uint8_t>& bytes, const std::vector<LevelCut>& cuts, int max_steps,
                    bool taps, std::vector<std::vector<Vec2>>* trails = nullptr, int stop_at = -1);
// A point that selects the rope in this slot now, away from the menu and scissors; false when none.
bool level_tap_point(int slot, TapPoint* out);
// The cuts as "ROPE@STEP ROPE@STEP", or "no cut".
std::string level_plan_text(const Level& level, const std::vector<LevelCut>& cuts);
// "won", "lost", "running" or "not loaded" for a level_run outcome.
const char* level_outcome_text(int outcome);
// Every check of a compiled level (window: steps each cut must hold, 0 for the level's own); 0 with
// an "NAME: ok: ..." report, or -1 with "NAME: FAIL: ...". Runs the world: a game must reload its level after.
int level_check(const Level& level, const std::vector<uint8_t>& bytes, const std::string& name, int window,
                std::string* report);
