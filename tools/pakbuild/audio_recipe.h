// Sound recipes: the small synthesiser behind the "sfx" and "instrument"
// converters, and the helpers the audio converters share.
//
// A recipe is a text file of layers that are summed, normalised to a peak
// level and stored as 8-bit samples at 22050 Hz. Instruments add a loop: every
// frequency is snapped to a whole number of cycles per loop, so the stretch
// between the loop points repeats without a seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int AUDIO_RATE = 22050;               // samples per second of every SAMP
constexpr double KEY60_HZ = 261.6255653005986;  // the pitch an instrument holds at key 60

// One layer of a recipe: an oscillator or noise source with its envelope.
struct RecipeLayer {
    int line = 0;              // source line, for messages
    std::string wave;          // sine, triangle, square, saw, pulse, partials, noise
    double freq = 0;           // Hz
    double ratio = 0;          // frequency as a multiple of the instrument's key-60 pitch, 0 = freq= given
    double to = 0;             // glide target in Hz, 0 = none
    double at = 0;             // start time in seconds
    double dur = -1;           // duration in seconds, -1 = to the end of the sound
    double amp = 1;            // relative amplitude
    double attack = 0.002;     // seconds to full level
    double decay = 0;          // time constant of the fall towards sustain, 0 = none
    double sustain = 0;        // level the decay settles at
    double fade = 0.004;       // seconds of fade-out at the end of a timed layer
    double duty = 0.5;         // pulse width
    int harmonics = 64;        // most partials of a harmonic wave
    double lowpass = 0;        // Hz; partial roll-off (tones) or filter (noise), 0 = none
    double highpass = 0;       // Hz, noise only
    double bandpass = 0;       // Hz, noise only
    double q = 1;              // band-pass quality
    double hdecay = 0;         // higher partials decay faster: D / (1 + hdecay × (h - 1))
    double fm_ratio = 0;       // FM modulator frequency / carrier, 0 = no FM
    double fm_index = 0;       // FM modulation index
    double fm_decay = 0;       // time constant of the index, 0 = steady
    double vib_cents = 0;      // vibrato depth
    double vib_rate = 5;       // vibrato speed in Hz
    double vib_delay = 0;      // seconds before the vibrato is at full depth
    uint32_t seed = 1;         // noise generator seed
    std::vector<double> partial_ratio;  // partials= list: frequency ratios
    std::vector<double> partial_amp;    // partials= list: amplitudes
};

// A whole recipe.
struct Recipe {
    std::string path;          // source file, for messages
    double peak = 0.7;         // loudest sample as a fraction of full scale
    double length = 0;         // total seconds of a one-shot sound, 0 = end of its last layer
    double loop_at = 0;        // loop start in seconds (instruments)
    double loop_len = 0;       // loop length in seconds, 0 = no loop
    double release = 0.1;      // fade after the loop end
    double tune = 0;           // cents the whole instrument is raised (ratio= layers)
    std::vector<RecipeLayer> layers;
};

// A rendered sound: 8-bit samples and the loop points (both 0 without a loop).
struct RenderedSound {
    std::vector<int8_t> data;
    int loop_start = 0;
    int loop_end = 0;
};

// Reads recipe text; 0 on success, -1 with *error as "path:line: message".
int parse_recipe(const std::string& path, const std::string& text, Recipe* out, std::string* error);

// Loop points in samples as render_recipe will place them (0, 0 without a loop).
void recipe_loop_points(const Recipe& recipe, int* loop_start, int* loop_end);

// Synthesises the recipe; 0 on success, -1 with *error.
int render_recipe(const Recipe& recipe, RenderedSound* out, std::string* error);

// The "SAMP" payload for 8-bit samples: a "HEAD" chunk (format 1) and a "DATA" chunk.
std::vector<uint8_t> samp_payload(const std::vector<int8_t>& data);

// Splits a line into blank-separated words after cutting a '#' comment.
std::vector<std::string> audio_words(const std::string& line);

// Splits text into lines (LF or CR LF), keeping the line numbers 1-based by index + 1.
std::vector<std::string> audio_lines(const std::string& text);

// "path:line: message".
std::string audio_error(const std::string& path, int line, const std::string& message);

// Parses a whole real number; 0 on success.
int audio_number(const std::string& text, double* out);

// One line of the instrument map source: "program<N> <instrument>".
struct InstrumentMapEntry {
    int line;                // source line, for messages
    int program;             // MIDI program 0..127
    std::string instrument;  // recipe instruments/<instrument>.ins, resource "ins_<instrument>"
};

// Reads the instrument map source; 0 on success, -1 with *error as "path:line: message".
int read_instrument_map(const std::string& path, const std::string& text, std::vector<InstrumentMapEntry>* out,
                        std::string* error);
