// The "song" converter: a song in our compact notation becomes a standard MIDI file
// (format 0, one track, 96 ticks per quarter note) that loops without a gap.
//
// A song file:
//   tempo 112                      quarter notes per minute
//   meter 4/4                      bar length, checked at every '|'
//   accent 8                       velocity lift on the beats (more on the first), drop between
//   part lead flute volume=100     a part: its name, instrument (from the instrument map)
//                                  and channel volume; parts take channels 0, 1, ... (not 9)
//   define riff o4 l8 c e g e      a macro, used as $riff
//   lead: o5 l8 c d e f | g2 g2 |  notes of a part; a part's lines are joined in order
//
// Notes (MML style): c d e f g a b with + (sharp) or - (flat), then a length
// (1 2 4 8 16 32, 3 6 12 24 for triplets) and dots; r rest; x a hit at key 60 (drums);
// o4 octave; < > octave down/up; l8 default length; v100 velocity; q90 gate in percent;
// k-2 transpose; ^4 tie the last note(s) on; [ceg]2 chord; (...)4 repeat; "x..X.o.."
// a step grid at the default length (x hit, X accent, o ghost, . rest); | bar check;
// # starts a comment.
//
// Every part must end at the same tick: that is the loop, and the end-of-track event
// sits exactly there, so the song joins without a gap.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

#include "audio_recipe.h"
#include "pakbuild.h"

namespace {

constexpr int DIVISION = 96;             // ticks per quarter note
constexpr int WHOLE = DIVISION * 4;      // ticks per whole note
constexpr int NOTES_PER_CHANNEL = 32;    // the synthesiser's limit
constexpr double MIN_SECONDS = 30;       // a song loop lasts at least this long
constexpr double MAX_SECONDS = 90;       // and at most this long
constexpr int MAX_TICKS = WHOLE * 1000;  // far beyond any loop: stops runaway repeats early
constexpr size_t MAX_NOTES = 100000;     // notes in one part, likewise

struct Note {
    int key, start, dur, velocity;
};

struct Part {
    std::string name, instrument;
    int line = 0, program = 0, channel = 0, volume = 100;
    int octave = 4, length = DIVISION, velocity = 96, gate = 90, transpose = 0;
    int tick = 0;
    std::vector<Note> notes;
    std::vector<size_t> last;  // indexes of the last note or chord, for ties
    int sample_length = 0;     // instrument sample length, loop end (0 = one-shot)
    int loop_end = 0;
};

struct Song {
    std::string path;
    int tempo = 120, beats = 4, beat_unit = 4;
    int accent = 0;  // velocity added on the bar's first beat, half of it on the other beats,
                     // and half of it taken from notes between the beats
    std::vector<Part> parts;
    std::map<std::string, std::pair<std::string, int>> macros;  // name -> text, line
};

// Parses the notes of one part line (or macro body) into part; -1 with *error.
class MmlParser {
public:
    MmlParser(const Song& song, Part* part, std::string* error) : song_(song), part_(part), error_(error) {}

    int run(const std::string& text, int line, int depth) {
        if (depth > 8) return fail(line, "macros nest too deeply");
        size_t pos = 0;
        return parse(text, &pos, text.size(), line, depth);
    }

private:
    int fail(int line, const std::string& msg) {
        *error_ = audio_error(song_.path, line, "part " + part_->name + ": " + msg);
        return -1;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Reads an optional number; returns false when none is there.
    static bool number(const std::string& t, size_t* pos, size_t end, int* out) {
        size_t p = *pos;
        int v = 0;
        while (p < end && digit(t[p]) && v < 100000) v = v * 10 + (t[p++] - '0');
        if (p == *pos) return false;
        *pos = p;
        *out = v;
        return true;
    }

    // A length: optional note value and dots; the default length when no value is given.
    int length(const std::string& t, size_t* pos, size_t end, int line, int* out) {
        int n = 0, ticks = part_->length;
        if (number(t, pos, end, &n)) {
            if (n == 0 || WHOLE % n != 0) return fail(line, "note length 1/" + std::to_string(n) + " does not fit the tick grid");
            ticks = WHOLE / n;
        }
        int add = ticks;
        while (*pos < end && t[*pos] == '.') {
            (*pos)++;
            if (add % 2) return fail(line, "too many dots");
            add /= 2;
            ticks += add;
        }
        *out = ticks;
        return 0;
    }

    int key_of(char letter, const std::string& t, size_t* pos, size_t end, int octave, int line, int* key) {
        static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
        int k = (octave + 1) * 12 + semis[letter - 'a'];
        while (*pos < end && (t[*pos] == '+' || t[*pos] == '-')) k += t[(*pos)++] == '-' ? -1 : 1;
        k += part_->transpose;
        if (k < 8 || k > 127) return fail(line, "note outside keys 8..127");
        *key = k;
        return 0;
    }

    void add_note(int key, int dur, int velocity) {
        // Compound meters (6/8, 9/8, 12/8) beat in dotted quarters.
        int beat = WHOLE / song_.beat_unit * (song_.beat_unit == 8 && song_.beats % 3 == 0 ? 3 : 1);
        int bar = WHOLE * song_.beats / song_.beat_unit;
        if (part_->tick % bar == 0) velocity += song_.accent;
        else if (part_->tick % beat == 0) velocity += song_.accent / 2;
        else velocity -= song_.accent / 2;
        part_->last.push_back(part_->notes.size());
        part_->notes.push_back({key, part_->tick, dur, std::max(1, std::min(127, velocity))});
    }

    // Refuses parts that repeats or macros have blown up far beyond any song.
    int check_size(int line) {
        if (part_->tick > MAX_TICKS || part_->notes.size() > MAX_NOTES) return fail(line, "the part runs far too long");
        return 0;
    }

    int parse(const std::string& t, size_t* pos, size_t end, int line, int depth) {
        while (*pos < end) {
            char c = t[*pos];
            (*pos)++;
            if (c == ' ' || c == '\t') continue;
            if (check_size(line)) return -1;
            if (c >= 'a' && c <= 'g') {
                int key = 0, dur = 0;
                if (key_of(c, t, pos, end, part_->octave, line, &key) || length(t, pos, end, line, &dur)) return -1;
                part_->last.clear();
                add_note(key, dur, part_->velocity);
                part_->tick += dur;
            } else if (c == 'r' || c == 'x') {
                int dur = 0;
                if (length(t, pos, end, line, &dur)) return -1;
                if (c == 'x') {
                    part_->last.clear();
                    add_note(60, dur, part_->velocity);
                }
                part_->tick += dur;
            } else if (c == '^') {
                int dur = 0;
                if (length(t, pos, end, line, &dur)) return -1;
                if (part_->last.empty()) return fail(line, "'^' ties nothing");
                for (size_t i : part_->last) part_->notes[i].dur += dur;
                part_->tick += dur;
            } else if (c == 'o' || c == 'l' || c == 'v' || c == 'q' || c == 'k') {
                int sign = 1, v = 0;
                if (c == 'k' && *pos < end && (t[*pos] == '-' || t[*pos] == '+')) sign = t[(*pos)++] == '-' ? -1 : 1;
                if (c == 'l') {
                    if (!digit(*pos < end ? t[*pos] : ' ')) return fail(line, "'l' wants a length");
                    if (length(t, pos, end, line, &v)) return -1;
                    part_->length = v;
                    continue;
                }
                if (!number(t, pos, end, &v)) return fail(line, std::string("'") + c + "' wants a number");
                if (c == 'o' && v > 9) return fail(line, "octave above 9");
                if (c == 'v' && (v < 1 || v > 127)) return fail(line, "velocity outside 1..127");
                if (c == 'q' && (v < 1 || v > 100)) return fail(line, "gate outside 1..100");
                if (c == 'k' && v > 24) return fail(line, "transpose beyond two octaves");
                if (c == 'o') part_->octave = v;
                if (c == 'v') part_->velocity = v;
                if (c == 'q') part_->gate = v;
                if (c == 'k') part_->transpose = sign * v;
            } else if (c == '<' || c == '>') {
                part_->octave += c == '<' ? -1 : 1;
                if (part_->octave < 0 || part_->octave > 9) return fail(line, "octave outside 0..9");
            } else if (c == '[') {
                int octave = part_->octave;
                std::vector<int> keys;
                while (*pos < end && t[*pos] != ']') {
                    char d = t[(*pos)++];
                    if (d == ' ') continue;
                    if (d == '<' || d == '>') {
                        octave += d == '<' ? -1 : 1;
                    } else if (d >= 'a' && d <= 'g') {
                        int key = 0;
                        if (key_of(d, t, pos, end, octave, line, &key)) return -1;
                        keys.push_back(key);
                    } else {
                        return fail(line, std::string("'") + d + "' inside a chord");
                    }
                }
                if (*pos >= end) return fail(line, "chord without ']'");
                (*pos)++;
                int dur = 0;
                if (keys.empty()) return fail(line, "empty chord");
                if (length(t, pos, end, line, &dur)) return -1;
                part_->last.clear();
                for (int k : keys) add_note(k, dur, part_->velocity);
                part_->tick += dur;
            } else if (c == '(') {
                size_t open = *pos;
                int level = 1;
                while (*pos < end && level > 0) {
                    if (t[*pos] == '(') level++;
                    if (t[*pos] == ')') level--;
                    (*pos)++;
                }
                if (level) return fail(line, "'(' without ')'");
                size_t close = *pos - 1;
                int times = 0;
                if (!number(t, pos, end, &times) || times < 1 || times > 64) return fail(line, "')' wants a repeat count 1..64");
                for (int i = 0; i < times; i++) {
                    size_t p = open;
                    if (parse(t, &p, close, line, depth)) return -1;
                }
            } else if (c == '$') {
                size_t start = *pos;
                while (*pos < end && (std::isalnum(uint8_t(t[*pos])) || t[*pos] == '_')) (*pos)++;
                std::string name = t.substr(start, *pos - start);
                auto it = song_.macros.find(name);
                if (it == song_.macros.end()) return fail(line, "unknown macro $" + name);
                if (run(it->second.first, it->second.second, depth + 1)) return -1;
            } else if (c == '"') {
                while (*pos < end && t[*pos] != '"') {
                    char d = t[(*pos)++];
                    if (d == ' ' || d == '|') continue;
                    if (d != '.' && d != 'x' && d != 'X' && d != 'o') return fail(line, std::string("'") + d + "' in a grid");
                    if (d != '.') {
                        part_->last.clear();
                        int v = d == 'X' ? part_->velocity + 24 : d == 'o' ? part_->velocity * 11 / 20 : part_->velocity;
                        add_note(60, part_->length, v);
                    }
                    part_->tick += part_->length;
                }
                if (*pos >= end) return fail(line, "grid without closing '\"'");
                (*pos)++;
            } else if (c == '|') {
                int bar = WHOLE * song_.beats / song_.beat_unit;
                if (part_->tick % bar) {
                    std::ostringstream m;
                    m << "bar line " << (part_->tick % bar) << " ticks into bar " << (part_->tick / bar + 1);
                    return fail(line, m.str());
                }
            } else {
                return fail(line, std::string("unexpected '") + c + "'");
            }
        }
        return 0;
    }

    const Song& song_;
    Part* part_;
    std::string* error_;
};

void put_be(std::vector<uint8_t>* out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out->push_back(uint8_t(v >> (8 * i)));
}

void put_vlq(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n--) out->push_back(uint8_t(tmp[n] | (n ? 0x80 : 0)));
}

struct Event {
    int tick, order, seq;
    std::vector<uint8_t> bytes;
};

// Output samples per tick, as the game's sequencer computes it.
int samples_per_tick(int tempo) { return (60000000 / tempo) / (45 * DIVISION); }

// The most notes of one part that sound at once, counting each one until its sample ends.
int busiest_moment(const Part& p, int spt, int* at_tick) {
    std::vector<std::pair<double, int>> edges;  // time in output samples, +1 / -1
    for (const Note& n : p.notes) {
        double rate = std::pow(2.0, (n.key - 60) / 12.0);
        double on = double(n.start) * spt;
        double off = p.loop_end > 0 ? (n.start + n.dur) * double(spt) + (p.sample_length - p.loop_end) / rate
                                    : on + p.sample_length / rate;
        edges.push_back({on, 1});
        edges.push_back({off, -1});
    }
    std::sort(edges.begin(), edges.end(), [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    int now = 0, most = 0;
    for (const auto& e : edges) {
        now += e.second;
        if (now > most) {
            most = now;
            *at_tick = int(e.first / spt);
        }
    }
    return most;
}

int parse_song(const ConvertJob& job, const std::string& text, Song* song, std::string* error) {
    song->path = job_source_path(job);
    std::string map_path = job_option(job, "map", "instruments/midimap.txt");
    std::vector<uint8_t> map_bytes;
    if (read_file(job_asset_path(job, map_path), &map_bytes, error) != 0) return -1;
    std::vector<InstrumentMapEntry> map;
    if (read_instrument_map(job_asset_path(job, map_path), std::string(map_bytes.begin(), map_bytes.end()), &map, error) != 0) return -1;

    std::vector<std::string> lines = audio_lines(text);
    std::vector<std::pair<int, std::string>> part_lines;  // line, text with the "name:" kept
    for (size_t i = 0; i < lines.size(); i++) {
        int line = int(i) + 1;
        std::vector<std::string> w = audio_words(lines[i]);
        if (w.empty()) continue;
        if (w[0].back() == ':') {
            part_lines.push_back({line, lines[i].substr(0, lines[i].find('#'))});
        } else if (w[0] == "tempo") {
            double v = 0;
            if (w.size() != 2 || audio_number(w[1], &v) || v < 30 || v > 300 || v != std::floor(v)) {
                *error = audio_error(song->path, line, "'tempo' wants a whole number of beats a minute, 30..300");
                return -1;
            }
            song->tempo = int(v);
        } else if (w[0] == "accent") {
            double v = 0;
            if (w.size() != 2 || audio_number(w[1], &v) || v < 0 || v > 40 || v != std::floor(v)) {
                *error = audio_error(song->path, line, "'accent' wants a whole number of velocity steps, 0..40");
                return -1;
            }
            song->accent = int(v);
        } else if (w[0] == "meter") {
            int a = 0, b = 0;
            char slash = 0;
            std::istringstream in(w.size() == 2 ? w[1] : "");
            if (!(in >> a >> slash >> b) || slash != '/' || a < 1 || a > 16 || (b != 2 && b != 4 && b != 8)) {
                *error = audio_error(song->path, line, "'meter' wants beats/unit, such as 4/4 or 6/8");
                return -1;
            }
            song->beats = a;
            song->beat_unit = b;
        } else if (w[0] == "define") {
            if (w.size() < 3) {
                *error = audio_error(song->path, line, "'define' wants a name and notes");
                return -1;
            }
            std::string body = lines[i].substr(0, lines[i].find('#'));
            body = body.substr(body.find(w[1], body.find("define") + 6) + w[1].size());
            song->macros[w[1]] = {body, line};
        } else if (w[0] == "part") {
            if (w.size() < 3) {
                *error = audio_error(song->path, line, "'part' wants a name and an instrument");
                return -1;
            }
            Part p;
            p.name = w[1];
            p.instrument = w[2];
            p.line = line;
            p.program = -1;
            for (const InstrumentMapEntry& e : map) {
                if (e.instrument == w[2]) p.program = e.program;
            }
            if (p.program < 0) {
                *error = audio_error(song->path, line, "instrument '" + w[2] + "' is not in " + map_path);
                return -1;
            }
            for (size_t k = 3; k < w.size(); k++) {
                double v = 0;
                if (w[k].compare(0, 7, "volume=") != 0 || audio_number(w[k].substr(7), &v) || v < 0 || v > 127) {
                    *error = audio_error(song->path, line, "expected volume=0..127, got '" + w[k] + "'");
                    return -1;
                }
                p.volume = int(v);
            }
            for (const Part& q : song->parts) {
                if (q.name == p.name) {
                    *error = audio_error(song->path, line, "part " + p.name + " declared twice");
                    return -1;
                }
            }
            int channel = int(song->parts.size());
            p.channel = channel < 9 ? channel : channel + 1;
            if (p.channel > 15) {
                *error = audio_error(song->path, line, "more than 15 parts");
                return -1;
            }
            std::string recipe_path = "instruments/" + p.instrument + ".ins";
            std::vector<uint8_t> rb;
            Recipe recipe;
            if (read_file(job_asset_path(job, recipe_path), &rb, error) != 0 ||
                parse_recipe(job_asset_path(job, recipe_path), std::string(rb.begin(), rb.end()), &recipe, error) != 0)
                return -1;
            int loop_start = 0;
            recipe_loop_points(recipe, &loop_start, &p.loop_end);
            p.sample_length = p.loop_end > 0 ? p.loop_end + int(std::lround(recipe.release * AUDIO_RATE))
                                             : int(std::lround(recipe.length * AUDIO_RATE));
            song->parts.push_back(p);
        } else {
            *error = audio_error(song->path, line, "unknown word '" + w[0] + "'");
            return -1;
        }
    }
    for (const auto& pl : part_lines) {
        size_t colon = pl.second.find(':');
        std::vector<std::string> head = audio_words(pl.second.substr(0, colon));
        std::string name = head.empty() ? "" : head[0];
        Part* part = nullptr;
        for (Part& p : song->parts) {
            if (p.name == name) part = &p;
        }
        if (!part) {
            *error = audio_error(song->path, pl.first, "no part named '" + name + "'");
            return -1;
        }
        MmlParser parser(*song, part, error);
        if (parser.run(pl.second.substr(colon + 1), pl.first, 0) != 0) return -1;
    }
    return 0;
}

int convert_song(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error) {
    std::vector<uint8_t> bytes;
    if (read_file(job_source_path(job), &bytes, error) != 0) return -1;
    Song song;
    if (parse_song(job, std::string(bytes.begin(), bytes.end()), &song, error) != 0) return -1;
    if (song.parts.empty()) {
        *error = audio_error(song.path, 1, "no parts");
        return -1;
    }
    int total = 0;
    for (const Part& p : song.parts) total = std::max(total, p.tick);
    int bar = WHOLE * song.beats / song.beat_unit;
    for (const Part& p : song.parts) {
        if (p.tick != total) {
            std::ostringstream m;
            m << "part " << p.name << " lasts " << double(p.tick) / bar << " bars, the song " << double(total) / bar
              << "; every part must fill the whole loop";
            *error = audio_error(song.path, p.line, m.str());
            return -1;
        }
    }
    int spt = samples_per_tick(song.tempo);
    double seconds = double(total) * spt / AUDIO_RATE;
    if (seconds < MIN_SECONDS || seconds > MAX_SECONDS) {
        std::ostringstream m;
        m << "the loop lasts " << seconds << " s; it must last " << MIN_SECONDS << " to " << MAX_SECONDS << " s";
        *error = audio_error(song.path, 1, m.str());
        return -1;
    }

    std::vector<Event> events;
    int seq = 0;
    auto add = [&](int tick, int order, std::vector<uint8_t> b) { events.push_back({tick, order, seq++, b}); };
    uint32_t usec = uint32_t(60000000 / song.tempo);
    add(0, 0, {0xFF, 0x51, 0x03, uint8_t(usec >> 16), uint8_t(usec >> 8), uint8_t(usec)});
    uint8_t unit_log2 = uint8_t(song.beat_unit == 2 ? 1 : song.beat_unit == 4 ? 2 : 3);
    add(0, 0, {0xFF, 0x58, 0x04, uint8_t(song.beats), unit_log2, 24, 8});  // for other readers; the game skips it
    for (Part& p : song.parts) {
        uint8_t ch = uint8_t(p.channel);
        add(0, 1, {uint8_t(0xC0 | ch), uint8_t(p.program)});
        add(0, 1, {uint8_t(0xB0 | ch), 7, uint8_t(p.volume)});
        int at = 0;
        int most = busiest_moment(p, spt, &at);
        if (most > NOTES_PER_CHANNEL) {
            std::ostringstream m;
            m << "part " << p.name << " sounds " << most << " notes at once in bar " << at / bar + 1
              << "; a channel holds " << NOTES_PER_CHANNEL;
            *error = audio_error(song.path, p.line, m.str());
            return -1;
        }
        // A note ends at its gate, but never after the next note of the same key starts.
        std::vector<Note> notes = p.notes;
        std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
        for (size_t i = 0; i < notes.size(); i++) {
            const Note& n = notes[i];
            int off = n.start + std::max(1, n.dur * p.gate / 100);
            for (size_t j = i + 1; j < notes.size(); j++) {
                if (notes[j].key == n.key && notes[j].start >= n.start) {
                    off = std::min(off, std::max(n.start + 1, notes[j].start));
                    break;
                }
            }
            off = std::min(off, total);
            add(n.start, 3, {uint8_t(0x90 | ch), uint8_t(n.key), uint8_t(n.velocity)});
            add(off, 2, {uint8_t(0x80 | ch), uint8_t(n.key), 0});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    std::vector<uint8_t> track;
    int now = 0;
    for (const Event& e : events) {
        put_vlq(&track, uint32_t(e.tick - now));
        now = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    put_vlq(&track, uint32_t(total - now));  // the last pause before the jump back to the top
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    put_be(&file, 6, 4);
    put_be(&file, 0, 2);  // format 0
    put_be(&file, 1, 2);  // one track
    put_be(&file, DIVISION, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put_be(&file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    *payload = file;
    return 0;
}

}  // namespace

PAKBUILD_CONVERTER("song", "MIDI", convert_song);
