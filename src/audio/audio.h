// Audio: the mixer on the output thread, samples and effects, the MIDI
// sequencer and synthesiser, and the MIDI map script.
#pragma once

#include <cstdint>

#include "pack/pack.h"

typedef int32_t Fixed;  // signed 16.16 fixed point

// A decoded "SAMP" resource: 16-bit samples at the 12-bit working level.
class ko_sample {
public:
    explicit ko_sample(PackResource* res);  // decodes the resource's payload
    ~ko_sample();                           // frees the samples

    int length() const { return len; }           // samples
    const int16_t* samples() const { return data; }  // null when empty

    PackResource* owner;  // the resource decoded
    uint8_t head[16];     // the "HEAD" bytes, zero-filled
    int len;              // samples in data
    int16_t* data;        // owned samples, or null
};

// One entry of the MIDI map: the sample a program plays and its repeat loop.
struct ko_midi_program {
    PackResource* sample;  // the "SAMP" resource, or null: the program is silent
    uint16_t flags;        // MIDI_REPEAT: notes hold by looping until released
    int loop_start;        // first sample of the loop
    int loop_end;          // sample at which the loop jumps back; 0 = the end of the sample
};

// The sequencer's work since ko_midi_free: a bound on it keeps any song cheap.
struct ko_midi_work {
    int64_t events;       // events carried out
    int64_t synth_calls;  // synthesiser calls, one per rendered stretch
};

constexpr int WAVE_VOICES = 64;             // effect voices
constexpr int WAVE_BLOCK = 2048;            // samples mixed per block
constexpr uint16_t MIDI_REPEAT = 1;         // ko_midi_program flag: hold notes by looping
constexpr int MIDI_ERR_NO_MAP = -1;         // ko_midi_play: no MIDI map loaded yet
constexpr int MIDI_ERR_NO_RESOURCE = -2;    // ko_midi_play: null resource
constexpr int MIDI_ERR_UNPLAYABLE = -3;     // ko_midi_play: empty song, or a track with division 0

// Registers "SAMP" and "MIDI" and opens the output; 0, or -1..-5 when the output failed.
int ko_wave_open();
// Registers "SAMP" and "MIDI" and readies the mixer with no output; blocks are pulled by calling ko_wave_refill.
int ko_wave_open_offline();
// Stops and closes the output and returns the mixer to its initial state.
void ko_wave_close();
// Switches the music on (1) or off (0); off pauses the song.
void ko_wave_enablemusic(int flag);
// Switches the effects on (1) or off (0); off freezes their voices.
void ko_wave_enablesfx(int flag);
// Fills one output block; the platform output calls it on its own thread.
void ko_wave_refill(int16_t* block, int samples, void* user);
// Takes the audio lock (re-entrant on the thread that holds it); the pack reads take it too.
void ko_audio_lock();
// Releases the audio lock.
void ko_audio_unlock();

// The "SAMP" load callback.
int ko_samp_load(PackResource* res);
// The "SAMP" unload callback.
int ko_samp_unload(PackResource* res);
// Starts a sample at full volume and rate; the voice 0..63, or -1.
int ko_samp_play(PackResource* res);
// Starts a sample with a volume and rate (Fixed, 0x10000 = full); the voice 0..63, or -1.
int ko_samp_playex(PackResource* res, Fixed volume, Fixed rate);

// Starts a song: 0, or -1 no map, -2 no resource, -3 empty or unplayable.
int ko_midi_play(PackResource* res);
// Advances the song by count samples, adding its music into out; the refill calls it under the lock.
void ko_midi_render(int count, int16_t* out);
// Sets the music volume, Fixed 0..0x10000.
void ko_midi_setvolume(Fixed volume);
// Frees the song and the MIDI map and returns the sequencer to its initial state.
void ko_midi_free();
// Reads the MIDI map script of a "SCRP" resource.
void ko_midi_loadmap(PackResource* res);
// The MIDI map, 128 entries by program, or null before the first ko_midi_loadmap.
const ko_midi_program* ko_midi_map();
// Output samples per MIDI tick of the current tempo.
int ko_midi_samples_per_tick();
// The sequencer's work counters.
ko_midi_work ko_midi_counters();
// The playback step of a key 0..127 at centred bend, 32768 = the sample's own rate.
int ko_midi_pitch(int key);
