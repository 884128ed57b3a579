// The desktop backend's own controls, used by its main().
#pragma once

// Starts SDL's video with the window settings from the command line (scale 0, fullscreen -1 and
// integer -1: as remembered from the last run; integer 1: whole multiples only); 0, or -1 with no display.
int sdl_start(int scale, int fullscreen, int integer);
// Shuts SDL down.
void sdl_stop();
