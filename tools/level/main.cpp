// tazzle-level: checks, solves, shows and dumps levels, and writes the
// playthrough script that plays every level from the first run on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "gfx/gfx.h"
#include "levelpack/levelpack.h"
#include "levelcheck/levelcheck.h"
#include "levelcode/levelcode.h"
#include "levelsrc/level_format.h"
#include "pack/pack.h"
#include "paths/paths.h"
#include "png/png.h"
#include "rate.h"
#include "world/world.h"

namespace {

const char USAGE[] =
    "usage: tazzle-level check [--window STEPS] [--draft] FILE...|all\n"
    "       tazzle-level solve FILE [--pace] [--grid STEPS] [--budget N] [--horizon STEP] [--list N]\n"
    "       tazzle-level show FILE [--step N] [--cuts ROPE@STEP,...|--solution] [--trails] [--pack PAK] OUT.png\n"
    "       tazzle-level sheet OUT.png [--pack PAK]\n"
    "       tazzle-level dump PACK level2_N\n"
    "       tazzle-level code FILE        print the level code of a source, for a #level= link\n"
    "       tazzle-level decode CODE      print the source a level code holds\n"
    "       tazzle-level playthrough OUT.script [--levels DIR]\n"
    "       tazzle-level rate FILE|N|all [--plans N] [--seed S]\n"
    "       tazzle-level pack DIR -o OUT.tzl [--name NAME] [--author AUTHOR] [--window STEPS]\n";

// The folder this program lies in, ending in '/'.
std::string exe_dir() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string("./");
    return exe.substr(0, exe.rfind('/') + 1);
}

// The campaign's level sources: assets/levels of the source tree that holds this build
// (BUILD_DIR/../assets/levels), else of the working folder. Found when run, so the program
// holds no path of the machine that built it.
std::string levels_dir() {
    for (const std::string& dir : {exe_dir() + "../assets/levels", std::string("assets/levels")}) {
        struct stat st;
        if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
    return "assets/levels";
}

// The game pack show draws with: the one the game would find from where this tool lies
// ($TAZZLE_DATA_DIR, beside it as in a build, or the installed one).
std::string default_pack() {
    const std::string exe = exe_dir();
    const std::string found = first_existing_file(pack_candidates(std::getenv("TAZZLE_DATA_DIR"), exe));
    return found.empty() ? exe + PACK_FILE_NAME : found;
}

// Every levelNN.txt of a folder, in order.
std::vector<std::string> all_levels(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() == 11 && n.compare(0, 5, "level") == 0 && n.compare(7, 4, ".txt") == 0)
                files.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string base_name(const std::string& path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

int load(const std::string& path, Level* level, std::vector<uint8_t>* bytes) {
    std::string error;
    if (level_parse_file(path, level, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    *bytes = level_compile(*level);
    return 0;
}

// ---- check ----

// The number of a file named levelNN.txt, else 0.
int level_number(const std::string& name) {
    if (name.size() != 11 || name.compare(0, 5, "level") != 0 || name.compare(7, 4, ".txt") != 0) return 0;
    if (name[5] < '0' || name[5] > '9' || name[6] < '0' || name[6] > '9') return 0;
    return (name[5] - '0') * 10 + (name[6] - '0');
}

// A winning plan as solve lists it, with the timing window it holds ("30+": the widest measured).
std::string won_text(const Level& level, const std::vector<LevelCut>& plan, const std::vector<uint8_t>& bytes,
                     int won_at) {
    std::string miss;
    const int held = level_window_held(level, plan, bytes, WINDOW_LIMIT, &miss);
    return level_plan_text(level, plan) + " (won at step " + std::to_string(won_at) + ", window " + std::to_string(held) +
           (held == WINDOW_LIMIT ? "+" : "") + ")";
}

// window: the steps each cut must hold either way, or 0 for the level's own; readable: also the
// opening picture's layout and the slow replay.
int check_one(const std::string& path, int window, bool readable) {
    Level level;
    std::vector<uint8_t> bytes;
    if (load(path, &level, &bytes) != 0) return -1;
    // Named as given, so two files of one name in different folders stay apart.
    std::string report;
    int result = level_check(level, bytes, path, window, &report);
    if (result == 0 && readable && level_check_readable(level, bytes, path, &report) != 0) result = -1;
    std::printf("%s\n", report.c_str());
    return result;
}

int cmd_check(int argc, char** argv) {
    std::vector<std::string> files;
    int window = 0;
    bool readable = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "all") == 0) {
            std::vector<std::string> all = all_levels(levels_dir());
            if (all.empty()) return std::fprintf(stderr, "tazzle-level: no levelNN.txt in %s\n", levels_dir().c_str()), 1;
            files.insert(files.end(), all.begin(), all.end());
        } else if (std::strcmp(argv[i], "--draft") == 0) {
            readable = false;  // a level still being made: play and timing only
        } else if (std::strcmp(argv[i], "--strict") == 0) {
            readable = true;  // the default since every shipped level reads well; kept for old scripts
        } else if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
            window = std::atoi(argv[++i]);
            if (window < 1) return std::fputs(USAGE, stderr), 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    int failed = 0;
    for (const std::string& f : files) failed += check_one(f, window, readable) != 0;
    std::printf("%d passed, %d failed\n", int(files.size()) - failed, failed);
    return failed ? 1 : 0;
}

// ---- solve ----

constexpr long PACE_BUDGET = 10000;  // human-paced tries a difficulty figure is measured over

// The solutions found (the first dozen), the count and the difficulty; the exit status: 0 if any plan won.
int print_solve_result(const std::vector<std::string>& shown, long tried, long won) {
    for (const std::string& s : shown) std::printf("  solution: %s\n", s.c_str());
    if (won > long(shown.size())) std::printf("  ... and %ld more\n", won - long(shown.size()));
    double share = tried ? double(won) / double(tried) : 0.0;
    std::printf("tried %ld, won %ld, share %.4f, difficulty %s\n", tried, won, share,
                won ? std::to_string(int(double(tried) / double(won) + 0.5)).c_str() : "unsolved");
    return won ? 0 : 1;
}

constexpr int PACE_GRID = 5;                        // the finest step grid of human-paced plans
constexpr uint64_t SAMPLE_SEED = 0x7A7A1E5EEDull;     // fixed, so a difficulty figure never changes between runs

// Human-paced plans: every order of every non-empty set of ropes, the first cut from
// PACE_FIRST on, each next one PACE_GAP or more steps after the one before, on a grid.
// A try ends at its outcome, or settle steps after its last cut. When no grid is given
// and the plans on the finest grid outnumber the budget, the budget's worth of them is
// drawn evenly from all of them instead, so many ropes never coarsen the timing.
int solve_pace(const Level& level, const std::vector<uint8_t>& bytes, const std::string& name, int grid, long budget,
               int horizon, int settle, size_t list) {
    const int ropes = int(level.ropes.size());
    // Free grid places of k paced times up to the horizon on grid g: the k-th cut may come
    // this many grid steps later than at the fastest pace.
    auto slack_steps = [&](int k, int g) {
        const int slack = horizon - PACE_FIRST - PACE_GAP * (k - 1);
        return slack < 0 ? -1 : slack / g;
    };
    // Sequences of k paced times: non-decreasing k-tuples of 0..m, C(m + k, k) of them.
    auto count_times = [&](int k, int g) {
        const int m = slack_steps(k, g);
        if (m < 0) return 0.0;
        double n = 1;
        for (int i = 1; i <= k; ++i) n = n * (m + i) / i;
        return n;
    };
    // Plans of k cuts: ordered choices of k ropes, times each sequence of times.
    auto count_k = [&](int k, int g) {
        double orders = 1;
        for (int i = 0; i < k; ++i) orders *= ropes - i;
        return orders * count_times(k, g);
    };
    auto count_plans = [&](int g) {
        double n = 0;
        for (int k = 1; k <= ropes; ++k) n += count_k(k, g);
        return n;
    };
    long tried = 0, won = 0;
    std::vector<std::string> shown;
    std::vector<LevelCut> plan;
    auto run_plan = [&]() {
        const int last = plan.back().step;
        RunResult result = level_run(bytes, plan, std::min(LEVEL_MAX_STEPS, last + settle), false);
        ++tried;
        if (result.outcome != 1) return;
        ++won;
        if (shown.size() < list)
            shown.push_back(won_text(level, plan, bytes, result.steps));
    };
    const double all = count_plans(PACE_GRID);
    const bool sample = grid <= 0 && all > double(budget);
    if (grid <= 0) grid = PACE_GRID;
    if (sample) {
        Random random{SAMPLE_SEED};
        for (long n = 0; n < budget; ++n) {
            // The number of cuts in proportion to its plans, then one of them evenly.
            double pick = random.unit() * all;
            int k = 1;
            while (k < ropes && pick >= count_k(k, grid)) pick -= count_k(k++, grid);
            while (k > 1 && count_k(k, grid) == 0) --k;  // rounding never picks a length that cannot fit
            std::vector<int> order(static_cast<size_t>(ropes));
            for (int r = 0; r < ropes; ++r) order[size_t(r)] = r;
            for (int i = 0; i < k; ++i) std::swap(order[size_t(i)], order[size_t(i) + random.below(uint64_t(ropes - i))]);
            // A non-decreasing k-tuple of 0..m is a k-subset of 0..m+k-1, less 0, 1, ... k-1 (Floyd's draw).
            const int places = slack_steps(k, grid) + k;
            std::vector<int> chosen;
            for (int j = places - k; j < places; ++j) {
                const int t = int(random.below(uint64_t(j + 1)));
                chosen.push_back(std::find(chosen.begin(), chosen.end(), t) == chosen.end() ? t : j);
            }
            std::sort(chosen.begin(), chosen.end());
            plan.clear();
            for (int i = 0; i < k; ++i)
                plan.push_back({order[size_t(i)], PACE_FIRST + PACE_GAP * i + grid * (chosen[size_t(i)] - i)});
            run_plan();
        }
    } else {
        std::vector<bool> used(size_t(ropes), false);
        // Extends the plan by one more cut at each allowed step, trying every plan on the way.
        auto grow = [&](auto&& self) -> void {
            const int earliest = plan.empty() ? PACE_FIRST : plan.back().step + PACE_GAP;
            for (int r = 0; r < ropes; ++r) {
                if (used[size_t(r)]) continue;
                used[size_t(r)] = true;
                for (int t = earliest; t <= horizon; t += grid) {
                    plan.push_back({r, t});
                    run_plan();
                    self(self);
                    plan.pop_back();
                }
                used[size_t(r)] = false;
            }
        };
        grow(grow);
    }
    std::printf("%s: %d ropes, human-paced plans of 1 to %d cuts, grid %d steps, first cut from step %d, "
                "%d steps apart, up to step %d",
                name.c_str(), ropes, ropes, grid, PACE_FIRST, PACE_GAP, horizon);
    if (sample) std::printf(", %ld drawn evenly from %.0f", budget, all);
    std::printf("\n");
    return print_solve_result(shown, tried, won);
}

int cmd_solve(int argc, char** argv) {
    if (argc < 1) return std::fputs(USAGE, stderr), 2;
    int grid = 0, budget = 0, horizon = 0, list = 12;
    bool pace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pace") == 0) pace = true;
        else if (std::strcmp(argv[i], "--grid") == 0 && i + 1 < argc) grid = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--budget") == 0 && i + 1 < argc) budget = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--horizon") == 0 && i + 1 < argc) horizon = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) list = std::max(0, std::atoi(argv[++i]));
        else return std::fputs(USAGE, stderr), 2;
    }
    Level level;
    std::vector<uint8_t> bytes;
    if (load(argv[0], &level, &bytes) != 0) return 1;
    const int ropes = int(level.ropes.size());
    const int cuts = std::max<int>(1, int(level.cuts.size()));
    RunResult best = level_run(bytes, level.cuts, LEVEL_MAX_STEPS, false);
    const int limit = std::min(LEVEL_MAX_STEPS, (best.outcome == 1 ? best.steps : 600) + 600);
    if (pace) {
        // Up to 60 steps after the last recorded cut, and at least three seconds of choice
        // beyond the time every rope takes at a person's pace.
        if (horizon <= 0)
            horizon = std::max((level.cuts.empty() ? PACE_FIRST : level.cuts.back().step) + 60,
                               PACE_FIRST + PACE_GAP * (ropes - 1) + 180);
        // A try may take as long after its last cut as the recorded solution does, and 150 steps more.
        const int settle = (best.outcome == 1 ? best.steps - level.cuts.back().step : 600) + 150;
        return solve_pace(level, bytes, base_name(argv[0]), grid, budget > 0 ? budget : PACE_BUDGET, horizon, settle,
                          size_t(list));
    }
    if (budget <= 0) budget = 1500;
    if (horizon <= 0) horizon = (level.cuts.empty() ? 120 : level.cuts.back().step) + 60;

    // Orders: every sequence of distinct ropes of the recorded length.
    std::vector<std::vector<int>> orders;
    std::vector<int> seq;
    std::vector<bool> used(size_t(ropes), false);
    auto build = [&](auto&& self) -> void {
        if (int(seq.size()) == cuts) {
            orders.push_back(seq);
            return;
        }
        for (int r = 0; r < ropes; ++r) {
            if (used[size_t(r)]) continue;
            used[size_t(r)] = true;
            seq.push_back(r);
            self(self);
            seq.pop_back();
            used[size_t(r)] = false;
        }
    };
    build(build);
    // Times: strictly rising steps on the grid; the grid widens until the tries fit the budget.
    auto count_times = [&](int g) {
        int slots = horizon / g + 1;
        double n = 1;  // slots choose cuts
        for (int k = 0; k < cuts; ++k) n = n * (slots - k) / (k + 1);
        return n < 0 ? 0.0 : n;
    };
    if (grid <= 0) {
        grid = 5;
        while (count_times(grid) * double(orders.size()) > budget && grid < horizon) grid += 5;
    }
    std::vector<std::vector<int>> times;
    std::vector<int> t;
    auto pick = [&](auto&& self, int from) -> void {
        if (int(t.size()) == cuts) {
            times.push_back(t);
            return;
        }
        for (int s = from; s <= horizon; s += grid) {
            t.push_back(s);
            self(self, s + grid);
            t.pop_back();
        }
    };
    pick(pick, 0);

    long tried = 0, won = 0;
    std::vector<std::string> shown;
    for (const auto& o : orders) {
        for (const auto& ts : times) {
            std::vector<LevelCut> plan;
            for (int k = 0; k < cuts; ++k) plan.push_back({o[size_t(k)], ts[size_t(k)]});
            RunResult r = level_run(bytes, plan, limit, false);
            ++tried;
            if (r.outcome != 1) continue;
            ++won;
            if (shown.size() < 12) shown.push_back(won_text(level, plan, bytes, r.steps));
        }
    }
    std::printf("%s: %d ropes, %d cuts, grid %d steps up to step %d\n", base_name(argv[0]).c_str(), ropes, cuts,
                grid, horizon);
    return print_solve_result(shown, tried, won);
}

// ---- show ----

int open_pack(const char* path) {
    packsys = new ko_packsystem();
    packsys->registertype(fourcc("IMAG"), lum_tex_load, lum_tex_unload);
    packsys->registertype(fourcc("OOID"), nullptr, nullptr);
    if (packsys->openpack(path) != 0) {
        std::fprintf(stderr, "tazzle-level: cannot open the pack %s\n", path);
        return -1;
    }
    return 0;
}

int parse_cuts(const Level& level, const std::string& list, std::vector<LevelCut>* cuts) {
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(',', pos);
        std::string item = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t at = item.find('@');
        int rope = -1;
        for (size_t r = 0; r < level.ropes.size(); ++r)
            if (at != std::string::npos && level.ropes[r].name == item.substr(0, at)) rope = int(r);
        if (rope < 0) {
            std::fprintf(stderr, "tazzle-level: bad cut \"%s\" (ROPE@STEP)\n", item.c_str());
            return -1;
        }
        cuts->push_back({rope, std::atoi(item.c_str() + at + 1)});
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return 0;
}

uint16_t trail_colour(int kind) {
    switch (kind) {
    case BALL_RED: return 0xF800;
    case BALL_GOLD: return 0xFFE0;
    case BALL_BLUE: return 0x041F;
    case BALL_GREEN: return 0x07E0;
    case BALL_PURPLE: return 0xC81F;
    default: return 0xFFFF;
    }
}

constexpr int SHEET_COLUMNS = 10;  // opening pictures a row on the contact sheet, each at half size

// Every level's opening picture at half size, ten to a row, level 1 at the top left.
int cmd_sheet(int argc, char** argv) {
    std::string out, pack = default_pack();
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pack" && i + 1 < argc) pack = argv[++i];
        else if (out.empty()) out = a;
        else return std::fputs(USAGE, stderr), 2;
    }
    if (out.empty()) return std::fputs(USAGE, stderr), 2;
    if (open_pack(pack.c_str()) != 0) return 1;
    level_tools_init();
    const std::vector<std::string> files = all_levels(levels_dir());
    if (files.empty()) return std::fputs("tazzle-level: no levels\n", stderr), 1;
    const int tile_w = LEVEL_SCREEN_W / 2, tile_h = LEVEL_SCREEN_H / 2;
    const int rows = (int(files.size()) + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    const int width = tile_w * SHEET_COLUMNS, height = tile_h * rows;
    std::vector<uint16_t> sheet(size_t(width) * size_t(height), 0);
    static uint16_t frame[LEVEL_SCREEN_W * LEVEL_SCREEN_H];
    for (size_t k = 0; k < files.size(); ++k) {
        Level level;
        std::vector<uint8_t> bytes;
        if (load(files[k], &level, &bytes) != 0) return 1;
        level_run(bytes, {}, 0, false, nullptr, 0);
        world_draw(frame, 0);
        const int left = int(k % SHEET_COLUMNS) * tile_w, top = int(k / SHEET_COLUMNS) * tile_h;
        // Each sheet pixel is the mean of a 2 x 2 block, channel by channel.
        for (int y = 0; y < tile_h; ++y)
            for (int x = 0; x < tile_w; ++x) {
                int r = 0, g = 0, b = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int p = frame[(2 * y + dy) * LEVEL_SCREEN_W + 2 * x + dx];
                        r += p >> 11;
                        g += (p >> 5) & 63;
                        b += p & 31;
                    }
                sheet[size_t(top + y) * size_t(width) + size_t(left + x)] =
                    uint16_t(((r / 4) << 11) | ((g / 4) << 5) | (b / 4));
            }
    }
    if (png_write_rgb565_sized(sheet.data(), width, height, out.c_str()) != 0) {
        std::fprintf(stderr, "tazzle-level: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d levels, %d x %d\n", out.c_str(), int(files.size()), width, height);
    return 0;
}

int cmd_show(int argc, char** argv) {
    std::string file, out, cut_spec, pack = default_pack();
    int step = 0;
    bool trails = false, solution = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--step" && i + 1 < argc) step = std::atoi(argv[++i]);
        else if (a == "--cuts" && i + 1 < argc) cut_spec = argv[++i];
        else if (a == "--pack" && i + 1 < argc) pack = argv[++i];
        else if (a == "--trails") trails = true;
        else if (a == "--solution") solution = true;
        else if (file.empty()) file = a;
        else if (out.empty()) out = a;
        else return std::fputs(USAGE, stderr), 2;
    }
    if (file.empty() || out.empty()) return std::fputs(USAGE, stderr), 2;
    if (open_pack(pack.c_str()) != 0) return 1;
    level_tools_init();
    Level level;
    std::vector<uint8_t> bytes;
    if (load(file, &level, &bytes) != 0) return 1;
    std::vector<LevelCut> cuts;
    if (solution) cuts = level.cuts;
    if (!cut_spec.empty() && parse_cuts(level, cut_spec, &cuts) != 0) return 1;

    std::vector<std::vector<Vec2>> paths;
    std::vector<int> kinds;  // per slot, the ball at step 0: a ball that leaves the world keeps its colour
    if (trails) {
        level_run(bytes, {}, 0, false, nullptr, 0);
        for (int s = 0; s < world.node_count; ++s)
            kinds.push_back(world.nodes[s] ? int(world.nodes[s]->kind - node_kinds) : BALL_STEEL);
        RunResult whole = level_run(bytes, cuts, LEVEL_MAX_STEPS, false);
        level_run(bytes, cuts, whole.steps + 30, false, &paths, whole.steps + 30);
    }
    RunResult r = level_run(bytes, cuts, step, false, nullptr, step);
    static uint16_t frame[LEVEL_SCREEN_W * LEVEL_SCREEN_H];
    world_draw(frame, 0);
    for (size_t s = 0; s < paths.size(); ++s) {
        const int kind = s < kinds.size() ? kinds[s] : BALL_STEEL;
        if (kind == BALL_ANCHOR) continue;
        for (const Vec2& p : paths[s]) {
            int x = p.x >> 16, y = p.y >> 16;
            if (x >= 0 && x < LEVEL_SCREEN_W && y >= 0 && y < LEVEL_SCREEN_H) frame[y * LEVEL_SCREEN_W + x] = trail_colour(kind);
        }
    }
    if (png_write_rgb565(frame, out.c_str()) != 0) {
        std::fprintf(stderr, "tazzle-level: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: step %d, %s", out.c_str(), r.steps, level_outcome_text(r.outcome));
    if (r.judged >= 0) std::printf(" (can no longer be won from step %d: %s)", r.judged, judge_reason_text(r.judge_reason));
    std::printf("\n");
    return 0;
}

// ---- dump ----

int cmd_dump(int argc, char** argv) {
    if (argc != 2) return std::fputs(USAGE, stderr), 2;
    if (open_pack(argv[0]) != 0) return 1;
    PackResource* res = packsys->getres(fourcc("OOID"), argv[1]);
    if (!res) {
        std::fprintf(stderr, "tazzle-level: no level \"%s\" in %s\n", argv[1], argv[0]);
        return 1;
    }
    const uint8_t* data = packsys->getdata(res);
    Level level;
    std::string error;
    if (level_decode(data, res->size, &level, &error) != 0) {
        std::fprintf(stderr, "tazzle-level: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::fputs(level_format(level).c_str(), stdout);
    return 0;
}

// ---- rate ----

int cmd_rate(int argc, char** argv) {
    std::vector<std::string> files;
    long plans = RATE_PLANS;
    uint64_t seed = RATE_SEED;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plans" && i + 1 < argc) {
            plans = std::atol(argv[++i]);
            if (plans < 1) return std::fputs(USAGE, stderr), 2;
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 0);
        } else if (a == "all") {
            std::vector<std::string> all = all_levels(levels_dir());
            files.insert(files.end(), all.begin(), all.end());
        } else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos && a.size() <= 2) {
            char name[16];
            std::snprintf(name, sizeof name, "/level%02d.txt", std::atoi(a.c_str()));
            files.push_back(levels_dir() + name);
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) return std::fputs(USAGE, stderr), 2;
    std::printf("%s\n", rate_header().c_str());
    RateRow total{"all", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, {}};
    for (const std::string& f : files) {
        Level level;
        std::vector<uint8_t> bytes;
        if (load(f, &level, &bytes) != 0) return 1;
        // Each level draws from its own stream, so one level's figures do not depend on the others.
        Random mix{seed};
        for (int i = 0; i < level_number(base_name(f)); ++i) mix.next();
        const RateRow row = rate_level(base_name(f), level, bytes, plans, mix.next());
        std::printf("%s\n", rate_line(row).c_str());
        for (const std::string& plan : row.false_plans) std::fprintf(stderr, "%s: false ending: %s\n", row.name.c_str(), plan.c_str());
        std::fflush(stdout);
        total.plans += row.plans;
        total.wins += row.wins;
        total.plans_recorded += row.plans_recorded;
        total.wins_recorded += row.wins_recorded;
        total.dead_plain += row.dead_plain;
        total.dead_judged += row.dead_judged;
        total.waiting += row.waiting;
        total.judged += row.judged;
        total.false_endings += row.false_endings;
    }
    if (files.size() > 1) std::printf("%s\n", rate_line(total).c_str());
    return total.dead_judged || total.false_endings ? 1 : 0;
}

// ---- code, decode ----

int cmd_code(int argc, char** argv) {
    if (argc != 1) return std::fputs(USAGE, stderr), 2;
    std::FILE* f = std::fopen(argv[0], "rb");
    if (!f) return std::fprintf(stderr, "tazzle-level: cannot read %s\n", argv[0]), 1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= size_t(LEVEL_CODE_MAX_SOURCE))
        text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::fprintf(stderr, "tazzle-level: cannot read %s\n", argv[0]), 1;
    if (text.size() > size_t(LEVEL_CODE_MAX_SOURCE))
        return std::fprintf(stderr, "tazzle-level: %s: longer than the %d bytes a level code may hold\n", argv[0],
                            LEVEL_CODE_MAX_SOURCE), 1;
    // A code is for playing: one that would not compile is refused here rather than by its receiver.
    Level level;
    std::string error;
    if (level_parse(text, argv[0], &level, &error) != 0) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    std::printf("%s\n", level_code_encode(text).c_str());
    return 0;
}

int cmd_decode(int argc, char** argv) {
    if (argc != 1) return std::fputs(USAGE, stderr), 2;
    std::string source, error;
    if (level_code_decode(argv[0], &source, &error) != 0)
        return std::fprintf(stderr, "tazzle-level: %s\n", error.c_str()), 1;
    std::fwrite(source.data(), 1, source.size(), stdout);
    return 0;
}

// ---- playthrough ----

// Script time of a frame: frames are 1/60 s apart, script times whole milliseconds.
long frame_ms(long frame) { return frame * 50 / 3; }

// Frames from a BEGIN tap to the first play frame: the 4-second introduction (241 frames of
// 166 ticks) after the frame that took the tap, and the frame whose timer read is dropped.
constexpr long INTRO_FRAMES = 242;
constexpr long GRACE_FRAMES = 62;    // the first frame whose tap closes a finished level
constexpr long SETTLE_FRAMES = 20;   // margin on every tap that only has to come late enough
constexpr long BACK_FRAMES = 90;     // from the closing tap to BEGIN on the options screen
constexpr long ENDGAME_FRAMES = 200; // from the last closing tap to the lift on the ending

int cmd_playthrough(int argc, char** argv) {
    if (argc < 1) return std::fputs(USAGE, stderr), 2;
    std::string dir = levels_dir();
    if (argc == 3 && std::strcmp(argv[1], "--levels") == 0) dir = argv[2];
    FILE* out = std::fopen(argv[0], "w");
    if (!out) return std::fprintf(stderr, "tazzle-level: cannot write %s\n", argv[0]), 1;
    std::fprintf(out, "# Generated by tazzle-level playthrough: a fresh player from the logo to the ending.\n");
    // The first run: logo, title, new player "ace", instructions, options.
    static const struct {
        long ms;
        int x, y;
        const char* what;
    } menus[] = {{3000, 120, 160, "logo"},         {4500, 120, 160, "title"},   {6000, 190, 221, "new player"},
                 {7500, 12, 177, "key a"},          {8000, 60, 201, "key c"},    {8500, 60, 153, "key e"},
                 {9500, 215, 264, "done"},          {11000, 210, 292, "instructions"}};
    for (const auto& m : menus) std::fprintf(out, "%ld tap %d %d  # %s\n", m.ms, m.x, m.y, m.what);
    long begin = 12500 * 3 / 50;  // frame of the first BEGIN tap
    std::vector<std::string> files = all_levels(dir);
    for (size_t n = 0; n < files.size(); ++n) {
        Level level;
        std::vector<uint8_t> bytes;
        if (load(files[n], &level, &bytes) != 0) return 1;
        RunResult r = level_run(bytes, level.cuts, LEVEL_MAX_STEPS, true);
        if (r.outcome != 1 || r.missed_tap >= 0) {
            std::fprintf(stderr, "tazzle-level: %s: the solution does not win\n", files[n].c_str());
            return 1;
        }
        std::fprintf(out, "# level %zu (%s)\n%ld tap 215 222  # begin\n", n + 1, base_name(files[n]).c_str(),
                     frame_ms(begin));
        const long play = begin + INTRO_FRAMES;  // play frame 0: no step yet
        for (size_t k = 0; k < level.cuts.size(); ++k) {
            // Frame i of play has run max(0, i - 1) steps when it takes its taps: the rope is
            // tapped SELECT_LEAD steps before the cut, then the scissors in frame step + 1.
            const long step = level.cuts[k].step;
            const long select = frame_ms(play + step + 1 - SELECT_LEAD), scissors = frame_ms(play + step + 1);
            std::fprintf(out, "%ld down %d %d  # select %s\n%ld up %d %d\n", select, r.taps[k].x, r.taps[k].y,
                         level.ropes[size_t(level.cuts[k].rope)].name.c_str(), select, r.taps[k].x, r.taps[k].y);
            std::fprintf(out, "%ld down 217 297  # scissors\n%ld up 217 297\n", scissors, scissors);
        }
        const long close = play + r.steps + GRACE_FRAMES + SETTLE_FRAMES;
        std::fprintf(out, "%ld tap 120 160  # won at step %d\n", frame_ms(close), r.steps);
        begin = close + BACK_FRAMES;
        if (n + 1 == files.size()) {
            const long lift = close + ENDGAME_FRAMES;
            std::fprintf(out, "%ld tap 120 160  # leave the ending\n", frame_ms(lift));
            std::fprintf(out, "%ld close\n", frame_ms(lift + 120));
            std::printf("%ld\n", frame_ms(lift + 120));
        }
    }
    std::fclose(out);
    return 0;
}

// ---- pack ----

// Every *.txt of a folder, in order.
std::vector<std::string> level_sources(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n[0] != '.' && n.compare(n.size() - 4, 4, ".txt") == 0) files.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

int cmd_pack(int argc, char** argv) {
    std::string dir, out, name, author;
    int window = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) out = argv[++i];
        else if (a == "--name" && i + 1 < argc) name = argv[++i];
        else if (a == "--author" && i + 1 < argc) author = argv[++i];
        else if (a == "--window" && i + 1 < argc) {
            window = std::atoi(argv[++i]);
            if (window < 1) return std::fputs(USAGE, stderr), 2;
        } else if (dir.empty() && a[0] != '-') dir = a;
        else return std::fputs(USAGE, stderr), 2;
    }
    if (dir.empty() || out.empty()) return std::fputs(USAGE, stderr), 2;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (name.empty()) name = base_name(dir).substr(0, size_t(LEVELPACK_NAME_MAX));
    if (!levelpack_name_ok(name))
        return std::fprintf(stderr, "tazzle-level: the pack's name must be 1 to %d plain characters\n",
                            LEVELPACK_NAME_MAX), 2;
    if (!levelpack_author_ok(author))
        return std::fprintf(stderr, "tazzle-level: the author must be at most %d plain characters\n",
                            LEVELPACK_AUTHOR_MAX), 2;
    const std::vector<std::string> files = level_sources(dir);
    if (files.empty() || files.size() > size_t(LEVELPACK_MAX_LEVELS))
        return std::fprintf(stderr, "tazzle-level: %s holds %zu level sources; a pack takes 1 to %d\n", dir.c_str(),
                            files.size(), LEVELPACK_MAX_LEVELS), 1;
    // Every level must pass the check before it goes into a pack.
    int failed = 0;
    std::vector<Level> levels;
    for (const std::string& f : files) {
        failed += check_one(f, window, false) != 0;
        Level level;
        std::string error;
        if (level_parse_file(f, &level, &error) == 0) levels.push_back(level);
    }
    if (failed) return std::fprintf(stderr, "tazzle-level: %d of %zu levels failed; no pack written\n", failed,
                                    files.size()), 1;
    ko_packwriter pack;
    pack.bytes = levelpack_build(name, author, levels);
    if (pack.save(out.c_str()) != 0) return std::fprintf(stderr, "tazzle-level: cannot write %s\n", out.c_str()), 1;
    std::printf("%s: level pack \"%s\", %zu levels, %zu bytes\n", out.c_str(), name.c_str(), levels.size(),
                pack.bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::fputs(USAGE, stderr), 2;
    const std::string cmd = argv[1];
    if (cmd == "show") return cmd_show(argc - 2, argv + 2);
    if (cmd == "sheet") return cmd_sheet(argc - 2, argv + 2);
    if (cmd == "code") return cmd_code(argc - 2, argv + 2);
    if (cmd == "decode") return cmd_decode(argc - 2, argv + 2);
    level_tools_init();
    if (cmd == "check") return cmd_check(argc - 2, argv + 2);
    if (cmd == "solve") return cmd_solve(argc - 2, argv + 2);
    if (cmd == "dump") return cmd_dump(argc - 2, argv + 2);
    if (cmd == "playthrough") return cmd_playthrough(argc - 2, argv + 2);
    if (cmd == "rate") return cmd_rate(argc - 2, argv + 2);
    if (cmd == "pack") return cmd_pack(argc - 2, argv + 2);
    std::fputs(USAGE, stderr);
    return 2;
}
