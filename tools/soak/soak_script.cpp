// tazzle-soak-script: writes one run of random input for the headless game, as
// a script that ends with a close. Taps lean towards the buttons of the screens
// and towards the ropes of the levels the players have reached (read from their
// files), a rope tap is often followed by the scissors, now and then the buttons
// are tapped in the order that leads into a level, and the mix holds long
// presses, drags, keys, focus changes and pause requests.
//   tazzle-soak-script SEED MILLISECONDS LEVELS_DIR SAVE_DIR [--keys]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "level_format.h"
#include "platform/platform.h"
#include "save/save.h"

namespace {

struct Area {
    int left, top, right, bottom;  // inclusive
};

// Every button of the menus, the keyboard, and the play screen's scissors and menu.
const Area BUTTONS[] = {
    {71, 113, 169, 129},   {71, 141, 169, 157},   {71, 169, 169, 185},   // pause menu
    {0, 212, 79, 228},     {161, 212, 239, 228},                         // confirm dialog
    {0, 153, 99, 169},     {0, 177, 99, 193},                            // music, sound
    {56, 118, 72, 134},    {168, 118, 184, 134},                         // level arrows
    {0, 214, 99, 230},     {191, 214, 239, 230},                         // back, play
    {0, 117, 239, 236},    {191, 256, 239, 272},                         // keyboard, done
    {0, 103, 239, 119},    {0, 127, 239, 143},    {0, 151, 239, 167},    {0, 175, 239, 191},  // slots
    {0, 213, 99, 229},     {141, 213, 239, 229},  {0, 297, 48, 319},    // delete, select, back
    {181, 281, 239, 304},                                                // title: play
    {196, 276, 239, 319},  {0, 286, 35, 319},                            // scissors, menu
};
const Area SCISSORS = {196, 276, 239, 319};

// The way from the title into a level: play, a slot, select or new player, a key and done
// for a name, continue past the instructions, play. Each step may be left out, so the
// walk also lands elsewhere.
const Area WAY_IN[] = {
    {181, 281, 239, 304},  // title: play
    {0, 103, 239, 191},    // a slot
    {141, 213, 239, 229},  // select or new player
    {0, 117, 239, 236},    // a key of the keyboard
    {191, 256, 239, 272},  // done
    {181, 281, 239, 304},  // instructions: continue
    {191, 214, 239, 230},  // options: play
};
const Area SCREEN = {0, 0, PLAT_SCREEN_W - 1, PLAT_SCREEN_H - 1};

const char* const KEYS[] = {"Escape", "Return", "Tab", "Shift+Tab", "Space", "Left", "Right", "Up",
                            "Down",   "Backspace", "Delete", "F11", "A", "Q", "Z", "1", "P"};

struct Point {
    int x, y;
};

std::mt19937 rng;

int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

Point inside(const Area& a) { return {uniform(a.left, a.right), uniform(a.top, a.bottom)}; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Points along the ropes of the level as it starts, away from their ends.
void add_rope_points(const std::string& path, std::vector<Point>* out) {
    Level level;
    std::string error;
    if (level_parse_file(path, &level, &error) != 0) return;
    for (const LevelRope& r : level.ropes) {
        int32_t ax, ay, bx, by;
        level_node_position(level, r.a, &ax, &ay);
        level_node_position(level, r.b, &bx, &by);
        for (int t = 1; t <= 4; ++t) {
            const double f = t / 5.0;
            const double x = (ax + (bx - double(ax)) * f) / 65536.0;
            const double y = (ay + (by - double(ay)) * f) / 65536.0;
            if (x >= 0 && x < PLAT_SCREEN_W && y >= 0 && y < PLAT_SCREEN_H) out->push_back({int(x), int(y)});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6 || (argc == 6 && std::string(argv[5]) != "--keys")) {
        std::fprintf(stderr, "usage: tazzle-soak-script SEED MILLISECONDS LEVELS_DIR SAVE_DIR [--keys]\n");
        return 2;
    }
    rng.seed(uint32_t(std::strtoul(argv[1], nullptr, 10)));
    const long length = std::strtol(argv[2], nullptr, 10);
    const std::string levels_dir = argv[3];
    const bool keys = argc == 6;

    // The levels within reach: each player's own and its neighbours, and the first for a new player.
    // The files are read here byte by byte: the game's own loader would replace a foreign one.
    std::vector<int> levels = {1};
    for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
        const std::string path = std::string(argv[4]) + "/save.00" + std::to_string(slot);
        uint8_t b[PLAYER_FILE_BYTES] = {};
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        const size_t got = std::fread(b, 1, sizeof b, f);
        std::fclose(f);
        if (got != sizeof b || b[4] == 0) continue;  // not a whole file, or a free slot
        const int level = int(int32_t(uint32_t(b[36]) | uint32_t(b[37]) << 8 | uint32_t(b[38]) << 16 |
                                      uint32_t(b[39]) << 24));
        for (int l = level - 1; l <= level + 1; ++l) levels.push_back(clamp(l, 1, 50));
    }
    std::vector<Point> ropes;
    for (int l : levels) {
        char name[32];
        std::snprintf(name, sizeof name, "/level%02d.txt", l);
        add_rope_points(levels_dir + name, &ropes);
    }

    long t = uniform(200, 3000);
    while (t < length) {
        const int pick = uniform(0, 99);
        if (pick < 8) {  // the way into a level
            for (const Area& a : WAY_IN) {
                if (uniform(0, 9) == 0) continue;
                const Point p = inside(a);
                std::printf("%ld tap %d %d\n", t, p.x, p.y);
                t += uniform(300, 1500);
            }
        } else if (pick < 36) {  // a button
            const Point p = inside(BUTTONS[uniform(0, int(sizeof BUTTONS / sizeof BUTTONS[0]) - 1)]);
            std::printf("%ld tap %d %d\n", t, p.x, p.y);
        } else if (pick < 62 && !ropes.empty()) {  // a rope, then often the scissors
            const Point r = ropes[size_t(uniform(0, int(ropes.size()) - 1))];
            std::printf("%ld tap %d %d\n", t, clamp(r.x + uniform(-5, 5), 0, 239), clamp(r.y + uniform(-5, 5), 0, 319));
            if (uniform(0, 2) > 0) {
                t += uniform(50, 900);
                const Point s = inside(SCISSORS);
                std::printf("%ld tap %d %d\n", t, s.x, s.y);
            }
        } else if (pick < 74) {  // anywhere
            const Point p = inside(SCREEN);
            std::printf("%ld tap %d %d\n", t, p.x, p.y);
        } else if (pick < 82) {  // a long hold, or a drag
            Point p = inside(SCREEN);
            std::printf("%ld down %d %d\n", t, p.x, p.y);
            const int moves = uniform(0, 1) ? uniform(1, 12) : 0;
            for (int m = 0; m < moves; ++m) {
                t += uniform(16, 200);
                p = {clamp(p.x + uniform(-40, 40), 0, 239), clamp(p.y + uniform(-40, 40), 0, 319)};
                std::printf("%ld move %d %d\n", t, p.x, p.y);
            }
            t += uniform(300, 4000);
            std::printf("%ld up %d %d\n", t, p.x, p.y);
        } else if (pick < 90 && keys) {  // a key, held, or typed text
            const char* key = KEYS[uniform(0, int(sizeof KEYS / sizeof KEYS[0]) - 1)];
            if (uniform(0, 3) == 0) {
                std::printf("%ld keydown %s\n", t, key);
                t += uniform(100, 2500);
                std::printf("%ld keyup %s\n", t, key);
            } else if (uniform(0, 3) == 0) {
                std::string text(1, char(uniform(33, 126)));  // the line must not end at its command
                for (int n = uniform(0, 7); n > 0; --n) text += char(uniform(32, 126));
                std::printf("%ld text %s\n", t, text.c_str());
            } else {
                std::printf("%ld key %s\n", t, key);
            }
        } else if (pick < 95) {  // the window loses the focus for a while
            std::printf("%ld focus-out\n", t);
            t += uniform(100, 6000);
            std::printf("%ld focus-in\n", t);
        } else if (keys) {
            std::printf("%ld pause-request\n", t);
        }
        t += uniform(40, 1800);
    }
    std::printf("%ld close\n", length);
    return 0;
}
