// The MIDI sequencer, the sample-playing synthesiser with its reverb, and the
// MIDI map script.
//
// The sequencer walks the last track of a standard MIDI file in output
// samples: each refill advances it by one block, rendering the stretches
// between events and applying each event when its time comes. Songs are
// outside input, so every read is checked against the song's end: a delta
// time, event or length that runs past it ends the song there. A track that
// passes twice in a row without time passing can never advance and ends at
// its end of track; one pass is not enough, since a tempo event may make the
// next pass take time. A song that asks for more than MAX_EVENTS_PER_BLOCK
// events in one block ends too, so no song can stall the audio thread.
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "base/ko_log.h"

namespace {

constexpr int CHANNELS = 16;
constexpr int NOTES_PER_CHANNEL = 32;
constexpr int PROGRAMS = 128;
constexpr uint8_t NO_SLOT = 0xFF;
constexpr int BEND_CENTRE = 32768;
constexpr int FULL_VOLUME = 256;           // music_volume at full
constexpr int MAX_CHANNEL_VOLUME = 127;
constexpr int INITIAL_SAMPLES_PER_TICK = 40;
constexpr int US_PER_SAMPLE = 45;          // 10^6 / 22050, truncated
constexpr int AMPLITUDE_GLIDE = 4;         // per output sample
constexpr int REVERB_HISTORY = 65536;
constexpr int REVERB_SHIFT = 3;            // music leaves at one eighth of its level
constexpr int MAX_VARLEN_BYTES = 4;
constexpr int DATA_MASK = 0x7F;            // data bytes that index a table (keys, programs) keep 7 bits
constexpr int IDLE_PASSES_TO_END = 2;      // passes in a row without time after which a song ends
constexpr int MAX_EVENTS_PER_BLOCK = 8192; // events one render may carry out; beyond it the song ends

// Playback step per key at centred bend: 32768 x 2^((key - 60) / 12),
// truncated, key 124 rounded up. Keys 0..7 extend the same rule downwards.
constexpr int PITCH_TABLE[136] = {
    1024, 1084, 1149, 1217, 1290, 1366, 1448, 1534,
    1625, 1722, 1824, 1933, 2048, 2169, 2298, 2435,
    2580, 2733, 2896, 3068, 3250, 3444, 3649, 3866,
    4096, 4339, 4597, 4870, 5160, 5467, 5792, 6137,
    6501, 6888, 7298, 7732, 8192, 8679, 9195, 9741,
    10321, 10935, 11585, 12274, 13003, 13777, 14596, 15464,
    16384, 17358, 18390, 19483, 20642, 21870, 23170, 24548,
    26007, 27554, 29192, 30928, 32768, 34716, 36780, 38967,
    41285, 43740, 46340, 49096, 52015, 55108, 58385, 61857,
    65536, 69432, 73561, 77935, 82570, 87480, 92681, 98193,
    104031, 110217, 116771, 123715, 131072, 138865, 147123, 155871,
    165140, 174960, 185363, 196386, 208063, 220435, 233543, 247430,
    262144, 277731, 294246, 311743, 330280, 349920, 370727, 392772,
    416127, 440871, 467087, 494861, 524288, 555463, 588493, 623487,
    660561, 699840, 741455, 785544, 832255, 881743, 934175, 989723,
    1048576, 1110927, 1176986, 1246974, 1321123, 1399681, 1482910, 1571088,
    1664510, 1763487, 1868350, 1979447, 2097152, 2221855, 2353973, 2493948,
};

struct ReverbTap {
    int delay;  // output samples
    int gain;   // 1/256
};
constexpr ReverbTap REVERB_TAPS[7] = {
    {41, 254}, {108, 252}, {289, 245}, {769, 229}, {2043, 195}, {2722, 185}, {3626, 169},
};

struct ko_midi_note {
    int64_t position;  // read position in the sample, 8 fraction bits
    int key;           // 0..127
    int amplitude;     // 0..127
    int target;        // amplitude glided towards (repeat programs)
    int released;      // 1 after the note-off of a repeat note
};

struct ko_midi_channel {
    uint8_t note_slot[128];                   // note index of a held repeat key, or NO_SLOT
    ko_midi_note notes[NOTES_PER_CHANNEL];    // sounding notes, packed
    int note_count;
    int pitch_bend;                           // 30720..34815, centre 32768
    uint8_t program;
    uint8_t effective_volume;                 // channel volume scaled by the music volume
    uint8_t channel_volume;                   // controller 7
};

// Sequencer state; touched only under the audio lock.
std::vector<uint8_t> song;        // own copy of the song file, never shrunk
int song_size = 0;
int position = -1;                // next byte; -1 = no song
int loop_start = 0;
int64_t pending = 0;              // samples still to render before the next event
int samples_per_tick = INITIAL_SAMPLES_PER_TICK;
int running_status = 0;
int division = 0;
int music_volume = FULL_VOLUME;
int64_t pass_samples = 0;         // samples rendered since the track was last entered
int idle_passes = 0;              // passes in a row that took no time
bool synth_stale = true;          // a zero-length render could still remove notes (set by note-ons,
                                  // program changes, a new map or song, and every new block)
ko_midi_work work;                // events carried out and synthesiser calls so far

ko_midi_channel channels[CHANNELS];
int16_t reverb_history[REVERB_HISTORY];
int reverb_write = 0;
ko_midi_program* map = nullptr;   // PROGRAMS entries once a map is loaded

uint8_t low_byte(int value) { return uint8_t(unsigned(value) & 0xFF); }

int16_t wrap16(int32_t value) { return int16_t(uint16_t(uint32_t(value) & 0xFFFF)); }

// ---- synthesiser ----

void synth_noteon(int c, int key, int velocity) {
    ko_midi_channel& ch = channels[c];
    const ko_midi_program& entry = map[ch.program];
    const int n = ch.note_count;
    if (entry.flags & MIDI_REPEAT) {
        if (ch.note_slot[key] != NO_SLOT) {
            ko_midi_note& held = ch.notes[ch.note_slot[key]];
            held.target = velocity;
            held.released = 0;
            return;
        }
        if (n == NOTES_PER_CHANNEL) return;  // a full channel drops the new note
        ch.note_slot[key] = uint8_t(n);
    }
    if (n == NOTES_PER_CHANNEL) return;
    ch.notes[n] = ko_midi_note{0, key, velocity, velocity, 0};
    ch.note_count = n + 1;
}

void synth_removenote(int c, int j) {
    ko_midi_channel& ch = channels[c];
    const int last = ch.note_count - 1;
    // A removed note frees its key's slot, so the key's next note-on starts a new note.
    if (ch.note_slot[ch.notes[j].key] == j) ch.note_slot[ch.notes[j].key] = NO_SLOT;
    if (j < last) {
        if (ch.note_slot[ch.notes[last].key] == last) ch.note_slot[ch.notes[last].key] = uint8_t(j);
        ch.notes[j] = ch.notes[last];
    }
    ch.note_count = last;
}

void reverb(int count, int16_t* out) {
    for (int k = 0; k < count; ++k) {
        const int w = reverb_write;
        reverb_history[w] = out[k];
        int32_t acc = out[k];
        for (const ReverbTap& tap : REVERB_TAPS) {
            const int32_t echo = reverb_history[(w - tap.delay) & (REVERB_HISTORY - 1)];
            acc = wrap16(acc + ((echo * tap.gain) >> 8));
        }
        out[k] = int16_t(acc >> REVERB_SHIFT);
        reverb_write = (w + 1) & (REVERB_HISTORY - 1);
    }
}

void synth_render(int count, int16_t* out) {
    ++work.synth_calls;
    synth_stale = false;
    for (int c = 0; c < CHANNELS; ++c) {
        ko_midi_channel& ch = channels[c];
        ko_midi_program& entry = map[ch.program];
        if (!entry.sample) continue;
        const ko_sample* smp = static_cast<const ko_sample*>(packsys ? packsys->getobj(entry.sample) : nullptr);
        if (!smp) continue;
        const int64_t len = smp->len;
        const int16_t* data = smp->data;
        if (entry.loop_end == 0) entry.loop_end = smp->len;
        const bool repeat = (entry.flags & MIDI_REPEAT) != 0;
        const int64_t loop_length = (int64_t(entry.loop_end) - entry.loop_start) * 256;
        const int32_t volume = ch.effective_volume;
        int j = 0;
        while (j < ch.note_count) {
            ko_midi_note& note = ch.notes[j];
            const int32_t step = (PITCH_TABLE[note.key] >> 7) * ch.pitch_bend;
            const int32_t increment = step >> 15;
            int64_t pos = note.position;
            int amplitude = note.amplitude;
            int k = 0;
            // Gliding samples of a repeat note, one at a time.
            while (repeat && amplitude != note.target && k < count) {
                const int64_t i = pos >> 8;
                if (i >= len || i < 0) break;  // a loop start below 0 can send a note before the sample
                out[k] = wrap16(out[k] + ((volume * ((data[i] * amplitude) >> 7)) >> 7));
                pos += increment;
                if (pos >> 8 >= entry.loop_end && !note.released) pos -= loop_length;
                if (amplitude - AMPLITUDE_GLIDE > note.target)
                    amplitude -= AMPLITUDE_GLIDE;
                else
                    amplitude = amplitude + AMPLITUDE_GLIDE < note.target ? amplitude + AMPLITUDE_GLIDE : note.target;
                ++k;
            }
            // The rest at a steady amplitude (the glide would change nothing): looping while held, else straight.
            if (!repeat || amplitude == note.target) {
                if (repeat && !note.released) {
                    const int64_t loop_end = entry.loop_end;
                    for (; k < count; ++k) {
                        const int64_t i = pos >> 8;
                        if (i >= len || i < 0) break;
                        out[k] = wrap16(out[k] + ((volume * ((data[i] * amplitude) >> 7)) >> 7));
                        pos += increment;
                        if (pos >> 8 >= loop_end) pos -= loop_length;
                    }
                } else {
                    for (; k < count; ++k) {
                        const int64_t i = pos >> 8;
                        if (i >= len || i < 0) break;
                        out[k] = wrap16(out[k] + ((volume * ((data[i] * amplitude) >> 7)) >> 7));
                        pos += increment;
                    }
                }
            }
            note.position = pos;
            note.amplitude = amplitude;
            const bool outside = pos >> 8 >= len || pos < 0;
            if (outside || (repeat && amplitude == 0))
                synth_removenote(c, j);  // j now holds another note
            else
                ++j;
        }
    }
    if (count > 0) reverb(count, out);
}

void reset_channels() {
    for (ko_midi_channel& ch : channels) {
        std::memset(ch.note_slot, NO_SLOT, sizeof ch.note_slot);
        ch.note_count = 0;
        ch.pitch_bend = BEND_CENTRE;
        ch.program = 0;
        ch.channel_volume = MAX_CHANNEL_VOLUME;
        const int scaled = low_byte((music_volume * MAX_CHANNEL_VOLUME) >> 8);
        ch.effective_volume = uint8_t(scaled < MAX_CHANNEL_VOLUME ? scaled : MAX_CHANNEL_VOLUME);
    }
}

// ---- sequencer ----

void end_song() { position = -1; }

// The byte at position, consumed; false (and the song ended) past the end.
bool read_byte(int* value) {
    if (position < 0 || position >= song_size) {
        end_song();
        return false;
    }
    *value = song[position++];
    return true;
}

// A variable-length number of at most 4 bytes; false (and the song ended) otherwise.
bool read_varlen(int* value) {
    int result = 0;
    for (int n = 0; n < MAX_VARLEN_BYTES; ++n) {
        int byte = 0;
        if (!read_byte(&byte)) return false;
        result = result * 128 + (byte & 0x7F);
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    end_song();
    return false;
}

// Skips count bytes; false (and the song ended) when they run past the end.
bool skip_bytes(int count) {
    if (count > song_size - position) {
        end_song();
        return false;
    }
    position += count;
    return true;
}

// Reads one event at position and carries it out.
void run_event() {
    int status = song[position];  // the caller checked position
    if (status >= 0x80)
        ++position;
    else
        status = running_status;
    const int c = status & 0x0F;
    ko_midi_channel& ch = channels[c];
    int a = 0, b = 0;
    ++work.events;
    // A data byte of a damaged song may have bit 7 set. Keys and programs index tables and
    // keep 7 bits; velocities, controllers and bends keep the byte as read.
    switch (status & 0xF0) {
    case 0x80:
        if (!read_byte(&a) || !read_byte(&b)) return;
        a &= DATA_MASK;
        if (ch.note_slot[a] != NO_SLOT) {
            ch.notes[ch.note_slot[a]].released = 1;
            ch.note_slot[a] = NO_SLOT;
        }
        break;
    case 0x90:
        if (!read_byte(&a) || !read_byte(&b)) return;
        synth_noteon(c, a & DATA_MASK, b);
        synth_stale = true;
        break;
    case 0xA0:
        if (!read_byte(&a) || !read_byte(&b)) return;
        break;
    case 0xB0:
        if (!read_byte(&a) || !read_byte(&b)) return;
        if (a == 7) {
            ch.channel_volume = uint8_t(b);
            ch.effective_volume = low_byte((ch.channel_volume * music_volume) >> 8);
        }
        break;
    case 0xC0:
        if (!read_byte(&a)) return;
        ch.program = uint8_t(a & DATA_MASK);
        synth_stale = true;
        if (!map[ch.program].sample) ko_log(LOG_ERROR, "no sample(%d)", ch.program);
        break;
    case 0xD0:
        if (!read_byte(&a)) return;
        break;
    case 0xE0:
        if (!read_byte(&a) || !read_byte(&b)) return;
        ch.pitch_bend = ((a + 128 * b - 8192) >> 2) + BEND_CENTRE;
        break;
    case 0xF0:
        if (status == 0xF0 || status == 0xF7) {
            int length = 0;
            if (!read_varlen(&length) || !skip_bytes(length)) return;
        } else if (status == 0xFF) {
            int type = 0, length = 0;
            if (!read_byte(&type)) return;
            if (type == 0x2F) {
                // End of track: start again, unless passes in a row took no time (it would never end).
                idle_passes = pass_samples == 0 ? idle_passes + 1 : 0;
                if (idle_passes == IDLE_PASSES_TO_END) {
                    end_song();
                    return;
                }
                pass_samples = 0;
                position = loop_start;
            } else {
                if (!read_varlen(&length)) return;
                if (type == 0x51) {
                    int t0 = 0, t1 = 0, t2 = 0;
                    if (!read_byte(&t0) || !read_byte(&t1) || !read_byte(&t2)) return;
                    const int tempo = t0 * 65536 + t1 * 256 + t2;
                    samples_per_tick = tempo / (US_PER_SAMPLE * division);
                } else if (!skip_bytes(length)) {
                    return;
                }
            }
        }
        // 0xF1..0xF6 and 0xF8..0xFE carry nothing and are ignored.
        break;
    default:
        break;  // a data byte with no running status yet: nothing is read
    }
    running_status = status;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct SongLayout {
    int track = -1;     // offset of the last track's first delta time, or -1
    int division = -1;  // from "MThd", or -1 when there is none
};

// Walks the chunks of a song file; chunks whose header would run past the end end the walk.
SongLayout walk_chunks(const uint8_t* bytes, uint32_t size) {
    SongLayout layout;
    uint64_t at = 0;
    while (at + 8 <= size) {
        const uint8_t* p = bytes + at;
        const uint64_t length = be32(p + 4);
        if (std::memcmp(p, "MThd", 4) == 0 && at + 14 <= size) {
            layout.division = p[12] * 256 + p[13];  // format and track count are not used
        } else if (std::memcmp(p, "MTrk", 4) == 0) {
            layout.track = int(at + 8);
        }
        at += 8 + length;
    }
    return layout;
}

// ---- MIDI map script ----

constexpr int SCRIPT_LINE_MAX = 255;   // characters of a line kept; the rest of the line is dropped
constexpr int SCRIPT_TOKENS_MAX = 8;   // tokens of a line kept; later ones are dropped
constexpr int SCRIPT_TOKEN_MAX = 63;   // characters of a token kept; the rest of the token is dropped

struct ScriptLine {
    char raw[SCRIPT_LINE_MAX + 1];
    char tokens[SCRIPT_TOKENS_MAX][SCRIPT_TOKEN_MAX + 1];
    int count;
};

// Reads a decimal number as atoi does (blanks, a sign, digits), saturating instead of overflowing.
int atoi_saturating(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return value > INT_MAX ? INT_MAX : int(value);
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '='; }

void split_line(const uint8_t* text, int length, ScriptLine* line) {
    const int kept = length < SCRIPT_LINE_MAX ? length : SCRIPT_LINE_MAX;
    std::memcpy(line->raw, text, size_t(kept));
    line->raw[kept] = 0;
    char body[SCRIPT_LINE_MAX + 1];
    std::memcpy(body, line->raw, size_t(kept) + 1);
    char* comment = std::strpbrk(body, ";#");
    if (comment) *comment = 0;
    line->count = 0;
    const char* s = body;
    while (*s) {
        while (*s && is_separator(*s)) ++s;
        if (!*s) break;
        int n = 0;
        char* token = line->tokens[line->count < SCRIPT_TOKENS_MAX ? line->count : SCRIPT_TOKENS_MAX - 1];
        const bool keep = line->count < SCRIPT_TOKENS_MAX;
        for (; *s && !is_separator(*s); ++s)
            if (keep && n < SCRIPT_TOKEN_MAX) token[n++] = *s;
        if (keep) {
            token[n] = 0;
            ++line->count;
        }
    }
}

void program_line(const ScriptLine& line) {
    const int n = atoi_saturating(line.tokens[0] + 7);
    if (n < 0 || n >= PROGRAMS) return;
    ko_midi_program& entry = map[n];
    entry.sample = packsys->getres(fourcc("SAMP"), line.tokens[1]);
    if (!entry.sample) return;
    for (int t = 2; t < line.count; ++t) {
        if (std::strcmp(line.tokens[t], "repeat") != 0) continue;
        entry.flags |= MIDI_REPEAT;
        if (t + 1 < line.count) {
            entry.loop_start = atoi_saturating(line.tokens[t + 1]);
            entry.loop_end = t + 2 < line.count ? atoi_saturating(line.tokens[t + 2]) : 0;
            t += 2;
        } else {
            entry.loop_start = 0;
            entry.loop_end = 0;
        }
    }
}

// Interprets one line; false at "[end]".
bool script_line(const ScriptLine& line) {
    if (line.count == 0) return true;
    if (line.count == 1 && std::strcmp(line.tokens[0], "[end]") == 0) return false;
    if (line.count >= 2 && std::strncmp(line.tokens[0], "program", 7) == 0) {
        program_line(line);
    } else if (line.count >= 2 && std::strcmp(line.tokens[0], "midi") == 0) {
        ko_midi_play(packsys->getres(fourcc("MIDI"), line.tokens[1]));
    } else {
        ko_log(LOG_ERROR, "ko_midi_loadmap() Error Parsing Line.");
        ko_log(LOG_ERROR, "  %s", line.raw);
    }
    return true;
}

}  // namespace

int ko_midi_play(PackResource* res) {
    ko_audio_lock();
    int result = 0;
    if (!map) {
        result = MIDI_ERR_NO_MAP;
    } else if (!res) {
        result = MIDI_ERR_NO_RESOURCE;
    } else if (res->size == 0 || res->size > uint32_t(INT_MAX) || !packsys) {
        result = MIDI_ERR_UNPLAYABLE;
    } else {
        const uint8_t* bytes = packsys->getdata(res);
        const SongLayout layout = walk_chunks(bytes, res->size);
        const int new_division = layout.division >= 0 ? layout.division : division;
        if (layout.track >= 0 && new_division == 0) {
            result = MIDI_ERR_UNPLAYABLE;  // its tempo would divide by zero; the old song goes on
        } else {
            pending = 0;
            if (song.size() < res->size) song.resize(res->size);
            std::memcpy(song.data(), bytes, res->size);
            song_size = int(res->size);
            division = new_division;
            position = layout.track;
            loop_start = layout.track;
            pass_samples = 0;
            idle_passes = 0;
            synth_stale = true;
            reset_channels();
            std::memset(reverb_history, 0, sizeof reverb_history);
        }
        packsys->unloadres(res);
    }
    ko_audio_unlock();
    return result;
}

void ko_midi_render(int n, int16_t* out) {
    if (position == -1) return;
    synth_stale = true;  // the pack may have dropped a sample since the last block
    int events = 0;
    while (n > 0) {
        int64_t w = 0;
        if (pending != 0) {
            w = pending;
        } else {
            int delta = 0;
            if (!read_varlen(&delta)) return;  // the song ends here
            w = int64_t(delta) * samples_per_tick;
        }
        if (w > n) {
            synth_render(n, out);
            pass_samples += n;
            pending = w - n;
            return;
        }
        pending = 0;
        // A zero-length render only removes notes that have ended; with nothing new since
        // the last render there are none, and the call is skipped.
        if (w > 0 || synth_stale) synth_render(int(w), out);
        pass_samples += w;
        out += w;
        n -= int(w);
        if (position >= song_size) {
            end_song();  // the event runs past the end
            return;
        }
        if (++events > MAX_EVENTS_PER_BLOCK) {
            ko_log(LOG_ERROR, "ko_midi_render() More Than %d Events In A Block.", MAX_EVENTS_PER_BLOCK);
            end_song();
            return;
        }
        run_event();
        if (position == -1) return;
    }
}

void ko_midi_setvolume(Fixed volume) {
    ko_audio_lock();
    music_volume = volume >> 8;
    for (ko_midi_channel& ch : channels) {
        const int scaled = low_byte((music_volume * ch.channel_volume) >> 8);
        ch.effective_volume = uint8_t(scaled < MAX_CHANNEL_VOLUME ? scaled : MAX_CHANNEL_VOLUME);
    }
    ko_audio_unlock();
}

void ko_midi_free() {
    ko_audio_lock();
    std::vector<uint8_t>().swap(song);
    song_size = 0;
    position = -1;
    loop_start = 0;
    pending = 0;
    samples_per_tick = INITIAL_SAMPLES_PER_TICK;
    running_status = 0;
    division = 0;
    music_volume = FULL_VOLUME;
    pass_samples = 0;
    idle_passes = 0;
    synth_stale = true;
    work = ko_midi_work{};
    reset_channels();
    std::memset(reverb_history, 0, sizeof reverb_history);
    reverb_write = 0;
    delete[] map;
    map = nullptr;
    ko_audio_unlock();
}

void ko_midi_loadmap(PackResource* res) {
    if (!res || !packsys) return;
    ko_audio_lock();
    if (!map) map = new ko_midi_program[PROGRAMS];
    for (int i = 0; i < PROGRAMS; ++i) map[i] = ko_midi_program{nullptr, 0, 0, 0};
    synth_stale = true;
    const uint8_t* text = packsys->getdata(res);
    const uint32_t size = res->size;
    uint32_t at = 0;
    ScriptLine line;
    while (text && at < size && text[at] != 0) {
        const uint32_t start = at;
        while (at < size && text[at] != '\r' && text[at] != '\n' && text[at] != 0) ++at;
        split_line(text + start, int(at - start < uint32_t(SCRIPT_LINE_MAX) ? at - start : SCRIPT_LINE_MAX), &line);
        while (at < size && (text[at] == '\r' || text[at] == '\n')) ++at;
        if (!script_line(line)) break;
    }
    packsys->unloadres(res);
    ko_audio_unlock();
}

const ko_midi_program* ko_midi_map() { return map; }

int ko_midi_samples_per_tick() { return samples_per_tick; }

ko_midi_work ko_midi_counters() {
    ko_audio_lock();
    const ko_midi_work copy = work;
    ko_audio_unlock();
    return copy;
}

int ko_midi_pitch(int key) { return key >= 0 && key < 128 ? PITCH_TABLE[key] : 0; }
