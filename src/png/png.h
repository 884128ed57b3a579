// PNG writing: a 240x320 RGB565 picture out as an ordinary 8-bit RGB file.
#pragma once

#include <cstdint>

// Writes a 240x320 RGB565 picture as an 8-bit RGB PNG file; 0, or -1.
int png_write_rgb565(const uint16_t* pixels, const char* path);
// Writes a width x height RGB565 picture (rows top down) the same way; 0, or -1.
int png_write_rgb565_sized(const uint16_t* pixels, int width, int height, const char* path);
