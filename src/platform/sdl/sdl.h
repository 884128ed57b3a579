// The desktop backend's own controls, used by its main().
#pragma once

// Starts SDL's video with the window settings (scale 0: the largest that fits); 0, or -1 with no display.
int sdl_start(int scale, int fullscreen);
// Shuts SDL down.
void sdl_stop();
