// The checks a level must pass before it ships: it loads, neither wins nor is
// lost before a player can act, its recorded solution wins at a person's pace
// with every rope tappable when due, and each cut still wins a little early or
// late. The level tools and the browser's workshop print the same report.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "levelcheck/levelcheck.h"

namespace {

// printf into a string, for report lines.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
    // snprintf with a null buffer returns the length the text needs without its terminator; the
    // second call writes into the string with one more byte, the terminator slot std::string keeps
    // past size().
    std::string out(size_t(std::snprintf(nullptr, 0, fmt, args...)), '\0');
    std::snprintf(&out[0], out.size() + 1, fmt, args...);
    return out;
}

// The number of a file named levelNN.txt, else 0.
int level_number(const std::string& name) {
    // Only exactly eleven characters match: "level", two digits, ".txt". For example,
    // "level07.txt" gives 7, while "level7.txt" has ten characters and gives 0.
    if (name.size() != 11 || name.compare(0, 5, "level") != 0 || name.compare(7, 4, ".txt") != 0) return 0;
    if (name[5] < '0' || name[5] > '9' || name[6] < '0' || name[6] > '9') return 0;
    return (name[5] - '0') * 10 + (name[6] - '0');
}

// Used by level_check_readable to spread out the recorded cuts.
constexpr int REPLAY_GAP = 60;  // steps between cuts a slower player copying "Watch solution" takes

}  // namespace

std::string level_plan_text(const Level& level, const std::vector<LevelCut>& cuts) {
    std::string s;
    // Cuts are joined by spaces as rope name "@" step, for example "left@30 top@95".
    for (const LevelCut& c : cuts)
        s += (s.empty() ? "" : " ") + level.ropes[size_t(c.rope)].name + "@" + std::to_string(c.step);
    return s.empty() ? "no cut" : s;
}

const char* level_outcome_text(int outcome) {
    // Any value other than 1, -1 or 0 reads as "not loaded".
    return outcome == 1 ? "won" : outcome == -1 ? "lost" : outcome == 0 ? "running" : "not loaded";
}

int level_window_held(const Level& level, const std::vector<LevelCut>& cuts, const std::vector<uint8_t>& bytes,
                      int limit, std::string* miss) {
    // Widens the shift one step at a time. For each width, k = -1 first moves every cut together,
    // then each cut alone, both earlier and later. Steps are clamped at 0. The first run that does
    // not win fills *miss and returns the last width that fully held: a miss at w = 3 returns 2.
    for (int w = 1; w <= limit; ++w) {
        for (int k = -1; k < int(cuts.size()); ++k) {
            for (int d : {-w, w}) {
                std::vector<LevelCut> moved = cuts;
                for (size_t i = 0; i < moved.size(); ++i)
                    if (k < 0 || int(i) == k) moved[i].step = std::max(0, moved[i].step + d);
                RunResult r = level_run(bytes, moved, LEVEL_MAX_STEPS, false);
                if (r.outcome == 1) continue;
                *miss = level_plan_text(level, moved) + " ends " + level_outcome_text(r.outcome) + " at step " +
                        std::to_string(r.steps) + " (" + (k < 0 ? "all cuts" : "cut " + std::to_string(k + 1)) +
                        " moved by " + (d > 0 ? "+" : "") + std::to_string(d) + ")";
                return w - 1;
            }
        }
    }
    return limit;
}

int level_check(const Level& level, const std::vector<uint8_t>& bytes, const std::string& name, int window,
                std::string* report) {
    const char* n = name.c_str();
    // The level must load on its own before any run is tried.
    if (world_start(bytes.data(), uint32_t(bytes.size())) != 0) {
        *report = format("%s: FAIL: the compiled level does not load", n);
        return -1;
    }
    RunResult idle = level_run(bytes, {}, LEVEL_MAX_STEPS, false);
    if (idle.outcome == 1) {
        *report = format("%s: FAIL: won with no cut at step %d", n, idle.steps);
        return -1;
    }
    // A loss with no cut is allowed only once NO_CUT_GRACE steps have passed.
    if (idle.outcome == -1 && idle.steps < NO_CUT_GRACE) {
        *report = format("%s: FAIL: lost with no cut at step %d, before a player can act", n, idle.steps);
        return -1;
    }
    if (level.cuts.empty()) {
        *report = format("%s: FAIL: no recorded solution", n);
        return -1;
    }
    RunResult win = level_run(bytes, level.cuts, LEVEL_MAX_STEPS, true);
    if (win.outcome != 1) {
        *report = format("%s: FAIL: the solution (%s) ends %s at step %d", n, level_plan_text(level, level.cuts).c_str(),
                         level_outcome_text(win.outcome), win.steps);
        return -1;
    }
    // missed_tap counts cuts from 0, so the report adds 1.
    if (win.missed_tap >= 0) {
        *report = format("%s: FAIL: the rope of cut %d cannot be tapped when it is due", n, win.missed_tap + 1);
        return -1;
    }
    // level_pace_fault gives the 1-based number of the first cut that comes too soon, or 0 when
    // the pace is fine. Cut 1 is measured against PACE_FIRST, and any later cut against the gap
    // since the cut before it.
    if (int k = level_pace_fault(level.cuts)) {
        const LevelCut& c = level.cuts[size_t(k - 1)];
        if (k == 1)
            *report = format("%s: FAIL: the first cut comes at step %d, before a person can act (step %d)", n, c.step,
                             PACE_FIRST);
        else
            *report = format("%s: FAIL: cut %d comes %d steps after the one before; a person needs %d", n, k,
                             c.step - level.cuts[size_t(k - 2)].step, PACE_GAP);
        return -1;
    }
    // A positive window overrides the level's own. Otherwise the level number comes from the name
    // after its last '/'. For example, "levels/level12.txt" gives 12, and a name with no '/' is
    // used whole.
    const int need = window > 0 ? window : level_window(level_number(name.substr(name.rfind('/') + 1)));
    std::string miss;
    // The search goes up to the larger of need and WINDOW_LIMIT, so a passing report can show how
    // far beyond need the cuts hold.
    const int held = level_window_held(level, level.cuts, bytes, std::max(need, WINDOW_LIMIT), &miss);
    if (held < need) {
        *report = format("%s: FAIL: %s, inside the window of %d steps", n, miss.c_str(), need);
        return -1;
    }
    // Every trap must lose; each one that does not is named.
    std::string traps;
    for (const LevelTrap& t : level.traps) {
        RunResult r = level_run(bytes, t.cuts, LEVEL_MAX_STEPS, false);
        // Any outcome but a loss fails the trap. Every failing trap gets its own report line, not
        // just the first.
        if (r.outcome != -1)
            traps += format("%s%s: FAIL: the trap on line %d (%s) %s at step %d", traps.empty() ? "" : "\n", n, t.line,
                            level_plan_text(level, t.cuts).c_str(), r.outcome == 1 ? "wins" : "never ends", r.steps);
    }
    if (!traps.empty()) {
        *report = traps;
        return -1;
    }
    *report = format("%s: ok: no cut %s after %d steps; %s won at step %d; every cut holds for %d steps either way "
                     "(needs %d)",
                     n, level_outcome_text(idle.outcome), idle.steps, level_plan_text(level, level.cuts).c_str(),
                     win.steps, held, need);
    return 0;
}

int level_check_readable(const Level& level, const std::vector<uint8_t>& bytes, const std::string& name,
                         std::string* report) {
    std::string faults;
    for (const std::string& f : level_layout_faults(level, bytes))
        faults += format("%s%s: FAIL: layout: %s", faults.empty() ? "" : "\n", name.c_str(), f.c_str());
    std::vector<LevelCut> slow = level.cuts;
    // Each cut is pushed to at least REPLAY_GAP steps after the one before, and the push carries
    // on to later cuts. For example, steps 40, 70, 200 become 40, 100, 200.
    for (size_t k = 1; k < slow.size(); ++k) slow[k].step = std::max(slow[k].step, slow[k - 1].step + REPLAY_GAP);
    RunResult r = level_run(bytes, slow, LEVEL_MAX_STEPS, false);
    if (r.outcome != 1)
        faults += format("%s%s: FAIL: the solution copied with %d steps between cuts (%s) ends %s at step %d",
                         faults.empty() ? "" : "\n", name.c_str(), REPLAY_GAP, level_plan_text(level, slow).c_str(),
                         level_outcome_text(r.outcome), r.steps);
    // With no fault, *report is left as it was.
    if (faults.empty()) return 0;
    *report = faults;
    return -1;
}
