// `tazzle-level rate`: how players fare on a level, from random human-paced
// plans run to the end, with and without the "can no longer be won" judgement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levelsrc/level_format.h"

constexpr int RATE_PLANS = 3000;                      // plans per level unless asked otherwise
constexpr uint64_t RATE_SEED = 0x7A7A1E5EEDull;       // fixed, so a figure is the same on every machine
constexpr int RATE_FIRST_FROM = 60;                   // the first cut comes from this step ...
constexpr int RATE_FIRST_UNTIL = 420;                 // ... up to this one
constexpr int RATE_GAP_FROM = 30;                     // a later cut comes this many steps after the one before ...
constexpr int RATE_GAP_UNTIL = 180;                   // ... up to this many
constexpr int RATE_GRID = 5;                          // every cut falls on this grid of steps
constexpr int RATE_WIN_WITHIN = 600;                  // a plan wins when the level is won this soon after its last cut

// What the plans of one level came to.
struct RateRow {
    std::string name;         // the level file's name
    int ropes;                // ropes of the level
    int recorded_cuts;        // cuts of the recorded solution
    long plans;               // plans run
    long wins;                // won within RATE_WIN_WITHIN steps of the last cut
    long plans_recorded;      // plans with as many cuts as the recorded solution
    long wins_recorded;       // ... and of them won
    long dead_plain;          // the world alone still runs at the end, with no ball a cut could move
    long dead_judged;         // the same with the judgement: must be 0
    long waiting;             // still running with a ball that a cut could still set moving
    long false_endings;       // judged lost, yet the world alone would have won: must be 0
    long judged;              // attempts the judgement ended
    int fail_median;          // steps from the last cut made to the failure, over the lost plans
    int fail_p95;             // ... 95th percentile
    std::vector<std::string> false_plans;  // each false ending: its plan, where it was judged and where it won
};

// Runs `plans` random human-paced plans on the level; the same seed gives the same row.
RateRow rate_level(const std::string& name, const Level& level, const std::vector<uint8_t>& bytes, long plans,
                   uint64_t seed);
// The header of the rate table.
std::string rate_header();
// One row of the rate table.
std::string rate_line(const RateRow& row);
