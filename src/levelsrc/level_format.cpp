// Level sources to "OOID" payloads and back. Kind numbers come from the
// content catalogue's own tables, so a name here always means what the game
// builds for that number.
#include "levelsrc/level_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "content/content.h"
#include "pack/pack.h"

namespace {

constexpr int32_t ONE = 0x10000;
// First word of the "HEAD" record; level_decode refuses any other value, so changing it makes
// previously compiled levels unreadable.
constexpr int32_t HEAD_VERSION = 1;
constexpr int DEFAULT_LAYER = 4;  // platforms and images sit behind the rigs unless told
// Used only to turn an "angle" given in degrees into raw radians in rig_line.
constexpr double PI = 3.14159265358979323846;

// The blanks that separate words: space, tab, line and page breaks, as the C locale has them.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Ties a source word to a catalogue kind number. Both lookups scan the table in order, so the
// first matching entry wins in either direction.
struct Named {
    const char* name;
    int kind;
};

const Named RIG_KINDS[] = {
    {"pot_red", RIG_POT_RED},       {"pot_gold", RIG_POT_GOLD},         {"pot_blue", RIG_POT_BLUE},
    {"pot_green", RIG_POT_GREEN},   {"pot_purple", RIG_POT_PURPLE},     {"sling1_short", RIG_SLING1_SHORT},
    {"sling1_long", RIG_SLING1_LONG}, {"sling2_a", RIG_SLING2_FIRST},   {"sling2_b", RIG_SLING2_SECOND},
    {"block", RIG_BLOCK},
};

const Named BALL_KINDS[] = {
    {"red", BALL_RED},     {"gold", BALL_GOLD},   {"blue", BALL_BLUE},   {"green", BALL_GREEN},
    {"purple", BALL_PURPLE}, {"steel", BALL_STEEL}, {"heavy", BALL_HEAVY}, {"anchor", BALL_ANCHOR},
};

const Named ROPE_KINDS[] = {
    {"hemp", ROPE_HEMP}, {"chain", ROPE_CHAIN}, {"pole", ROPE_POLE}, {"strong", ROPE_STRONG},
};

// Rig modes by word; rig_line also takes a plain integer here, and level_format writes one back
// when a mode has no word.
const Named MODES[] = {{"free", RIG_FREE}, {"pinned", RIG_PINNED}, {"fixed", RIG_FIXED}};

// Platforms by style and size; the catalogue's even kinds are wide, odd narrow.
const Named PLATFORM_KINDS[] = {
    {"steel_wide", 0},  {"steel_narrow", 1},  {"grass_wide", 2},   {"grass_narrow", 3},
    {"stone_wide", 4},  {"stone_narrow", 5},  {"ice_wide", 6},     {"ice_narrow", 7},
    {"wood_wide", 8},   {"wood_narrow", 9},   {"spring_wide", IMAGE_PLATFORM_SPECIAL1},
    {"spring_narrow", IMAGE_PLATFORM_SPECIAL2}, {"marble_wide", IMAGE_PLATFORM11},
    {"marble_narrow", IMAGE_PLATFORM12},
};

// Picture words for image lines. A kind found in both this table and PLATFORM_KINDS is written
// back by level_format as a platform line, because that table is checked first.
const Named PICTURE_KINDS[] = {
    {"space_background", IMAGE_SPACE_BACKGROUND},     {"space_layer1", IMAGE_SPACE_LAYER1},
    {"space_layer2", IMAGE_SPACE_LAYER2},             {"forest_background", IMAGE_FOREST_BACKGROUND},
    {"forest_layer2", IMAGE_FOREST_LAYER2},           {"clouds_background", IMAGE_CLOUDS_BACKGROUND},
    {"clouds_layer2", IMAGE_CLOUDS_LAYER2},           {"dungeon_background", IMAGE_DUNGEON_BACKGROUND},
    {"dungeon_layer2", IMAGE_DUNGEON_LAYER2},         {"cliff_background", IMAGE_CLIFF_BACKGROUND},
    {"cliff_layer1", IMAGE_CLIFF_LAYER1},             {"cliff_layer2", IMAGE_CLIFF_LAYER2},
    {"ice_background", IMAGE_ICE_BACKGROUND},         {"ice_layer2", IMAGE_ICE_LAYER2},
    {"marble_background", IMAGE_MARBLE_BACKGROUND},   {"marble_layer2", IMAGE_MARBLE_LAYER2},
};

// A theme line expands into these scene images; ground is what level_theme_ground reports.
struct Theme {
    const char* name;
    int background, layer1, layer2;  // scene image kinds; layer1 -1 when the theme has none
    double ground;                   // y of the second layer's ground line, centred at (120, 280)
};

// Indexed by theme number, which is the number stored in the "HEAD" chunk, so reordering entries
// changes the meaning of compiled levels.
const Theme THEMES[LEVEL_THEME_COUNT] = {
    {"space", IMAGE_SPACE_BACKGROUND, IMAGE_SPACE_LAYER1, IMAGE_SPACE_LAYER2, 271.5},
    {"forest", IMAGE_FOREST_BACKGROUND, -1, IMAGE_FOREST_LAYER2, 294.5},
    {"clouds", IMAGE_CLOUDS_BACKGROUND, -1, IMAGE_CLOUDS_LAYER2, 287.5},
    {"dungeon", IMAGE_DUNGEON_BACKGROUND, -1, IMAGE_DUNGEON_LAYER2, 267.5},
    {"cliff", IMAGE_CLIFF_BACKGROUND, IMAGE_CLIFF_LAYER1, IMAGE_CLIFF_LAYER2, 276.5},
    {"ice", IMAGE_ICE_BACKGROUND, -1, IMAGE_ICE_LAYER2, 272.5},
    {"marble", IMAGE_MARBLE_BACKGROUND, -1, IMAGE_MARBLE_LAYER2, 265.5},
};

// Where the theme line puts its pictures: centre and layer.
constexpr int32_t THEME_X = 120 * ONE, THEME_Y = 160 * ONE, GROUND_Y = 280 * ONE;
// Theme pictures sit on layers 0 to 2, in front of which DEFAULT_LAYER places ordinary platforms
// and images.
constexpr int32_t LAYER_BACKGROUND = 0, LAYER_FIRST = 1, LAYER_GROUND = 2;

// Returns -1 when the word is not in the table; kind() and rig_line then try the word as a plain
// number.
template <size_t N>
int find_kind(const Named (&table)[N], const std::string& word) {
    for (const Named& n : table)
        if (word == n.name) return n.kind;
    return -1;
}

// nullptr tells the formatter to write the raw number instead of a word.
template <size_t N>
const char* kind_name(const Named (&table)[N], int kind) {
    for (const Named& n : table)
        if (n.kind == kind) return n.name;
    return nullptr;
}

// ---- fixed point, as the world computes it ----

int32_t mul(int32_t a, int32_t b) {
    // 16.16 product through a 64-bit intermediate, then shifted back. For example, mul(0x18000,
    // 0x20000), which is 1.5 times 2, gives 0x30000 (3.0).
    return int32_t((int64_t(a) * int64_t(b)) >> 16);
}

// Distance in raw units: the deltas are cut to 32 bits, squared and summed in float, and the
// square root is truncated. For example, dx = 3*ONE and dy = 4*ONE gives 5*ONE.
int32_t length(int64_t dx, int64_t dy) {
    float x = float(int32_t(dx)), y = float(int32_t(dy));
    float sum = x * x + y * y;
    return int32_t(std::sqrt(double(sum)));
}

// angle is raw 16.16 radians. Both factors are scaled by 65535 and truncated, so angle 0 gives c =
// 65535 and s = 0.
void rig_axes(int32_t angle, int32_t* c, int32_t* s) {
    double a = double(float(angle) / 65536.0f);
    *c = int32_t(std::cos(a) * 65535.0);
    *s = int32_t(std::sin(a) * 65535.0);
}

// A number of pixels with up to 16 decimals, rounded to the nearest 1/65536; false when malformed.
bool parse_fixed(const std::string& s, int32_t* out) {
    // Accepts an optional sign, digits, and an optional point with more digits. "5.", ".5" and
    // "+2" all pass.
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t whole = 0;
    size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (s[i] - '0');
        // Capping the whole part at 30000 keeps whole*65536 + frac inside int32 range (30001*65536
        // is still below 2^31).
        if (whole > 30000) return false;
    }
    // The fraction as an exact ratio num / den, at most 17 digits.
    int64_t num = 0, den = 1;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
            // Stops before an 18th fraction digit, so den never exceeds 1e17 and the 128-bit
            // multiply below cannot overflow.
            if (den >= 100000000000000000LL) return false;
            num = num * 10 + (s[i] - '0');
            den *= 10;
        }
    }
    // Refuses "", "-" and "." (no digits), and any trailing character such as in "1e3" or "1,5".
    if (digits == 0 || i != s.size()) return false;
    // round(num * 65536 / den) without overflow: num < den <= 1e17, so split the multiply.
    __int128 scaled = (__int128)num * 65536 * 2 + den;
    // Computes floor((2*num*65536 + den) / (2*den)), which is the ratio rounded half up. For
    // "1.5": num 5, den 10, so (655360 + 10) / 20 = 32768, and raw = 65536 + 32768 = 98304.
    int64_t frac = int64_t(scaled / (2 * (__int128)den));
    int64_t raw = whole * 65536 + frac;
    *out = int32_t(negative ? -raw : raw);
    return true;
}

// The exact decimal of a 16.16 value: integers plain, fractions with every needed digit.
std::string format_fixed(int32_t raw) {
    // Works in 64 bits so negating INT32_MIN cannot overflow.
    int64_t v = raw;
    std::string sign = v < 0 ? "-" : "";
    if (v < 0) v = -v;
    int64_t whole = v >> 16;
    int64_t frac = v & 0xFFFF;
    std::string out = sign + std::to_string(whole);
    if (frac == 0) return out;
    out += '.';
    // frac / 65536 has at most 16 decimals.
    for (int d = 0; d < 16 && frac != 0; ++d) {
        // Each step multiplies the remaining fraction by ten and emits the integer part. Raw 1
        // becomes "0.0000152587890625", which parse_fixed reads back exactly.
        frac *= 10;
        out += char('0' + frac / 65536);
        frac %= 65536;
    }
    return out;
}

// Up to 11 characters covers "-2147483648". The *end test refuses trailing junk, and also a lone
// sign, where strtoll leaves end at the start.
bool parse_int(const std::string& s, int64_t low, int64_t high, int32_t* out) {
    if (s.empty() || s.size() > 11) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end || v < low || v > high) return false;
    *out = int32_t(v);
    return true;
}

// One to 40 characters; the first is a letter or '_', the rest letters, digits or '_'.
bool valid_name(const std::string& s) {
    if (s.empty() || s.size() > 40) return false;
    if (!(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum((unsigned char)c) || c == '_')) return false;
    return true;
}

// ---- the parser ----

struct Parser {
    std::string path;
    // One-based number of the line being parsed, used in every error message.
    int line = 0;
    std::string* error;
    Level* level;
    // A single namespace for all objects, tagged 'g' rig, 'n' node, 'r' rope, 'i' image, so a node
    // cannot reuse a rig's name. Theme pictures never enter it.
    std::map<std::string, std::pair<char, int>> names;  // name -> (object type, index)
    // The blank-separated words of the current line, with any '#' comment already removed.
    std::vector<std::string> words;

    // Always returns -1, so callers can write "return fail(...)". The message reads "path:line:
    // what".
    int fail(const std::string& what) {
        *error = path + ":" + std::to_string(line) + ": " + what;
        return -1;
    }

    int number(size_t i, const char* what, int32_t* out) {
        if (i >= words.size()) return fail(std::string("missing ") + what);
        if (!parse_fixed(words[i], out)) return fail(std::string("bad ") + what + " \"" + words[i] + "\"");
        return 0;
    }

    // Called last on each object line, once everything else has been checked, so the name check is
    // the final error a line can report.
    int new_name(size_t i, char type, int index) {
        if (i >= words.size()) return fail("missing name");
        const std::string& n = words[i];
        if (!valid_name(n)) return fail("bad name \"" + n + "\" (a letter, then letters, digits or _)");
        if (names.count(n)) return fail("the name \"" + n + "\" is used twice");
        names[n] = {type, index};
        return 0;
    }

    // The index of a named object of the given type, or -1 after reporting.
    int lookup(size_t i, char type, const char* what) {
        if (i >= words.size()) return fail(std::string("missing ") + what);
        auto it = names.find(words[i]);
        if (it == names.end()) return fail(std::string("unknown ") + what + " \"" + words[i] + "\"");
        if (it->second.first != type)
            return fail("\"" + words[i] + "\" is not a " + what);
        return it->second.second;
    }

    // Takes a table word or a plain number 0..63. On failure the message lists every word of the
    // table.
    template <size_t N>
    int kind(size_t i, const Named (&table)[N], const char* what, int32_t* out) {
        if (i >= words.size()) return fail(std::string("missing ") + what);
        int k = find_kind(table, words[i]);
        if (k < 0 && !parse_int(words[i], 0, 63, &k)) {
            std::string list;
            for (const Named& n : table) list += std::string(list.empty() ? "" : " ") + n.name;
            return fail(std::string("unknown ") + what + " \"" + words[i] + "\" (" + list + ")");
        }
        *out = k;
        return 0;
    }

    // Checked before an object is added, so each list holds at most LEVEL_MAX_OBJECTS entries.
    int room(size_t count, const char* what) {
        if (count >= size_t(LEVEL_MAX_OBJECTS))
            return fail(std::string("more than 256 ") + what);
        return 0;
    }

    // Screen edges are inclusive: x may be anywhere from 0 to LEVEL_SCREEN_W pixels, and y
    // likewise.
    int on_screen(int32_t x, int32_t y, const char* what) {
        if (x < 0 || x > LEVEL_SCREEN_W * ONE || y < 0 || y > LEVEL_SCREEN_H * ONE)
            return fail(std::string(what) + " off the screen at (" + format_fixed(x) + ", " + format_fixed(y) +
                        ")");
        return 0;
    }

    // The theme's pictures must be the first images, because level_decode recognises a theme only
    // by its leading images. That is why any earlier image blocks this line.
    int theme_line() {
        if (level->theme != LEVEL_NO_THEME || !level->images.empty())
            return fail("the theme comes once, before any platform or image");
        if (words.size() != 2) return fail("theme takes one name");
        for (int t = 0; t < LEVEL_THEME_COUNT; ++t) {
            if (words[1] != THEMES[t].name) continue;
            level->theme = t;
            const Theme& th = THEMES[t];
            // The theme's pictures have empty names and theme set true, so they take no name and
            // level_format skips them.
            level->images.push_back({"", th.background, THEME_X, THEME_Y, 0, 0, 0, 0, LAYER_BACKGROUND, true});
            if (th.layer1 >= 0)
                level->images.push_back({"", th.layer1, THEME_X, THEME_Y, 0, 0, 0, 0, LAYER_FIRST, true});
            level->images.push_back({"", th.layer2, THEME_X, GROUND_Y, 0, 0, 0, 0, LAYER_GROUND, true});
            return 0;
        }
        // "none" adds nothing and leaves theme unchanged.
        if (words[1] == "none") return 0;
        return fail("unknown theme \"" + words[1] + "\" (space forest clouds dungeon cliff ice marble)");
    }

    // Syntax: rig NAME KIND MODE X Y [angle DEG]. X and Y are the rig's screen position.
    int rig_line() {
        if (room(level->rigs.size(), "rigs") < 0) return -1;
        LevelRig r{};
        if (words.size() < 6) return fail("rig NAME KIND MODE X Y [angle DEG]");
        r.name = words[1];
        if (kind(2, RIG_KINDS, "rig kind", &r.kind) < 0) return -1;
        int mode = find_kind(MODES, words[3]);
        // A mode may be a word or any integer within ±1000000.
        if (mode < 0 && !parse_int(words[3], -1000000, 1000000, &mode))
            return fail("unknown rig mode \"" + words[3] + "\" (free pinned fixed)");
        r.mode = mode;
        if (number(4, "x", &r.x) < 0 || number(5, "y", &r.y) < 0) return -1;
        size_t i = 6;
        if (i < words.size() && words[i] == "angle") {
            if (i + 1 >= words.size()) return fail("missing angle");
            std::string a = words[i + 1];
            bool radians = a.size() > 3 && a.compare(a.size() - 3, 3, "rad") == 0;
            if (radians) a.resize(a.size() - 3);
            int32_t v;
            if (!parse_fixed(a, &v)) return fail("bad angle \"" + words[i + 1] + "\"");
            // A plain angle is in degrees; a "rad" suffix takes raw radians as given. For example,
            // "angle 90" gives v = 90*ONE, then 90 * PI / 180 * 65536 ≈ 102943.7, rounded to
            // 102944.
            r.angle = radians ? v : int32_t(std::llround(double(v) / ONE * PI / 180.0 * ONE));
            i += 2;
        }
        if (i != words.size()) return fail("unexpected \"" + words[i] + "\"");
        if (on_screen(r.x, r.y, "rig") < 0) return -1;
        if (new_name(1, 'g', int(level->rigs.size())) < 0) return -1;
        level->rigs.push_back(r);
        return 0;
    }

    // A node with "on RIG" gives its position as an offset in the rig's rotated frame; otherwise
    // it gives screen coordinates.
    int node_line() {
        if (room(level->nodes.size(), "nodes") < 0) return -1;
        LevelNode n{};
        // -1 marks a free node. Left zero-initialised, it would mean the first rig.
        n.rig = -1;
        if (words.size() < 5) return fail("node NAME BALL X Y [on RIG]");
        n.name = words[1];
        if (kind(2, BALL_KINDS, "ball", &n.kind) < 0) return -1;
        if (number(3, "x", &n.x) < 0 || number(4, "y", &n.y) < 0) return -1;
        size_t i = 5;
        if (i < words.size() && words[i] == "on") {
            n.rig = lookup(i + 1, 'g', "rig");
            if (n.rig < 0) return -1;
            i += 2;
        }
        if (i != words.size()) return fail("unexpected \"" + words[i] + "\"");
        // The node is pushed before the check because level_node_position reads it from the level
        // in order to test its world position.
        level->nodes.push_back(n);
        int32_t x, y;
        level_node_position(*level, int(level->nodes.size()) - 1, &x, &y);
        if (on_screen(x, y, "node") < 0) return -1;
        return new_name(1, 'n', int(level->nodes.size()) - 1);
    }

    // Syntax: rope NAME TYPE A B [rest LEN] [last LEN]. Both nodes must already be named, and they
    // must differ.
    int rope_line() {
        if (room(level->ropes.size(), "ropes") < 0) return -1;
        LevelRope r{};
        if (words.size() < 5) return fail("rope NAME TYPE A B [rest LEN] [last LEN]");
        r.name = words[1];
        if (kind(2, ROPE_KINDS, "rope type", &r.kind) < 0) return -1;
        r.a = lookup(3, 'n', "node");
        if (r.a < 0) return -1;
        r.b = lookup(4, 'n', "node");
        if (r.b < 0) return -1;
        if (r.a == r.b) return fail("a rope joins two different nodes");
        int32_t ax, ay, bx, by;
        level_node_position(*level, r.a, &ax, &ay);
        level_node_position(*level, r.b, &bx, &by);
        // Both lengths default to the present distance between the nodes' world positions,
        // computed the same way level_format does, so a default length is never written out.
        r.rest = r.last = length(int64_t(ax) - bx, int64_t(ay) - by);
        // Options come in keyword-value pairs. A repeated keyword overwrites the earlier value,
        // and a keyword without a value reports a missing number.
        for (size_t i = 5; i < words.size(); i += 2) {
            int32_t* field = words[i] == "rest" ? &r.rest : words[i] == "last" ? &r.last : nullptr;
            if (!field) return fail("unexpected \"" + words[i] + "\"");
            if (number(i + 1, words[i].c_str(), field) < 0) return -1;
        }
        if (new_name(1, 'r', int(level->ropes.size())) < 0) return -1;
        level->ropes.push_back(r);
        return 0;
    }

    // Platform and image lines build the same record; only the table used to read KIND differs.
    int image_line(bool platform) {
        if (room(level->images.size(), "platforms and images") < 0) return -1;
        LevelImage im{};
        im.layer = DEFAULT_LAYER;
        if (words.size() < 5) return fail(std::string(platform ? "platform" : "image") + " NAME KIND X Y ...");
        im.name = words[1];
        // kind() returns 0 or -1, so any nonzero result is a failure that has already been
        // reported.
        if (platform ? kind(2, PLATFORM_KINDS, "platform", &im.kind) : kind(2, PICTURE_KINDS, "picture", &im.kind))
            return -1;
        if (number(3, "x", &im.x) < 0 || number(4, "y", &im.y) < 0) return -1;
        size_t i = 5;
        while (i < words.size()) {
            if (words[i] == "layer") {
                if (i + 1 >= words.size() || !parse_int(words[i + 1], -1000, 1000, &im.layer))
                    return fail("bad layer");
                i += 2;
            } else if (words[i] == "drift") {
                if (number(i + 1, "drift vx", &im.vx) < 0 || number(i + 2, "drift vy", &im.vy) < 0) return -1;
                // Syntax: drift VX VY FROM UNTIL, where VX and VY are fixed-point and FROM and
                // UNTIL are integers.
                if (i + 4 >= words.size() || !parse_int(words[i + 3], INT32_MIN, INT32_MAX, &im.move_from) ||
                    !parse_int(words[i + 4], INT32_MIN, INT32_MAX, &im.move_until))
                    return fail("drift VX VY FROM UNTIL");
                // The game steps its scene images at time 0 only.
                if ((im.vx || im.vy) && !(im.move_from <= 0 && 0 < im.move_until))
                    return fail("a drift window that leaves out time 0 never moves in the game");
                // For example, "drift 1 0 0 100" passes and "drift 1 0 5 100" is refused, while
                // "drift 0 0 5 100" passes because it describes no motion.
                i += 5;
            } else {
                return fail("unexpected \"" + words[i] + "\"");
            }
        }
        if (on_screen(im.x, im.y, platform ? "platform" : "image") < 0) return -1;
        if (new_name(1, 'i', int(level->images.size())) < 0) return -1;
        level->images.push_back(im);
        return 0;
    }

    // Builds the recorded solution. For example, after "cut a 10", a line "cut b 11" is refused
    // and "cut b 12" is accepted.
    int cut_line() {
        if (words.size() != 3) return fail("cut ROPE STEP");
        LevelCut c{};
        c.rope = lookup(1, 'r', "rope");
        if (c.rope < 0) return -1;
        if (!parse_int(words[2], 0, LEVEL_MAX_STEPS, &c.step)) return fail("bad step \"" + words[2] + "\" (0..3600)");
        for (const LevelCut& d : level->cuts)
            if (d.rope == c.rope) return fail("the rope \"" + words[1] + "\" is cut twice");
        // A player needs one frame to select the rope and the next to cut it.
        if (!level->cuts.empty() && c.step < level->cuts.back().step + 2)
            return fail("cuts come in order, at least 2 steps apart");
        level->cuts.push_back(c);
        return 0;
    }

    // trap ROPE@STEP ...: each rope once, in order, at least 2 steps apart, like the recorded solution.
    int trap_line() {
        if (words.size() < 2) return fail("trap ROPE@STEP [ROPE@STEP ...]");
        // Keeps the source line with the trap. Each trap is checked on its own, against neither
        // the cuts nor other traps.
        LevelTrap t{{}, line};
        for (size_t i = 1; i < words.size(); ++i) {
            const std::string& w = words[i];
            const size_t at = w.find('@');
            if (at == std::string::npos || at == 0) return fail("bad trap cut \"" + w + "\" (ROPE@STEP)");
            LevelCut c{};
            const std::string rope = w.substr(0, at), step = w.substr(at + 1);
            c.rope = -1;
            // Finds ropes through the ropes list rather than the names map. Only ropes from
            // earlier lines exist at this point.
            for (size_t k = 0; k < level->ropes.size(); ++k)
                if (level->ropes[k].name == rope) c.rope = int32_t(k);
            if (c.rope < 0) return fail("unknown rope \"" + rope + "\"");
            if (!parse_int(step, 0, LEVEL_MAX_STEPS, &c.step)) return fail("bad step \"" + step + "\" (0..3600)");
            for (const LevelCut& d : t.cuts)
                if (d.rope == c.rope) return fail("the rope \"" + rope + "\" is cut twice");
            if (!t.cuts.empty() && c.step < t.cuts.back().step + 2)
                return fail("cuts come in order, at least 2 steps apart");
            t.cuts.push_back(c);
        }
        level->traps.push_back(t);
        return 0;
    }

    // Lines and words are cut by hand rather than with string streams, which would bring the whole
    // of iostreams into the browser's build for this one loop.
    int parse(const std::string& text) {
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string raw = text.substr(start, end - start);
            // Moving past the newline means a final "\n" produces no extra empty line.
            start = end + 1;
            ++line;
            std::string body = raw.substr(0, raw.find('#'));
            words.clear();
            for (size_t at = 0; at < body.size();) {
                while (at < body.size() && is_blank(body[at])) ++at;
                size_t stop = at;
                while (stop < body.size() && !is_blank(body[stop])) ++stop;
                if (stop > at) words.push_back(body.substr(at, stop - at));
                at = stop;
            }
            if (words.empty()) continue;
            const std::string& key = words[0];
            int r;
            if (key == "theme") r = theme_line();
            else if (key == "idea") {
                // The idea keeps its inner spacing as written, trimmed of spaces and tabs at the
                // start and of spaces, tabs and '\r' at the end. A later idea line replaces an
                // earlier one.
                size_t at = body.find("idea") + 4;
                size_t from = body.find_first_not_of(" \t", at), to = body.find_last_not_of(" \t\r");
                level->idea = from == std::string::npos ? "" : body.substr(from, to - from + 1);
                r = 0;
            } else if (key == "rig") r = rig_line();
            else if (key == "node") r = node_line();
            else if (key == "rope") r = rope_line();
            else if (key == "platform") r = image_line(true);
            else if (key == "image") r = image_line(false);
            else if (key == "cut") r = cut_line();
            else if (key == "trap") r = trap_line();
            else r = fail("unknown line \"" + key + "\" (theme idea rig node rope platform image cut trap)");
            // The first bad line ends parsing; its message is already in *error.
            if (r < 0) return -1;
        }
        return 0;
    }
};

// Writes a little-endian 32-bit word, the encoding get() reads back.
void put(std::vector<uint8_t>* out, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(u >> (8 * i)));
}

// Word i of the record at p, read little-endian.
int32_t get(const uint8_t* p, int i) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= uint32_t(p[4 * i + k]) << (8 * k);
    return int32_t(u);
}

}  // namespace

// Gives "none" for any index outside the theme table, which is the word level_format writes for an
// unthemed level.
const char* level_theme_name(int theme) {
    return theme >= 0 && theme < LEVEL_THEME_COUNT ? THEMES[theme].name : "none";
}

// With no theme, the ground is the screen's bottom edge.
double level_theme_ground(int theme) {
    return theme >= 0 && theme < LEVEL_THEME_COUNT ? THEMES[theme].ground : double(LEVEL_SCREEN_H);
}

const char* level_rope_kind_name(int kind) {
    const char* n = kind_name(ROPE_KINDS, kind);
    return n ? n : "";
}

// Free nodes return their stored position. Rig nodes rotate their offset by the rig's angle and
// add the rig's position, with the sums done in uint32 so they wrap.
void level_node_position(const Level& level, int node, int32_t* x, int32_t* y) {
    const LevelNode& n = level.nodes[size_t(node)];
    if (n.rig < 0) {
        *x = n.x;
        *y = n.y;
        return;
    }
    const LevelRig& r = level.rigs[size_t(n.rig)];
    int32_t c, s;
    // With angle 0, c is 65535, so a node offset (10, 0) on a rig at (100, 50) lands at x = 655350
    // + 100*ONE, just under 110 pixels, and y = 50*ONE.
    rig_axes(r.angle, &c, &s);
    *x = int32_t(uint32_t(mul(c, n.x)) + uint32_t(mul(-s, n.y)) + uint32_t(r.x));
    *y = int32_t(uint32_t(mul(s, n.x)) + uint32_t(mul(c, n.y)) + uint32_t(r.y));
}

// Clears *out first, so a refused source leaves only what was parsed up to the failing line.
int level_parse(const std::string& text, const std::string& path, Level* out, std::string* error) {
    *out = Level{};
    Parser p;
    p.path = path;
    p.error = error;
    p.level = out;
    // Some editors start a UTF-8 file with a byte-order mark; it is no part of the first line.
    static const char BOM[] = "\xEF\xBB\xBF";
    const bool bom = text.compare(0, 3, BOM) == 0;
    if (p.parse(bom ? text.substr(3) : text) < 0) return -1;
    // A level needs a theme, or at least one image, before it is accepted.
    if (out->theme == LEVEL_NO_THEME && out->images.empty()) {
        p.line = 1;
        return p.fail("no theme line (theme space|forest|clouds|dungeon|cliff|ice|marble)");
    }
    return 0;
}

int level_parse_file(const std::string& path, Level* out, std::string* error) {
    // Binary mode keeps '\r' bytes, which the parser treats as blanks.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot read the file";
        return -1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return level_parse(ss.str(), path, out, error);
}

// Writes five chunks in the fixed order level_decode expects, with records of 4, 8, 6, 5 and 8
// words. Names, the idea, cuts and traps are not part of the payload.
std::vector<uint8_t> level_compile(const Level& level) {
    std::vector<uint8_t> head, rigs, nodes, ropes, images;
    put(&head, HEAD_VERSION);
    put(&head, level.theme);
    put(&head, 0);
    put(&head, 0);
    for (const LevelRig& r : level.rigs) {
        // Rig words: kind, x, y, 0, 0, angle, 0, mode. level_decode refuses a record whose zero
        // words are set.
        for (int32_t w : {r.kind, r.x, r.y, 0, 0, r.angle, 0, r.mode}) put(&rigs, w);
    }
    for (const LevelNode& n : level.nodes) {
        // Node words: kind, x, y, 0, 0, rig index, where -1 means free.
        for (int32_t w : {n.kind, n.x, n.y, 0, 0, n.rig}) put(&nodes, w);
    }
    for (const LevelRope& r : level.ropes) {
        for (int32_t w : {r.kind, r.a, r.b, r.rest, r.last}) put(&ropes, w);
    }
    for (const LevelImage& i : level.images) {
        for (int32_t w : {i.kind, i.x, i.y, i.vx, i.vy, i.move_from, i.move_until, i.layer}) put(&images, w);
    }
    ko_packwriter w;
    // Lists with no objects are still written, as empty chunks.
    w.add(fourcc("HEAD"), "", head.data(), uint32_t(head.size()));
    w.add(fourcc("RIGS"), "", rigs.data(), uint32_t(rigs.size()));
    w.add(fourcc("NODS"), "", nodes.data(), uint32_t(nodes.size()));
    w.add(fourcc("STRS"), "", ropes.data(), uint32_t(ropes.size()));
    w.add(fourcc("IMGS"), "", images.data(), uint32_t(images.size()));
    return w.bytes;
}

// Checks each chunk's tag, its record count and every cross-index. It gives the objects made-up
// names "rig1", "node1" and so on, all valid names, so level_format output parses back.
int level_decode(const uint8_t* data, uint32_t size, Level* out, std::string* error) {
    *out = Level{};
    ko_chunkreader reader(data, 0, size);
    static const char* const order[] = {"HEAD", "RIGS", "NODS", "STRS", "IMGS"};
    // Record sizes in bytes for the chunks in order, matching the word counts level_compile
    // writes.
    static const uint32_t record[] = {16, 32, 24, 20, 32};
    for (int c = 0; c < 5; ++c) {
        FourCC tag;
        const char* name;
        uint32_t length;
        const uint8_t* p;
        if (!reader.next(&tag, &name, &length, &p)) {
            *error = std::string("the level ends before its \"") + order[c] + "\" chunk";
            return -1;
        }
        const char* t = order[c];
        FourCC want = uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
                      uint32_t(uint8_t(t[3])) << 24;
        if (tag != want) {
            *error = std::string("expected a \"") + order[c] + "\" chunk";
            return -1;
        }
        // A size must be a whole number of records, at most 256 of them, and "HEAD" must hold
        // exactly one record.
        if (length % record[c] != 0 || (c == 0 && length != 16) || length / record[c] > 256) {
            *error = std::string("the \"") + order[c] + "\" chunk has a size that is not whole records";
            return -1;
        }
        uint32_t count = length / record[c];
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* r = p + i * record[c];
            std::string idx = std::to_string(i + 1);
            if (c == 0) {
                out->theme = get(r, 1);
                if (get(r, 0) != HEAD_VERSION || get(r, 2) || get(r, 3) || out->theme < -1 ||
                    out->theme >= LEVEL_THEME_COUNT) {
                    *error = "the \"HEAD\" chunk is not one this compiler writes";
                    return -1;
                }
            } else if (c == 1) {
                if (get(r, 3) || get(r, 4) || get(r, 6)) {
                    *error = "a rig record uses words the game ignores";
                    return -1;
                }
                // Word 7 is the mode and word 5 the angle, as level_compile lays them out.
                out->rigs.push_back({"rig" + idx, get(r, 0), get(r, 7), get(r, 1), get(r, 2), get(r, 5)});
            } else if (c == 2) {
                int32_t rig = get(r, 5);
                // A node may name only a rig decoded before it. Rigs come first, so any index
                // within the rigs list is valid.
                if (get(r, 3) || get(r, 4) || rig < -1 || rig >= int32_t(out->rigs.size())) {
                    *error = "a node record names no rig or uses words the game ignores";
                    return -1;
                }
                out->nodes.push_back({"node" + idx, get(r, 0), get(r, 1), get(r, 2), rig});
            } else if (c == 3) {
                int32_t a = get(r, 1), b = get(r, 2);
                int32_t n = int32_t(out->nodes.size());
                // Refuses a rope with both ends on one node, the same rule rope_line applies.
                if (a < 0 || b < 0 || a >= n || b >= n || a == b) {
                    *error = "a rope record names a missing node";
                    return -1;
                }
                out->ropes.push_back({"rope" + idx, get(r, 0), a, b, get(r, 3), get(r, 4)});
            } else {
                out->images.push_back({"image" + idx, get(r, 0), get(r, 1), get(r, 2), get(r, 3), get(r, 4),
                                       get(r, 5), get(r, 6), get(r, 7), false});
            }
        }
    }
    FourCC tag;
    const char* name;
    uint32_t length;
    const uint8_t* p;
    // Any further chunk or trailing byte after the five chunks refuses the level.
    if (reader.next(&tag, &name, &length, &p) || reader.pos != reader.end) {
        *error = "the level holds more than its five chunks";
        return -1;
    }
    // Kinds are limited to 0..63, the same range kind() accepts as plain numbers.
    for (const auto& r : out->rigs)
        if (r.kind < 0 || r.kind > 63) return *error = "a rig kind outside 0..63", -1;
    for (const auto& n : out->nodes)
        if (n.kind < 0 || n.kind > 63) return *error = "a node kind outside 0..63", -1;
    for (const auto& r : out->ropes)
        if (r.kind < 0 || r.kind > 63) return *error = "a rope kind outside 0..63", -1;
    for (const auto& i : out->images)
        if (i.kind < 0 || i.kind > 63) return *error = "an image kind outside 0..63", -1;
    // The theme's pictures, when they lie where the theme line puts them, become that line again.
    if (out->theme >= 0) {
        // Runs theme_line on an empty level to get exactly the pictures a theme line would add.
        // Any change to theme_line therefore changes what this check accepts.
        Level expect;
        Parser p2;
        std::string ignored;
        p2.error = &ignored;
        p2.level = &expect;
        p2.words = {"theme", THEMES[out->theme].name};
        p2.theme_line();
        bool same = out->images.size() >= expect.images.size();
        for (size_t i = 0; same && i < expect.images.size(); ++i) {
            const LevelImage &a = out->images[i], &b = expect.images[i];
            // A theme picture must match in kind, position and layer, and must have no drift at
            // all.
            same = a.kind == b.kind && a.x == b.x && a.y == b.y && a.vx == 0 && a.vy == 0 && a.move_from == 0 &&
                   a.move_until == 0 && a.layer == b.layer;
        }
        if (!same) {
            *error = "the level's first pictures are not those of its theme";
            return -1;
        }
        // Marking them lets level_format write a theme line in their place instead of image lines.
        for (size_t i = 0; i < expect.images.size(); ++i) out->images[i].theme = true;
    }
    return 0;
}

// Writes the theme, rigs, nodes, ropes, images, cuts and traps in that order, so each name is
// defined before the lines that refer to it, as lookup requires.
std::string level_format(const Level& level) {
    std::ostringstream o;
    o << "theme " << level_theme_name(level.theme) << "\n";
    if (!level.idea.empty()) o << "idea " << level.idea << "\n";
    for (const LevelRig& r : level.rigs) {
        const char* k = kind_name(RIG_KINDS, r.kind);
        const char* m = kind_name(MODES, r.mode);
        o << "rig " << r.name << " " << (k ? k : std::to_string(r.kind)) << " " << (m ? m : std::to_string(r.mode))
          << " " << format_fixed(r.x) << " " << format_fixed(r.y);
        // Written in raw radians with "rad", so the value parses back exactly rather than going
        // through the degree conversion.
        if (r.angle) o << " angle " << format_fixed(r.angle) << "rad";
        o << "\n";
    }
    for (size_t i = 0; i < level.nodes.size(); ++i) {
        const LevelNode& n = level.nodes[i];
        const char* k = kind_name(BALL_KINDS, n.kind);
        o << "node " << n.name << " " << (k ? k : std::to_string(n.kind)) << " " << format_fixed(n.x) << " "
          << format_fixed(n.y);
        if (n.rig >= 0) o << " on " << level.rigs[size_t(n.rig)].name;
        o << "\n";
    }
    for (const LevelRope& r : level.ropes) {
        const char* k = kind_name(ROPE_KINDS, r.kind);
        int32_t ax, ay, bx, by;
        level_node_position(level, r.a, &ax, &ay);
        level_node_position(level, r.b, &bx, &by);
        int32_t d = length(int64_t(ax) - bx, int64_t(ay) - by);
        o << "rope " << r.name << " " << (k ? k : std::to_string(r.kind)) << " " << level.nodes[size_t(r.a)].name
          << " " << level.nodes[size_t(r.b)].name;
        // Lengths equal to the recomputed distance are left out, because rope_line restores them
        // as its default.
        if (r.rest != d) o << " rest " << format_fixed(r.rest);
        if (r.last != d) o << " last " << format_fixed(r.last);
        o << "\n";
    }
    for (const LevelImage& im : level.images) {
        if (im.theme) continue;
        const char* pk = kind_name(PLATFORM_KINDS, im.kind);
        const char* ik = kind_name(PICTURE_KINDS, im.kind);
        o << (pk ? "platform " : "image ") << im.name << " "
          << (pk ? pk : ik ? ik : std::to_string(im.kind)) << " " << format_fixed(im.x) << " " << format_fixed(im.y);
        // Options that still hold the parser's defaults are omitted.
        if (im.layer != DEFAULT_LAYER) o << " layer " << im.layer;
        if (im.vx || im.vy || im.move_from || im.move_until)
            o << " drift " << format_fixed(im.vx) << " " << format_fixed(im.vy) << " " << im.move_from << " "
              << im.move_until;
        o << "\n";
    }
    // Cuts and traps refer to ropes by name, so these lines come after every rope.
    for (const LevelCut& c : level.cuts) o << "cut " << level.ropes[size_t(c.rope)].name << " " << c.step << "\n";
    for (const LevelTrap& t : level.traps) {
        o << "trap";
        for (const LevelCut& c : t.cuts) o << " " << level.ropes[size_t(c.rope)].name << "@" << c.step;
        o << "\n";
    }
    return o.str();
}
