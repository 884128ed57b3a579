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

// Registers "SAMP" and "MIDI" and opens the output; 0, or -1..-5 when the output failed.
int ko_wave_open();
// Stops and closes the output.
void ko_wave_close();
// Switches the music on (1) or off (0); off pauses the song.
void ko_wave_enablemusic(int flag);
// Switches the effects on (1) or off (0); off freezes their voices.
void ko_wave_enablesfx(int flag);
// Fills one output block; the platform output calls it on its own thread.
void ko_wave_refill(int16_t* block, int samples, void* user);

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
// Sets the music volume, Fixed 0..0x10000.
void ko_midi_setvolume(Fixed volume);
// Frees the song and the MIDI map.
void ko_midi_free();
// Reads the MIDI map script of a "SCRP" resource.
void ko_midi_loadmap(PackResource* res);
