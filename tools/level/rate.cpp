// Random human-paced plans: k cuts, k uniform from 1 to the number of ropes;
// the ropes an ordered random choice of k; the first cut on the step grid from
// RATE_FIRST_FROM to RATE_FIRST_UNTIL, each later one RATE_GAP_FROM to
// RATE_GAP_UNTIL steps after the one before. Each plan runs once, with the
// world alone deciding, up to the longest level time; the judgement only notes
// the step where it would have ended the attempt, so one run answers both with
// and without it.
#include "rate.h"

#include <algorithm>
#include <cstdio>

#include "judge/judge.h"
#include "levelcheck/levelcheck.h"

namespace {

std::vector<LevelCut> draw_plan(Random* random, int ropes) {
    const int k = 1 + int(random->below(uint64_t(ropes)));
    std::vector<int> order(size_t(ropes), 0);
    for (int r = 0; r < ropes; ++r) order[size_t(r)] = r;
    for (int i = 0; i < k; ++i) std::swap(order[size_t(i)], order[size_t(i) + random->below(uint64_t(ropes - i))]);
    std::vector<LevelCut> plan;
    int step = RATE_FIRST_FROM + RATE_GRID * int(random->below((RATE_FIRST_UNTIL - RATE_FIRST_FROM) / RATE_GRID + 1));
    for (int i = 0; i < k; ++i) {
        if (i > 0) step += RATE_GAP_FROM + RATE_GRID * int(random->below((RATE_GAP_UNTIL - RATE_GAP_FROM) / RATE_GRID + 1));
        plan.push_back({order[size_t(i)], step});
    }
    return plan;
}

// The value below which the given share of the sorted values lies (nearest rank), or -1 when none.
int percentile(const std::vector<int>& sorted, int percent) {
    if (sorted.empty()) return -1;
    size_t rank = (sorted.size() * size_t(percent) + 99) / 100;
    return sorted[rank == 0 ? 0 : rank - 1];
}

std::string seconds(int steps) {
    if (steps < 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", steps / 60.0);
    return text;
}

std::string share(long part, long whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", whole ? double(part) / double(whole) : 0.0);
    return text;
}

}  // namespace

RateRow rate_level(const std::string& name, const Level& level, const std::vector<uint8_t>& bytes, long plans,
                   uint64_t seed) {
    RateRow row{name, int(level.ropes.size()), int(level.cuts.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, {}};
    if (level.ropes.empty()) return row;
    Random random{seed};
    std::vector<int> fail_times;
    for (long n = 0; n < plans; ++n) {
        const std::vector<LevelCut> plan = draw_plan(&random, row.ropes);
        const RunResult r = level_run(bytes, plan, LEVEL_MAX_STEPS, false, nullptr, -1, true);
        const int last = plan.back().step;
        const bool recorded = plan.size() == level.cuts.size();
        const bool win = r.judged < 0 && r.outcome == 1 && r.steps <= last + RATE_WIN_WITHIN;
        ++row.plans;
        row.plans_recorded += recorded;
        row.wins += win;
        row.wins_recorded += win && recorded;
        if (r.judged >= 0) ++row.judged;
        if (r.judged >= 0 && r.outcome == 1) {
            ++row.false_endings;
            row.false_plans.push_back(level_plan_text(level, plan) + ": judged lost at step " +
                                      std::to_string(r.judged) + ", won at step " + std::to_string(r.steps));
        }
        if (r.outcome == 0) {
            const bool held = judge_balls_held() > 0;
            row.dead_plain += !held;
            row.dead_judged += !held && r.judged < 0;
            row.waiting += held && r.judged < 0;
        }
        const int failed = r.judged >= 0 ? r.judged : r.outcome == -1 ? r.steps : -1;
        // A miss is timed from the last cut made before it; the cuts after the failure never happen. A
        // plan lost before its first cut (a level whose moment passes) made no miss to time.
        int made = -1;
        for (const LevelCut& c : plan)
            if (c.step < failed) made = std::max(made, c.step);
        if (failed >= 0 && made >= 0) fail_times.push_back(failed - made);
    }
    std::sort(fail_times.begin(), fail_times.end());
    row.fail_median = percentile(fail_times, 50);
    row.fail_p95 = percentile(fail_times, 95);
    return row;
}

std::string rate_header() {
    return "level        ropes cuts  plans   wins win_share one_in at_cuts cut_share dead_plain dead "
           "waiting judged false fail_median_s fail_p95_s";
}

std::string rate_line(const RateRow& row) {
    char text[256];
    const std::string one_in = row.wins ? std::to_string(int(double(row.plans) / double(row.wins) + 0.5)) : "-";
    std::snprintf(text, sizeof text, "%-12s %5d %4d %6ld %6ld %9s %6s %7ld %9s %10ld %4ld %7ld %6ld %5ld %13s %10s",
                  row.name.c_str(), row.ropes, row.recorded_cuts, row.plans, row.wins, share(row.wins, row.plans).c_str(),
                  one_in.c_str(), row.plans_recorded, share(row.wins_recorded, row.plans_recorded).c_str(),
                  row.dead_plain, row.dead_judged, row.waiting, row.judged, row.false_endings,
                  seconds(row.fail_median).c_str(), seconds(row.fail_p95).c_str());
    return text;
}
