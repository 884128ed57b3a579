// The browser backend's own controls, called from the page (page.js) and by
// the browser tests through it.
//
// The page shows the 240x320 frame in a canvas; taps, clicks and keys come from
// DOM events; the sound is a WebAudio context at 22050 Hz; the player's files live
// in IndexedDB. The game's nested frame loops give the browser its turn at the end
// of every frame (when the message queue is drained), paced by requestAnimationFrame
// while the page is visible and by a timer while it is hidden.
//
// The virtual clock (the page's "?clock=virtual"): the counter moves exactly as the
// headless backend's does (600000 steps a second, one 1/60 s frame at a time), and
// the game holds before taking its messages once the virtual time has reached the
// point the page set with web_run_until. Input given while it holds arrives with
// the same timing as a headless script line at that time, so the same input at the
// same virtual times gives the same frames as tazzle-headless.
#pragma once

#include <cstdint>

extern "C" {
// Fills the next 2048-sample block of sound and returns it; the page's WebAudio node calls it.
const int16_t* web_audio_fill();
// Blocks the mixer has filled since the sound opened.
double web_audio_blocks();
// Touch, mouse and key events handled so far.
int web_input_events();
// Frames presented so far.
int web_frame_count();
// Virtual milliseconds since the start, or -1 with the real clock.
double web_virtual_ms();
// Lets the game run until this virtual time (milliseconds); it then holds again.
void web_run_until(double ms);
// The workshop: the source to play from the next look on (compiled then; errors are told to the page).
void web_level_load(const char* text);
// The workshop: start the level again at the next look.
void web_level_restart();
// The workshop: run the level checks at the next look, tell the page their report, and start again.
void web_level_check();
// The level code of a source ("" when it is too long); valid until the next call.
const char* web_level_code(const char* source);
// "ok\n" and the source of a level code, or "error\n" and why it is refused; valid until the next call.
const char* web_level_decode(const char* code);
}

// Switches to the virtual clock, holding at virtual time 0; before the game starts.
void web_use_virtual_clock();
// The workshop page's game: its source played again and again as the page edits it.
int web_workshop_entry();
