// Level runs for the level tools: the same steps and cuts the play session
// makes, with a cut applied after the given number of world steps.
#include "levelcheck/levelcheck.h"

#include <algorithm>

#include "content/content.h"

namespace {

void no_sound(PackResource*, Fixed, Fixed) {}

// The play screen's own tap areas, which a rope tap must avoid.
bool in_buttons(int x, int y) {
    const bool menu = x < 36 && y > 285;
    const bool scissors = x > 195 && y > 275;
    return menu || scissors;
}

}  // namespace

int level_window(int number) {
    if (number >= 1 && number <= 20) return 6;
    if (number >= 21 && number <= 40) return 4;
    return 3;
}

int level_pace_fault(const std::vector<LevelCut>& cuts) {
    for (size_t k = 0; k < cuts.size(); ++k) {
        const int earliest = k == 0 ? PACE_FIRST : cuts[k - 1].step + PACE_GAP;
        if (cuts[k].step < earliest) return int(k) + 1;
    }
    return 0;
}

void level_tools_init() {
    world_set_sound_hook(no_sound);
    content_build();
}

bool level_tap_point(int slot, TapPoint* out) {
    Vec2 a, b;
    if (world_rope_ends(slot, &a, &b) != 0) return false;
    // From the middle outwards, so the tap lands well inside the rope's 8-px band.
    for (int k = 0; k <= 16; ++k) {
        int tenth = 50 + (k % 2 ? 1 : -1) * ((k + 1) / 2) * 5;
        int64_t x = (int64_t(a.x) + (int64_t(b.x) - a.x) * tenth / 100) >> 16;
        int64_t y = (int64_t(a.y) + (int64_t(b.y) - a.y) * tenth / 100) >> 16;
        if (x < 0 || x >= LEVEL_SCREEN_W || y < 0 || y >= LEVEL_SCREEN_H || in_buttons(int(x), int(y))) continue;
        if (world_pick_rope(int(x), int(y)) != slot) continue;
        *out = TapPoint{int(x), int(y)};
        return true;
    }
    return false;
}

RunResult level_run(const std::vector<uint8_t>& bytes, const std::vector<LevelCut>& cuts_in, int max_steps,
                    bool taps, std::vector<std::vector<Vec2>>* trails, int stop_at, bool judge_only_notes) {
    std::vector<LevelCut> cuts = cuts_in;
    std::stable_sort(cuts.begin(), cuts.end(), [](const LevelCut& p, const LevelCut& q) { return p.step < q.step; });
    RunResult r{0, 0, {}, -1, -1, JUDGE_RUNNING};
    if (world_start(bytes.data(), uint32_t(bytes.size())) != 0) {
        r.outcome = -2;
        return r;
    }
    size_t next_cut = 0, next_tap = 0;
    static Judge judge;
    judge_reset(&judge);
    auto record = [&]() {
        if (!trails) return;
        trails->resize(size_t(world.node_count));
        for (int s = 0; s < world.node_count; ++s) {
            Vec2 p;
            if (world_node_position(s, &p) == 0) (*trails)[size_t(s)].push_back(p);
        }
    };
    record();
    for (;;) {
        // The player selects a rope SELECT_LEAD steps before the scissors tap that cuts it.
        while (taps && next_tap < cuts.size() && r.steps >= std::max(0, cuts[next_tap].step - SELECT_LEAD)) {
            TapPoint t{-1, -1};
            if (!level_tap_point(cuts[next_tap].rope, &t) && r.missed_tap < 0) r.missed_tap = int(next_tap);
            r.taps.push_back(t);
            ++next_tap;
        }
        while (next_cut < cuts.size() && cuts[next_cut].step <= r.steps) world_cut_rope(cuts[next_cut++].rope);
        if (r.steps >= max_steps || r.steps == stop_at) break;
        world_step(0);
        ++r.steps;
        if (level_outcome == 0 && r.judged < 0) {
            if (int reason = judge_update(&judge)) {
                r.judged = r.steps;
                r.judge_reason = reason;
                if (!judge_only_notes) level_outcome = -1;  // the same loss the play session shows
            }
        }
        record();
        if (level_outcome != 0 && stop_at < 0) break;
    }
    r.outcome = level_outcome;
    return r;
}
