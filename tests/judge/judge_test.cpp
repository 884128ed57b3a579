// The "can no longer be won" judgement on small levels: when it must end an
// attempt, and the near misses where it must keep still.
#include <gtest/gtest.h>

#include <string>

#include "content/content.h"
#include "judge/judge.h"
#include "levelsrc/level_format.h"
#include "world/world.h"

namespace {

// A sound hook with an empty body; the fixture installs it so the world's sound calls during test
// steps do nothing.
void no_sound(PackResource*, Fixed, Fixed) {}

// Each test loads a level with start() and then drives it with run(), which steps the world and
// asks the judge after every step; the fixture keeps the compiled level bytes and the judge state
// between these calls.
class JudgeTest : public ::testing::Test {
protected:
    // Runs once before any test of the suite, so the sound hook and content_build are in place
    // before the first start() parses and loads a level.
    static void SetUpTestSuite() {
        world_set_sound_hook(no_sound);
        content_build();
    }
    // Loads a level source; false when it does not compile or load.
    bool start(const std::string& text) {
        Level level;
        std::string error;
        // ADD_FAILURE records the parse error with its message but does not stop the test;
        // returning false lets the caller's ASSERT_TRUE name the case that failed.
        if (level_parse(text, "fixture.txt", &level, &error) != 0) {
            ADD_FAILURE() << error;
            return false;
        }
        bytes = level_compile(level);
        // The judge is reset before each world start, so a count kept from an earlier level or
        // attempt cannot make this one fire early; AStillCountStartsAgainForANewAttempt checks
        // this.
        judge_reset(&judge);
        return world_start(bytes.data(), uint32_t(bytes.size())) == 0;
    }
    // Steps until the judgement fires or the world ends the level, at most `steps`;
    // the step of the firing (with its reason), or -1.
    int run(int steps, int* reason) {
        *reason = JUDGE_RUNNING;
        // Steps are numbered from 1, so a returned step equals the number of world steps taken; a
        // judgement firing on the very first step returns 1.
        for (int step = 1; step <= steps; ++step) {
            world_step(0);
            // When the world has ended the level itself (level_outcome nonzero), the judge is not
            // asked, -1 is returned and *reason stays JUDGE_RUNNING; the last case relies on this
            // to see its ball land in the pot.
            if (level_outcome != 0) return -1;
            *reason = judge_update(&judge);
            if (*reason != JUDGE_RUNNING) return step;
        }
        // No firing within `steps` steps, and the world has not ended the level either.
        return -1;
    }
    std::vector<uint8_t> bytes;
    Judge judge;
};

// A red ball hanging far from the rest, so that a cut could still change the level.
#define HANGING "node hook anchor 220 20\nnode keep red 220 80\nrope hold hemp hook keep\n"

struct Case {
    const char* what;
    const char* level;
    int steps;      // how long to watch
    int reason;     // JUDGE_RUNNING: must not fire in that time
                    // (JUDGE_SETTLED: or JUDGE_ADRIFT, when the ball's course was followed to its rest first)
    int earliest;   // a firing must come no sooner (the ball must first lie still)
    int outcome;    // the world's own outcome by then, when the judgement keeps still
};

TEST_F(JudgeTest, EndsOnlyAttemptsThatCanNoLongerBeWon) {
    // The cases come in pairs that differ in one detail, such as a pot under or beside the
    // drifting shelf, or a ball landing in or beside its pot, so each firing case has a near miss
    // that must keep JUDGE_RUNNING.
    const Case cases[] = {
        {"a ball at rest on the floor",
         "theme forest\nrig pot pot_red fixed 200 262.5\nnode red red 60 250\n" HANGING, 240, JUDGE_SETTLED,
         JUDGE_REST_STEPS, 0},
        {"a ball at rest on a shelf that keeps sliding from under it over its pot",
         "theme forest\nrig pot pot_red fixed 60 262.5\nplatform shelf grass_wide 60 200 drift 0.2 0 0 1000000\n"
         "node red red 60 180\n" HANGING,
         200, JUDGE_RUNNING, 0, 0},
        {"a ball at rest on a shelf that keeps sliding from under it beside its pot",
         "theme forest\nrig pot pot_red fixed 200 262.5\nplatform shelf grass_wide 60 200 drift 0.2 0 0 1000000\n"
         "node red red 60 180\n" HANGING,
         200, JUDGE_ADRIFT, JUDGE_FORESEEN_STEPS, 0},
        {"a ball on a shelf sliding from under it, beneath a steel ball that a cut could drop on it",
         "theme forest\nrig pot pot_red fixed 200 262.5\nplatform shelf grass_wide 60 200 drift 0.2 0 0 1000000\n"
         "node red red 60 180\nnode hook anchor 60 20\nnode steel steel 60 100\nrope drop hemp hook steel\n",
         200, JUDGE_RUNNING, 0, 0},
        {"a ball at rest on a shelf that has stopped",
         "theme forest\nrig pot pot_red fixed 200 262.5\nplatform shelf grass_wide 60 200\nnode red red 60 180\n" HANGING,
         240, JUDGE_SETTLED, JUDGE_REST_STEPS, 0},
        {"a ball swinging slowly through its lowest point",
         "theme forest\nrig pot pot_red fixed 200 262.5\nnode hook anchor 100 40\nnode red red 106 140\n"
         "rope swing hemp hook red\n",
         900, JUDGE_RUNNING, 0, 0},
        {"a ball on the floor where a hanging hammer can still swing",
         "theme forest\nrig pot pot_red fixed 200 262.5\nnode red red 60 250\nnode top anchor 90 220\n"
         "node hammer heavy 90 270\nrope arm chain top hammer\n",
         600, JUDGE_RUNNING, 0, 0},
        {"a pot that sinks out of the world",
         "theme forest\nrig pot pot_red free 60 100\nnode hook anchor 160 40\nnode red red 160 100\n"
         "rope hold hemp hook red\n",
         400, JUDGE_NO_POT, 1, 0},
        {"a delivered ball lying in its own pot beside one still hanging",
         "theme forest\nrig pot pot_red fixed 120 262.5\nnode red red 120 200\n" HANGING, 600, JUDGE_RUNNING, 0, 0},
        {"a loose ball bouncing far from its pot while another still hangs",
         "theme forest\nrig pot pot_red fixed 200 262.5\nnode red red 40 40\n" HANGING, 150,
         JUDGE_ADRIFT, JUDGE_FORESEEN_STEPS, 0},
        {"a loose ball bouncing into its pot while another still hangs",
         "theme forest\nrig pot pot_red fixed 120 262.5\nnode red red 120 40\n" HANGING, 600, JUDGE_RUNNING, 0, 0},
        {"a loose ball bouncing where a long-hanging ball can still swing",
         "theme forest\nrig pot pot_red fixed 40 262.5\nnode red red 170 240\nnode hook anchor 180 40\n"
         "node keep red 180 230\nrope hold hemp hook keep\n",
         600, JUDGE_RUNNING, 0, 0},
        {"a ball at rest beside a pinned plank whose rope is still there",
         "theme forest\nrig pot pot_red fixed 200 262.5\nrig plank sling1_long pinned 60 170\n"
         "node tip anchor -30 0 on plank\nnode top anchor 30 110\nrope hold strong tip top\n"
         "node red red 120 250\n",
         240, JUDGE_SETTLED, JUDGE_REST_STEPS, 0},
        {"no rope left, and the ball falls beside its pot",
         "theme forest\nrig pot pot_red fixed 200 262.5\nnode red red 60 100\n", 240, JUDGE_FORESEEN,
         JUDGE_FORESEEN_STEPS, 0},
        {"no rope left, and the ball falls into its pot",
         "theme forest\nrig pot pot_red fixed 120 262.5\nnode red red 120 100\n", 600, JUDGE_RUNNING, 0, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(start(c.level)) << c.what;
        int reason = JUDGE_RUNNING;
        const int fired = run(c.steps, &reason);
        // Only a case expecting JUDGE_SETTLED accepts a JUDGE_ADRIFT firing; a case expecting
        // JUDGE_ADRIFT still needs that exact reason.
        if (c.reason == JUDGE_SETTLED && reason == JUDGE_ADRIFT) reason = JUDGE_SETTLED;
        EXPECT_EQ(c.reason, reason) << c.what << " (step " << fired << ")";
        // A firing case checks only a lower bound on its step: with earliest set to
        // JUDGE_REST_STEPS, a judgement made before the ball has lain still that long fails, while
        // earliest 1 accepts any step.
        if (c.reason != JUDGE_RUNNING) {
            EXPECT_GE(fired, c.earliest) << c.what;
        } else {
            // For quiet cases the world's own outcome is checked too: 0 means nothing ended within
            // the steps watched, and 1 in the last case means the ball reached its pot and the
            // world ended the level.
            EXPECT_EQ(c.outcome, level_outcome) << c.what;
        }
    }
}

TEST_F(JudgeTest, LookingAheadLeavesTheWorldAsItWas) {
    // This is the level of the "falls beside its pot" case, which fires JUDGE_FORESEEN no sooner
    // than JUDGE_FORESEEN_STEPS, so one step in, the judge looks ahead but must still answer
    // JUDGE_RUNNING.
    ASSERT_TRUE(start("theme forest\nrig pot pot_red fixed 200 262.5\nnode red red 60 100\n"));
    world_step(0);
    const uint64_t before = world_hash();
    EXPECT_EQ(JUDGE_RUNNING, judge_update(&judge)) << "a foreseen miss plays on for a while";
    // Equal hashes before and after judge_update show that the look-ahead leaves no trace in the
    // world it simulated from.
    EXPECT_EQ(before, world_hash());
    EXPECT_EQ(0, level_outcome);
}

TEST_F(JudgeTest, AStillCountStartsAgainForANewAttempt) {
    const char* level = "theme forest\nrig pot pot_red fixed 200 262.5\nnode red red 60 250\n" HANGING;
    ASSERT_TRUE(start(level));
    int reason = JUDGE_RUNNING;
    const int first = run(240, &reason);
    ASSERT_NE(JUDGE_RUNNING, reason);
    const int first_reason = reason;
    ASSERT_TRUE(start(level));
    // Restarting calls judge_reset, so the second run must fire on the very same step; a still
    // count carried over would make it fire sooner.
    EXPECT_EQ(first, run(240, &reason)) << "the same level judged again takes as long";
    EXPECT_EQ(first_reason, reason);
}

}  // namespace
