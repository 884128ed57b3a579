// Whether an attempt can still be won. The world only loses a level when a
// ball leaves it or touches a wrong pot; a ball lying on the floor beside its
// pot, or one whose pot has fallen away, would leave the level running for
// ever. This judgement looks at the world state after each step (never the
// clock or the screen) and says when no colour ball can reach a pot any more.
// It changes nothing in the world; the play session and the level tools turn
// a firing into a loss.
#pragma once

#include <cstdint>

#include "world/world.h"

constexpr Fixed JUDGE_REST_SPEED = 0x4000;     // px per step each way that a lying ball's bounces stay under
constexpr Fixed JUDGE_REST_DRIFT = 2 * FIXED_ONE;  // px each way a lying ball may creep while it counts as still
constexpr int JUDGE_REST_STEPS = 60;           // steps a free ball must lie still outside the pots
constexpr int JUDGE_ROLL_STEPS = 120;          // steps a free ball that rolls slowly along flat ground must keep at it
constexpr int JUDGE_FORESIGHT = 3600;          // steps the world is run ahead once no cut can change it
constexpr int JUDGE_FORESEEN_STEPS = 60;       // steps a foreseen miss plays on before it is called
constexpr Fixed JUDGE_TOUCH = 2 * FIXED_ONE;  // gap within which a ball counts as lying on something
constexpr int JUDGE_COURSE_STEPS = 900;        // steps a loose ball's course is followed ahead at most
constexpr Fixed JUDGE_CLEAR = 8 * FIXED_ONE;   // gap a loose ball keeps from anything movable while its course counts

enum {
    JUDGE_RUNNING = 0,  // the attempt may still be won
    JUDGE_NO_POT = 1,   // an undelivered colour ball has no pot of its colour left
    JUDGE_SETTLED = 2,  // an undelivered colour ball lies still, free, outside every pot
    JUDGE_FORESEEN = 3, // no cut left can change anything, and the world alone never wins
    JUDGE_ADRIFT = 4,   // a loose ball's course, which no cut can touch, never reaches its pot
};

// The judgement's memory between steps: how long and where each ball has lain still.
struct Judge {
    uint16_t still[WORLD_SLOTS];  // steps each node slot has met the settled test in a row
    Vec2 since[WORLD_SLOTS];      // where it lay when that run of steps began
    int foreseen;                 // once no cut can matter: 1 the world wins by itself, -1 never; 0 before
    int since_foreseen;           // steps run since a miss was foreseen
    int steps;                    // steps looked at since the reset
    int ropes;                    // ropes there were at the last look; a cut may clear a course
    int8_t course[WORLD_SLOTS];   // each ball's followed course: -1 never reaches its pot, 1 delivers it, 0 unknown
    int32_t look_again[WORLD_SLOTS];  // the step from which an unknown course is followed again
    uint16_t adrift[WORLD_SLOTS];     // steps since a ball's course was found to miss
};

// Forgets every count, for a freshly loaded level.
void judge_reset(Judge* judge);
// Looks at the world after a step: JUDGE_RUNNING, or why the attempt can no longer be won.
int judge_update(Judge* judge);
// The judgement's reason as a word ("no pot", "settled", "foreseen"), or "" while running.
const char* judge_reason_text(int reason);
// Undelivered colour balls a cut could still set moving: tied by ropes, or where something tied may swing.
int judge_balls_held();
