// Whole runs on the catalogue's kinds: the golden determinism run, and pruned
// steps against the plain loops.
#include <gtest/gtest.h>

#include "scenes.h"

namespace {

void silent(PackResource*, Fixed, Fixed) {}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        content_build();
        world_set_sound_hook(silent);
        world_set_pruning(1);
    }
    void TearDown() override {
        world_set_pruning(1);
        world_set_sound_hook(nullptr);
        world_clear();
    }
};

// Folds the world hash every 100 steps into one value, cutting ropes on schedule.
uint64_t golden_run(int steps) {
    uint64_t folded = 0;
    for (int step = 0; step < steps; ++step) {
        for (const ScheduledCut& cut : BUSY_CUTS) {
            if (cut.step == step) {
                EXPECT_EQ(world_cut_rope(cut.slot), 0) << "cut at " << step;
            }
        }
        world_step(0);
        if (step % 100 == 99) folded = folded * 0x100000001B3ull ^ world_hash();
    }
    return folded;
}

int live_nodes() {
    int n = 0;
    for (int s = 0; s < world.node_count; ++s) n += world.nodes[s] != nullptr;
    return n;
}

}  // namespace

TEST_F(SceneTest, GoldenRunOfTheBusyLevel) {
    ASSERT_EQ(busy_scene().start(), 0);
    uint64_t first = golden_run(3000);
    // The stored value changes only with a deliberate change of the physics, in a commit that says why.
    EXPECT_EQ(first, 0xa930b897d6d6d2e6ull) << std::hex << first;

    ASSERT_EQ(busy_scene().start(), 0);
    world_set_pruning(0);
    EXPECT_EQ(golden_run(3000), first);
}

TEST_F(SceneTest, PrunedStepsMatchThePlainLoopOnTheStressLevel) {
    LevelWriter scene = stress_scene();
    ASSERT_EQ(scene.start(), 0);
    ASSERT_EQ(live_nodes(), 256);
    std::vector<uint64_t> pruned;
    for (int step = 0; step < 2000; ++step) {
        world_step(0);
        pruned.push_back(world_hash());
    }
    int nodes_left = live_nodes();

    world_set_pruning(0);
    ASSERT_EQ(scene.start(), 0);
    for (int step = 0; step < 2000; ++step) {
        world_step(0);
        ASSERT_EQ(world_hash(), pruned[size_t(step)]) << "diverged at step " << step + 1;
    }
    EXPECT_GT(nodes_left, 200);  // the heap stays between its walls
}

TEST_F(SceneTest, TypicalLevelHoldsItsBallsUntilCut) {
    ASSERT_EQ(typical_scene().start(), 0);
    EXPECT_EQ(world.node_count, 10);
    EXPECT_EQ(world.rope_count, 8);
    EXPECT_EQ(world_run(600), 600);
    EXPECT_EQ(level_outcome, 0);
    EXPECT_EQ(live_nodes(), 10);
    EXPECT_EQ(world_balls_left(), 4);
}

TEST_F(SceneTest, SavedStatesReplayExactly) {
    ASSERT_EQ(busy_scene().start(), 0);
    for (int step = 0; step < 300; ++step) world_step(0);
    std::vector<uint8_t> saved(world_state_size());
    world_save(saved.data());
    uint64_t at_save = world_hash();
    world_cut_rope(3);
    for (int step = 0; step < 700; ++step) world_step(0);
    uint64_t later = world_hash();

    ASSERT_EQ(typical_scene().start(), 0);  // anything in between
    world_restore(saved.data());
    EXPECT_EQ(world_hash(), at_save);
    world_cut_rope(3);
    for (int step = 0; step < 700; ++step) world_step(0);
    EXPECT_EQ(world_hash(), later);
}
