// Sound recipes: parsing and synthesis (see audio_recipe.h).
//
// Recipe lines:
//   peak 0.7                 loudest sample as a fraction of full scale
//   length 0.4               seconds of a one-shot sound (else: end of its last timed layer)
//   loop 0.20 0.25           instruments: loop start and length in seconds
//   release 0.15             instruments: fade after the loop end, in seconds
//   tune 6                   instruments: raise every ratio= layer by so many cents
//   tone <wave> key=value... one layer; waves: sine triangle square saw pulse partials noise
//
// Everything is computed in double precision from the recipe alone (noise comes from a
// seeded xorshift generator), so the same recipe always gives the same bytes.
#include "audio_recipe.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "pack/pack.h"
#include "pakbuild.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TOP_PARTIAL_HZ = 10000;  // partials above this would fold back at 22050 Hz

// The wave names a tone line accepts; known_wave matches against them, while the parse error
// message spells the same names out by hand, so both need changing together.
const char* const WAVES[] = {"sine", "triangle", "square", "saw", "pulse", "partials", "noise"};

bool known_wave(const std::string& w) {
    for (const char* k : WAVES) {
        if (w == k) return true;
    }
    return false;
}

// key=value option of a tone line, stored into the layer; -1 with *msg on error.
int set_layer_option(RecipeLayer* l, const std::string& key, const std::string& value, std::string* msg) {
    // Each item is "ratio" or "ratio:amp", with amp 1 when there is no colon, so "1,2:0.5,3" gives
    // ratios 1, 2, 3 and amps 1, 0.5, 1. Items are appended, so a second partials= on the same
    // line extends the first list.
    if (key == "partials") {
        // ratio:amp,ratio:amp,...
        std::stringstream ss(value);
        std::string item;
        while (std::getline(ss, item, ',')) {
            size_t colon = item.find(':');
            double r = 0, a = 1;
            if (colon == std::string::npos ? audio_number(item, &r) != 0
                                           : audio_number(item.substr(0, colon), &r) != 0 ||
                                                 audio_number(item.substr(colon + 1), &a) != 0) {
                *msg = "bad partial '" + item + "' (want ratio:amplitude)";
                return -1;
            }
            if (r <= 0) {
                *msg = "partial ratio must be positive";
                return -1;
            }
            l->partial_ratio.push_back(r);
            l->partial_amp.push_back(a);
        }
        // An empty value yields no items from getline, so it lands here rather than in the
        // per-item checks.
        if (l->partial_ratio.empty()) {
            *msg = "empty partials list";
            return -1;
        }
        return 0;
    }
    double v = 0;
    // Every key other than partials must have a numeric value, checked before the key is looked
    // up, so an unknown key with a non-numeric value reports the number error first.
    if (audio_number(value, &v) != 0) {
        *msg = "'" + key + "' wants a number, not '" + value + "'";
        return -1;
    }
    // Table of pointers to RecipeLayer double members with their inclusive minimum, so one loop
    // validates and stores every plain numeric option; keys not found here fall through to ratio,
    // harmonics and seed.
    struct Field {
        const char* key;
        double RecipeLayer::*field;
        double min;
    };
    static const Field fields[] = {
        {"freq", &RecipeLayer::freq, 0.01},       {"to", &RecipeLayer::to, 0.01},
        {"at", &RecipeLayer::at, 0},              {"dur", &RecipeLayer::dur, 0.001},
        {"amp", &RecipeLayer::amp, 0},            {"attack", &RecipeLayer::attack, 0.0005},
        {"decay", &RecipeLayer::decay, 0},        {"sustain", &RecipeLayer::sustain, 0},
        {"fade", &RecipeLayer::fade, 0.0005},     {"duty", &RecipeLayer::duty, 0.01},
        {"lowpass", &RecipeLayer::lowpass, 1},    {"highpass", &RecipeLayer::highpass, 1},
        {"bandpass", &RecipeLayer::bandpass, 1},  {"q", &RecipeLayer::q, 0.1},
        {"hdecay", &RecipeLayer::hdecay, 0},      {"fm", &RecipeLayer::fm_ratio, 0.01},
        {"index", &RecipeLayer::fm_index, 0},     {"fmdecay", &RecipeLayer::fm_decay, 0},
        {"vib", &RecipeLayer::vib_cents, 0},      {"vibrate", &RecipeLayer::vib_rate, 0.1},
        {"vibdelay", &RecipeLayer::vib_delay, 0},
    };
    for (const Field& f : fields) {
        if (key == f.key) {
            if (v < f.min) {
                std::ostringstream m;
                m << "'" << key << "' must be at least " << f.min;
                *msg = m.str();
                return -1;
            }
            l->*f.field = v;
            return 0;
        }
    }
    // ratio sits outside the table because it must be strictly above 0, while table minimums are
    // inclusive.
    if (key == "ratio") {
        if (v <= 0) {
            *msg = "'ratio' must be positive";
            return -1;
        }
        l->ratio = v;
        return 0;
    }
    if (key == "harmonics" || key == "seed") {
        // Whole numbers only; the seed cap of 4e9 keeps the value inside uint32_t before the cast.
        if (v < 1 || v > (key == "harmonics" ? 256 : 4e9) || v != std::floor(v)) {
            *msg = "'" + key + "' wants a whole number from 1" + (key == "harmonics" ? " to 256" : "");
            return -1;
        }
        if (key == "harmonics") l->harmonics = int(v);
        else l->seed = uint32_t(v);
        return 0;
    }
    *msg = "unknown option '" + key + "'";
    return -1;
}

// The instrument's key-60 pitch after its tuning.
double recipe_pitch(const Recipe& r) { return KEY60_HZ * std::pow(2.0, r.tune / 1200); }

// A partial of a tone layer: frequency, amplitude and its own decay time constant.
struct Partial {
    double freq;
    double amp;
    double decay;
};

// Frequencies snapped to whole cycles per loop of loop_samples (no snapping when 0).
double snap(double freq, int loop_samples) {
    // Example: 440 Hz over a 5000-sample loop is 99.77 cycles, which rounds to 100 and gives 441
    // Hz. At least one cycle is kept, so a very low tone never snaps to 0 Hz.
    if (loop_samples <= 0) return freq;
    double cycles = std::floor(freq * loop_samples / AUDIO_RATE + 0.5);
    if (cycles < 1) cycles = 1;
    return cycles * AUDIO_RATE / loop_samples;
}

// The partials of a tone layer, before any glide or vibrato.
std::vector<Partial> layer_partials(const RecipeLayer& l, int loop_samples) {
    std::vector<Partial> out;
    double f0 = snap(l.freq, loop_samples);
    // An upward glide raises every partial by to/freq at its end, so that factor is used when
    // testing against TOP_PARTIAL_HZ; downward glides and no glide count as 1.
    double glide = l.to > 0 ? std::max(1.0, l.to / l.freq) : 1.0;
    // Equals 2^(vib_cents/1200), the highest factor the vibrato reaches.
    double vib = 1 + (std::pow(2.0, l.vib_cents / 1200) - 1);
    auto add = [&](double ratio, double amp) {
        // With a loop each partial is snapped on its own from freq×ratio, so inharmonic ratios
        // also repeat seamlessly; without a loop it is an exact multiple of f0.
        double f = loop_samples > 0 ? snap(l.freq * ratio, loop_samples) : f0 * ratio;
        // Drops partials that would reach the limit at the glide's end or the vibrato's peak, and
        // zero-amplitude ones such as the even harmonics of square and triangle.
        if (f * glide * vib >= TOP_PARTIAL_HZ || amp == 0) return;
        // For tones, lowpass is a fixed gain per partial rather than a running filter: at f =
        // lowpass the gain is 1/√2, and at twice that about 0.24.
        if (l.lowpass > 0) amp /= std::sqrt(1 + std::pow(f / l.lowpass, 4));
        // Example: decay 0.4, hdecay 0.5, ratio 3 gives 0.4 / (1 + 0.5×2) = 0.2 s, so higher
        // partials die sooner.
        double decay = l.decay > 0 ? l.decay / (1 + l.hdecay * (ratio - 1)) : 0;
        out.push_back({f, amp, decay});
    };
    if (l.wave == "sine") {
        add(1, 1);
    } else if (l.wave == "partials") {
        for (size_t i = 0; i < l.partial_ratio.size(); i++) add(l.partial_ratio[i], l.partial_amp[i]);
    } else {
        // Series per wave: saw 1/h; square odd h only, 1/h; triangle odd h, 1/h² with signs +, −,
        // + for h = 1, 3, 5; pulse sin(π·h·duty)/h, which at duty 0.5 keeps only odd harmonics
        // like the square.
        for (int h = 1; h <= l.harmonics; h++) {
            double a = 0;
            if (l.wave == "saw") a = 1.0 / h;
            else if (l.wave == "square") a = h % 2 ? 1.0 / h : 0;
            else if (l.wave == "triangle") a = h % 2 ? ((h / 2) % 2 ? -1.0 : 1.0) / (double(h) * h) : 0;
            else if (l.wave == "pulse") a = std::sin(PI * h * l.duty) / h;
            add(h, a);
        }
    }
    return out;
}

// Envelope value at layer time t (seconds) for a given decay time constant.
double envelope(const RecipeLayer& l, double t, double decay) {
    // Raised-cosine rise from 0 to 1; attack has a parsed minimum of 0.0005, so the division is
    // never by zero.
    if (t < l.attack) return 0.5 * (1 - std::cos(PI * t / l.attack));
    if (decay <= 0) return 1;
    // Falls from 1 toward sustain: one decay time after the attack the level is sustain + 0.37×(1
    // − sustain).
    return l.sustain + (1 - l.sustain) * std::exp(-(t - l.attack) / decay);
}

// RBJ biquad filter, direct form I.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // One sample through the filter; the coefficients are already divided by a0, and the two input
    // and two output histories shift along.
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

Biquad make_biquad(const char* kind, double freq, double q) {
    Biquad f;
    // The cutoff is capped at 0.45 of the sample rate, so w stays below π and the coefficients
    // stay valid.
    double w = 2 * PI * std::min(freq, AUDIO_RATE * 0.45) / AUDIO_RATE;
    double alpha = std::sin(w) / (2 * q);
    double c = std::cos(w);
    double a0 = 1 + alpha;
    std::string k = kind;
    if (k == "lowpass") {
        f.b0 = (1 - c) / 2 / a0;
        f.b1 = (1 - c) / a0;
        f.b2 = (1 - c) / 2 / a0;
    } else if (k == "highpass") {
        f.b0 = (1 + c) / 2 / a0;
        f.b1 = -(1 + c) / a0;
        f.b2 = (1 + c) / 2 / a0;
    } else {  // band-pass, 0 dB peak
        f.b0 = alpha / a0;
        f.b1 = 0;
        f.b2 = -alpha / a0;
    }
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

// Adds one layer into mix; the loop, when present, freezes every envelope at its start.
int render_layer(const Recipe& r, const RecipeLayer& l, int loop_start, int loop_samples,
                 std::vector<double>* mix, std::string* error) {
    // mix is already sized to the whole sound; layer bounds are clipped to it.
    int total = int(mix->size());
    int n0 = int(std::lround(l.at * AUDIO_RATE));
    int n1 = l.dur < 0 ? total : std::min(total, n0 + int(std::lround(l.dur * AUDIO_RATE)));
    bool looped = loop_samples > 0;
    // Noise and glides are not periodic at snapped frequencies, so any part of them inside the
    // loop would make a seam.
    if (looped && n1 > loop_start && (l.wave == "noise" || l.to > 0)) {
        *error = audio_error(r.path, l.line, "noise and glides must end before the loop starts");
        return -1;
    }
    if (n0 >= n1) return 0;
    // At least one sample, so fade_at never divides by zero.
    int fade = std::max(1, int(std::lround(l.fade * AUDIO_RATE)));
    // An untimed layer of a looped sound runs to the end of mix with no fade of its own; the
    // release fade in render_recipe ends it.
    bool timed = l.dur >= 0 || !looped;
    // Envelope time stops at the loop start, so the looped stretch has a constant envelope; a
    // layer starting after the loop start freezes at 0, and 1e30 means the time is never frozen.
    double frozen = looped ? std::max(0.0, double(loop_start - n0) / AUDIO_RATE) : 1e30;
    double dur_s = double(n1 - n0) / AUDIO_RATE;
    double vib_depth = std::pow(2.0, l.vib_cents / 1200) - 1;
    // The vibrato rate is snapped too, so the vibrato also completes whole cycles in each loop.
    double vib_rate = looped ? snap(l.vib_rate, loop_samples) : l.vib_rate;

    // Raised-cosine fade over the last `fade` samples: at n = n1 − 1, left is 0 and the factor is
    // 0.
    auto fade_at = [&](int n) {
        int left = n1 - 1 - n;
        if (!timed || left >= fade) return 1.0;
        return 0.5 * (1 - std::cos(PI * left / fade));
    };

    if (l.wave == "noise") {
        // A zero xorshift state would stay zero forever, so 0 is replaced by 1.
        uint32_t state = l.seed ? l.seed : 1;
        std::vector<Biquad> filters;
        // Filters run in series in this order; lowpass and highpass use Q 0.7071 for a flat
        // passband.
        if (l.lowpass > 0) filters.push_back(make_biquad("lowpass", l.lowpass, 0.7071));
        if (l.highpass > 0) filters.push_back(make_biquad("highpass", l.highpass, 0.7071));
        if (l.bandpass > 0) filters.push_back(make_biquad("bandpass", l.bandpass, l.q));
        for (int n = n0; n < n1; n++) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Maps the 32-bit state onto [−1, 1).
            double x = double(state) / 2147483648.0 - 1.0;
            for (Biquad& f : filters) x = f.run(x);
            double t = double(n - n0) / AUDIO_RATE;
            (*mix)[n] += l.amp * envelope(l, t, l.decay) * fade_at(n) * x;
        }
        return 0;
    }

    std::vector<Partial> parts = layer_partials(l, loop_samples);
    std::vector<double> phase(parts.size(), 0.0);
    double mod_phase = 0;
    double vib_phase = 0;
    // Only sine layers reach here with FM (parse_recipe enforces this), so parts[0] is the
    // carrier; the modulator is snapped like the partials. An empty parts list, where the carrier
    // was dropped as too high, gives 0.
    double fm_freq = l.fm_ratio > 0 ? snap(parts.empty() ? 0 : parts[0].freq * l.fm_ratio, loop_samples) : 0;
    for (int n = n0; n < n1; n++) {
        double t = double(n - n0) / AUDIO_RATE;
        double te = std::min(t, frozen);
        double g = 1;
        // Exponential glide: halfway through a 200 to 800 Hz glide, g is 2, so the tone is at 400
        // Hz.
        if (l.to > 0) g = std::pow(l.to / l.freq, t / dur_s);
        if (l.vib_cents > 0) {
            // The vibrato depth ramps linearly from 0 to full over vib_delay, counted in frozen
            // time.
            double depth = l.vib_delay > 0 ? std::min(1.0, te / l.vib_delay) : 1.0;
            g *= 1 + vib_depth * depth * std::sin(vib_phase);
            vib_phase += 2 * PI * vib_rate / AUDIO_RATE;
        }
        double fm = 0;
        if (l.fm_ratio > 0) {
            // The FM index decays with time constant fm_decay and holds its value from the loop
            // start on.
            double index = l.fm_index * (l.fm_decay > 0 ? std::exp(-te / l.fm_decay) : 1.0);
            fm = index * std::sin(mod_phase);
            mod_phase += 2 * PI * fm_freq * g / AUDIO_RATE;
        }
        double v = 0;
        for (size_t i = 0; i < parts.size(); i++) {
            // The FM term is added to the phase of every partial (phase modulation); each partial
            // has its own envelope because decay times differ.
            v += parts[i].amp * envelope(l, te, parts[i].decay) * std::sin(phase[i] + fm);
            phase[i] += 2 * PI * parts[i].freq * g / AUDIO_RATE;
            // Removing 1024 whole turns leaves the sine unchanged but keeps the phase small enough
            // for double precision over long sounds.
            if (phase[i] > 2 * PI * 1024) phase[i] -= 2 * PI * 1024;
        }
        if (mod_phase > 2 * PI * 1024) mod_phase -= 2 * PI * 1024;
        (*mix)[n] += l.amp * fade_at(n) * v;
    }
    return 0;
}

}  // namespace

std::vector<std::string> audio_words(const std::string& line) {
    std::string s = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    std::istringstream in(s);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

std::vector<std::string> audio_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    // Lines split at LF, and CR is dropped wherever it appears; trailing text without a final
    // newline is kept only if non-empty.
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::string audio_error(const std::string& path, int line, const std::string& message) {
    return path + ":" + std::to_string(line) + ": " + message;
}

int audio_number(const std::string& text, double* out) {
    if (text.empty()) return -1;
    char* end = nullptr;
    // strtod must consume every character, so "1x" fails; inf and nan are refused by the isfinite
    // test.
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return -1;
    *out = v;
    return 0;
}

int parse_recipe(const std::string& path, const std::string& text, Recipe* out, std::string* error) {
    Recipe r;
    r.path = path;
    std::vector<std::string> lines = audio_lines(text);
    for (size_t i = 0; i < lines.size(); i++) {
        int line = int(i) + 1;
        std::vector<std::string> w = audio_words(lines[i]);
        if (w.empty()) continue;
        // Reads word k and checks it against an inclusive range; a missing word produces the same
        // message as a bad one.
        auto number = [&](size_t k, double min, double max, double* dst) {
            double v = 0;
            if (k >= w.size() || audio_number(w[k], &v) != 0 || v < min || v > max) {
                std::ostringstream m;
                m << "'" << w[0] << "' wants a number from " << min << " to " << max;
                *error = audio_error(path, line, m.str());
                return -1;
            }
            *dst = v;
            return 0;
        };
        if (w[0] == "peak") {
            if (number(1, 0.01, 1, &r.peak) != 0) return -1;
        } else if (w[0] == "length") {
            if (number(1, 0.001, 10, &r.length) != 0) return -1;
        } else if (w[0] == "loop") {
            if (number(1, 0, 5, &r.loop_at) != 0 || number(2, 0.01, 5, &r.loop_len) != 0) return -1;
        } else if (w[0] == "release") {
            if (number(1, 0.001, 5, &r.release) != 0) return -1;
        } else if (w[0] == "tune") {
            if (number(1, -50, 50, &r.tune) != 0) return -1;
        } else if (w[0] == "tone") {
            if (w.size() < 2 || !known_wave(w[1])) {
                *error = audio_error(path, line, "'tone' wants a wave: sine triangle square saw pulse partials noise");
                return -1;
            }
            RecipeLayer l;
            l.line = line;
            l.wave = w[1];
            for (size_t k = 2; k < w.size(); k++) {
                size_t eq = w[k].find('=');
                if (eq == std::string::npos || eq == 0) {
                    *error = audio_error(path, line, "expected key=value, got '" + w[k] + "'");
                    return -1;
                }
                std::string msg;
                if (set_layer_option(&l, w[k].substr(0, eq), w[k].substr(eq + 1), &msg) != 0) {
                    *error = audio_error(path, line, msg);
                    return -1;
                }
            }
            // Noise needs no pitch; any other wave needs freq= or ratio=, and ratio is turned into
            // Hz only after the whole file is read.
            if (l.wave != "noise" && l.freq <= 0 && l.ratio <= 0) {
                *error = audio_error(path, line, "a tone needs freq= or ratio=");
                return -1;
            }
            if (l.wave == "partials" && l.partial_ratio.empty()) {
                *error = audio_error(path, line, "a partials tone needs partials=");
                return -1;
            }
            if (l.fm_ratio > 0 && l.wave != "sine") {
                *error = audio_error(path, line, "fm= works on a sine tone only");
                return -1;
            }
            r.layers.push_back(l);
        } else {
            *error = audio_error(path, line, "unknown word '" + w[0] + "'");
            return -1;
        }
    }
    // Resolved after parsing, so a tune line anywhere in the file applies; when both are given,
    // ratio overrides freq.
    for (RecipeLayer& l : r.layers) {
        if (l.ratio > 0) l.freq = l.ratio * recipe_pitch(r);
    }
    if (r.layers.empty()) {
        *error = audio_error(path, int(lines.size()), "no tone layers");
        return -1;
    }
    // A one-shot sound with no length takes the latest layer end: layers at=0 dur=0.3 and at=0.2
    // dur=0.25 give 0.45 s.
    if (r.loop_len == 0 && r.length == 0) {
        for (const RecipeLayer& l : r.layers) {
            if (l.dur < 0) {
                *error = audio_error(path, l.line, "a one-shot sound needs 'length' or dur= on every layer");
                return -1;
            }
            r.length = std::max(r.length, l.at + l.dur);
        }
    }
    *out = r;
    return 0;
}

void recipe_loop_points(const Recipe& recipe, int* loop_start, int* loop_end) {
    *loop_start = 0;
    *loop_end = 0;
    if (recipe.loop_len <= 0) return;
    // The loop length nearest the asked one (within 10 %) that holds a whole number of
    // key-60 cycles most exactly, so the snapped fundamental stays in tune.
    int asked = int(std::lround(recipe.loop_len * AUDIO_RATE));
    int best = asked;
    double best_err = 1e9;
    // Example: key 60 at 0.25 s asks for 5513 samples, which holds 65.41 cycles; rounding to 65
    // would give 259.97 Hz, 0.6 % flat, so a nearby length with smaller error is chosen. On equal
    // error the shorter length wins because of the 1e-12 margin.
    for (int len = asked - asked / 10; len <= asked + asked / 10; len++) {
        double cycles = std::floor(recipe_pitch(recipe) * len / AUDIO_RATE + 0.5);
        double err = std::fabs(cycles * AUDIO_RATE / len / recipe_pitch(recipe) - 1);
        if (cycles >= 1 && err < best_err - 1e-12) {
            best_err = err;
            best = len;
        }
    }
    *loop_start = int(std::lround(recipe.loop_at * AUDIO_RATE));
    *loop_end = *loop_start + best;
}

int render_recipe(const Recipe& recipe, RenderedSound* out, std::string* error) {
    int loop_start = 0, loop_end = 0;
    recipe_loop_points(recipe, &loop_start, &loop_end);
    int loop_samples = loop_end - loop_start;
    int release = int(std::lround(recipe.release * AUDIO_RATE));
    // Looped sounds run one release past the loop end; one-shots run for length.
    int total = loop_samples > 0 ? loop_end + release : int(std::lround(recipe.length * AUDIO_RATE));
    if (total < 2) {
        *error = audio_error(recipe.path, 1, "the sound is empty");
        return -1;
    }
    std::vector<double> mix(size_t(total), 0.0);
    // Each layer adds into the shared mix, and the first failure stops the render.
    for (const RecipeLayer& l : recipe.layers) {
        if (render_layer(recipe, l, loop_start, loop_samples, &mix, error) != 0) return -1;
    }
    if (loop_samples > 0) {
        // Raised-cosine release from about 1 at the loop end down to 0 at the last sample; release
        // is at least 22 samples after parsing.
        for (int n = loop_end; n < total; n++) {
            int left = total - 1 - n;
            mix[size_t(n)] *= 0.5 * (1 - std::cos(3.14159265358979323846 * left / release));
        }
    }
    double top = 0;
    for (double v : mix) top = std::max(top, std::fabs(v));
    if (top <= 0) {
        *error = audio_error(recipe.path, 1, "the sound is silent");
        return -1;
    }
    // Example: peak 0.7 and loudest value 2.5 give a scale of 35.56, so the loudest sample becomes
    // ±89.
    double scale = recipe.peak * 127 / top;
    out->data.resize(mix.size());
    for (size_t n = 0; n < mix.size(); n++) {
        long v = std::lround(mix[n] * scale);
        out->data[n] = int8_t(std::max(-128L, std::min(127L, v)));
    }
    out->data.back() = 0;  // a sound always ends at rest
    out->loop_start = loop_start;
    out->loop_end = loop_end;
    return 0;
}

std::vector<uint8_t> samp_payload(const std::vector<int8_t>& data) {
    // The header is five fields: two 16-bit and three 32-bit, the fourth being the sample count.
    std::vector<uint8_t> head;
    put_u16(&head, 0);                    // not interpreted
    put_u16(&head, 1);                    // format 1: signed 8-bit samples
    put_u32(&head, AUDIO_RATE);           // for readers of the pack; the game plays at 22050 Hz anyway
    put_u32(&head, uint32_t(data.size()));
    put_u32(&head, 0);
    // The pack writer collects the two chunks; its bytes are the payload.
    ko_packwriter w;
    w.add(fourcc("HEAD"), "", head.data(), uint32_t(head.size()));
    w.add(fourcc("DATA"), "", data.data(), uint32_t(data.size()));
    return w.bytes;
}
