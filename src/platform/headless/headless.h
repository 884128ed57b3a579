// The headless backend's own controls, for tests and tools: a scripted,
// windowless platform whose clock is virtual, so every run repeats bit for bit.
//
// The virtual clock. A frame is everything the game does between two drains of
// the message queue (a plat_peek_message call that finds nothing). The clock
// moves forward by one frame time (1/60 s unless set otherwise) exactly once per
// frame: at the first counter read of the frame, or, when a frame reads no
// counter, at its drain. Further reads within the frame return the same time.
// So every frame loop sees a steady rate whether or not it presents (focus out),
// and a loop that never reads the clock still lets script time pass.
// The counter runs at 600000 steps a second and starts at 100 s, so the very
// first frame_ticks call reads a full second, as on a device.
//
// Script lines, one event each, times in virtual milliseconds from the start:
//   <ms> down|up|move|tap X Y     stylus at (X, Y); a tap lifts one frame after its touch
//   <ms> focus-out|focus-in       the window loses or gains the focus
//   <ms> pause-request            the window was hidden: the game should pause
//   <ms> close                    the window is closed
//   <ms> shot NAME                writes the frame presented last to NAME.png
//   <ms> key NAME                 a key goes down, and up one frame later
//   <ms> keydown NAME, keyup NAME a key goes down, or up
//   <ms> text STRING              types STRING (printable ASCII), one character a frame
//   <ms> wait-file NAME           waits in real time (60 s at most) until NAME is in the screenshot folder
//   # comment                     anywhere on a line, except inside a text line's STRING
// Key NAMEs are SDL's names, in any case: Escape, Return, Backspace, Tab, Space, Left, Right, Up,
// Down, Delete, F11, a letter or a digit; prefixes Shift+, Alt+ and Ctrl+ add modifiers (Shift+Tab).
// A text line's STRING is everything after the one space that follows "text", spaces and '#' included.
// Keys send no characters: type with text.
//
// Script events, the --until close and screenshots are handled when the game
// takes its messages: at each plat_peek_message every event whose time has come
// is queued (a shot writes the frame presented last). Audio blocks are asked for
// whenever the clock moves: every 2048-sample block whose start time has come
// since plat_audio_open, in order, on the audio thread, with the game thread
// waiting for each block.
#pragma once

#include <cstdint>
#include <string>

// Puts the backend back to its start: no script, messages, frames or audio; script time 0 is now.
void headless_reset();
// Sets the folder holding the pack and the player's files (default: the executable's folder).
void headless_set_dir(const std::string& dir);
// Sets the folder screenshots are written to (default: the working folder).
void headless_set_shots_dir(const std::string& dir);
// Sets the virtual frame rate in frames per second (default 60).
void headless_set_frame_rate(int hz);
// Reads a script file; 0, -1 with a message naming the line in *error, or -2 when it cannot be read.
int headless_load_script(const char* path, std::string* error);
// Reads a script from text; 0, or -1 with a message naming the line in *error.
int headless_parse_script(const char* text, std::string* error);
// Calls fn(user) when the game takes its messages at or after this script time (after a script is set).
void headless_call_at(int64_t ms, void (*fn)(void* user), void* user);
// Closes the window at this script time, again every second after, and exits with 3 after ten tries.
void headless_set_until(int64_t ms);
// Queues a window message as if the window system had sent it.
void headless_post_message(int message, int x, int y);
// Lets virtual time pass outside any frame (a stall), asking for the audio that falls due.
void headless_wait(int64_t ms);
// Virtual milliseconds since the start (or the last reset).
int64_t headless_time_ms();
// Frames presented since the start (or the last reset).
int headless_frames_presented();
// The picture presented last: 240x320 RGB565, black before the first present.
const uint16_t* headless_frame();
// FNV-1a 64-bit hash of the bytes of the picture presented last.
uint64_t headless_frame_hash();
// Keeps (1) or stops keeping (0) every audio block for headless_write_wav.
void headless_capture_audio(int on);
// Writes the kept audio as a 22050 Hz mono 16-bit WAV file; 0, or -1.
int headless_write_wav(const char* path);
// Audio blocks asked for since the start (or the last reset).
int64_t headless_audio_blocks();
// FNV-1a 64-bit hash of every audio sample asked for since the start (or the last reset).
uint64_t headless_audio_hash();
// Failures so far (screenshots that could not be written).
int headless_errors();
