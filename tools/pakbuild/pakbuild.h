// The pack builder: reads assets/*.manifest, runs one converter per line and
// writes the game pack. Converters live in their own .cpp files and register
// themselves with PAKBUILD_CONVERTER, so adding one never touches main.
//
// Manifest line:  <converter> <resource-name> <source-relative-to-assets> [key=value ...]
// '#' starts a comment; blank lines are skipped. Values hold no blanks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pack/pack.h"

// One manifest line handed to a converter.
struct ConvertJob {
    std::string assets_dir;                      // the assets folder, as given on the command line
    std::string source;                          // source path relative to assets_dir
    std::string manifest;                        // manifest file path, for messages
    int line;                                    // 1-based manifest line, for messages
    std::string name;                            // resource name
    std::map<std::string, std::string> options;  // key=value pairs after the source
};

// Turns a job's source into the resource payload; 0 on success, negative with *error set.
// An error found inside a source starts with "path:line: "; the builder adds the manifest line.
typedef int (*convert_fn)(const ConvertJob& job, std::vector<uint8_t>* payload, std::string* error);

// Registers a converter under its manifest word with the chunk tag it produces ("IMAG", ...).
int register_converter(const char* converter, const char* tag, convert_fn fn);

// Registers fn at start-up; use once per converter at file scope.
#define PAKBUILD_CONVERTER(converter, tag, fn) \
    static const int pakbuild_reg_##fn = register_converter(converter, tag, fn)

// The full path of the job's source file.
std::string job_source_path(const ConvertJob& job);

// The full path of another file named relative to the assets folder.
std::string job_asset_path(const ConvertJob& job, const std::string& relative);

// Reads a whole file; 0 on success, -1 with *error naming the file.
int read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error);

// Writes a whole file; 0 on success, -1 with *error naming the file.
int write_file(const std::string& path, const std::vector<uint8_t>& data, std::string* error);

// The option's text, or fallback when absent.
std::string job_option(const ConvertJob& job, const char* key, const char* fallback);

// The option as an integer (fallback when absent); -1 with *error when it is not a number.
int job_option_int(const ConvertJob& job, const char* key, int fallback, int* out, std::string* error);

// The option as a real number (fallback when absent); -1 with *error when it is not a number.
int job_option_double(const ConvertJob& job, const char* key, double fallback, double* out,
                      std::string* error);

// Appends a little-endian value to a byte buffer.
void put_u8(std::vector<uint8_t>* out, uint32_t v);
void put_u16(std::vector<uint8_t>* out, uint32_t v);
void put_u32(std::vector<uint8_t>* out, uint32_t v);

// The folder for PNG previews (pakbuild --preview DIR), or "" when previews are off.
const std::string& preview_dir();

// Writes an 8-bit RGBA picture (4 bytes a pixel, rows top down) as a PNG file; 0 on success.
int write_png_rgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                   std::string* error);

// The "IMAG" payload (format 1, RGB565, zlib-compressed chunk sequence) of width x height pixels.
int encode_image(int width, int height, const std::vector<uint16_t>& pixels, std::vector<uint8_t>* payload,
                 std::string* error);

// Writes name.png into the preview folder (key pixels transparent); does nothing when previews are off.
void write_preview_rgb565(const std::string& name, int width, int height, const std::vector<uint16_t>& pixels);

// Colour key of images, and the value an opaque pixel of that colour becomes.
constexpr uint16_t IMAGE_KEY = 0x001F;
constexpr uint16_t IMAGE_KEY_STAND_IN = 0x001E;

// Builds the whole pack from assets_dir into out_path; 0 on success, prints errors to stderr.
int build_pack(const std::string& assets_dir, const std::string& out_path);

// Pack header written first as "PFHD": magic, format version, resource count (little-endian).
constexpr uint32_t PAK_MAGIC = 0x4B505A54;  // "TZPK"
constexpr uint32_t PAK_FORMAT_VERSION = 1;

// Renders an SVG file as a size x size picture: RGBA, straight alpha, rows top down; 0 on success.
int render_svg_rgba(const std::string& path, int size, std::vector<uint8_t>* rgba, std::string* error);

// Writes a picture of render_svg_rgba as a C++ header (GAME_ICON_SIZE, GAME_ICON_RGBA); 0 on success.
int write_icon_header(const std::string& path, int size, const std::vector<uint8_t>& rgba, std::string* error);
