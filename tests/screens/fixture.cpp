/*
 * Builds a small game pack for whole-game tests, and runs tazzle-headless and reads back what it
 * leaves. Pictures become RGB565 pixels in a nested HEAD/DATA pack compressed with zlib; sounds
 * and levels become nested packs, and songs become MIDI files. write_fixture_pack adds all of them
 * to one ko_packwriter and saves it as tazzle2.pak. fresh_run_dir deletes and remakes a folder, so
 * a test calls it before writing the pack or player files there. run_game then writes the script
 * beside them, runs the binary and collects output.txt, and the readers turn screenshots and
 * player files back into values to compare.
 */
#include "fixture.h"

#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pack/pack.h"

namespace {

// The transparent colour: keyed pixels are set to it, and rgb565 moves ramp colours off it so that
// no other pixel turns transparent.
constexpr uint16_t KEY = 0x001F;
// Level records hold positions as whole pixels times 65536, so 120 * FIXED_ONE is pixel 120.
constexpr int32_t FIXED_ONE = 65536;

// Little-endian: the low byte goes first.
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// Little-endian, with the sign bits kept through the cast to unsigned, so -1 writes four 0xFF
// bytes.
void put32(std::vector<uint8_t>& v, int32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}

// Each channel is masked to its width, so a ramp that runs past 31 wraps instead of spilling into
// the next field. For example, (4, 10, 20) gives (4 << 11) | (10 << 5) | 20 = 8532.
uint16_t rgb565(int r, int g, int b) {
    uint16_t p = uint16_t(((r & 31) << 11) | ((g & 63) << 5) | (b & 31));
    return p == KEY ? uint16_t(0x003F) : p;
}

// An "IMAG" payload: the decompressed length, then the zlib stream of a HEAD and a DATA chunk.
std::vector<uint8_t> image_payload(int w, int h, const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> head;
    put16(head, 0);
    put16(head, 1);  // format: RGB565
    put16(head, uint16_t(w));
    put16(head, uint16_t(h));
    // The rest of the 16-byte header stays zero.
    head.resize(16, 0);
    std::vector<uint8_t> data;
    for (uint16_t p : pixels) put16(data, p);
    ko_packwriter inner;
    inner.add(fourcc("HEAD"), "", head.data(), uint32_t(head.size()));
    inner.add(fourcc("DATA"), "", data.data(), uint32_t(data.size()));
    uLongf packed_size = compressBound(uLong(inner.bytes.size()));
    // compressBound gives the worst case; the vector is cut to the real compressed size once
    // compress has set packed_size.
    std::vector<uint8_t> out(4 + packed_size);
    // The length is copied in host byte order.
    uint32_t len = uint32_t(inner.bytes.size());
    std::memcpy(out.data(), &len, 4);
    compress(out.data() + 4, &packed_size, inner.bytes.data(), uLong(inner.bytes.size()));
    out.resize(4 + packed_size);
    return out;
}

enum Style { SOLID, KEYED_FRAME, ROUND };

// A picture with a colour ramp across it; keyed pictures have a transparent border or corners.
void add_image(ko_packwriter& pack, const char* name, int w, int h, int r, int g, int b, Style style) {
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red rises by up to 7 across the width, green by up to 15 down the height, and blue
            // dithers by 0 to 3, so no picture is a single colour. The max(1) guard keeps a
            // one-pixel side from dividing by zero.
            uint16_t p = rgb565(r + (x * 8) / (w > 1 ? w : 1), g + (y * 16) / (h > 1 ? h : 1), b + ((x + y) & 3));
            // Clears a two-pixel frame on every side.
            if (style == KEYED_FRAME && (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)) p = KEY;
            if (style == ROUND) {
                // Doubled offsets from the centre keep the sums whole. For a 16 x 16 button, the
                // corner pixel (0, 0) gives 15² + 15² = 450 > 256 and is keyed, while the centre
                // pixel stays.
                int dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
                if (dx * dx + dy * dy > w * h) p = KEY;
            }
            px[size_t(y) * w + x] = p;
        }
    std::vector<uint8_t> payload = image_payload(w, h, px);
    pack.add(fourcc("IMAG"), name, payload.data(), uint32_t(payload.size()));
}

// A glyph grid of 16 x 8 cells; every printable code has a bar whose width depends on the code.
void add_font(ko_packwriter& pack, const char* name, int cell, uint16_t ink) {
    const int w = cell * 16, h = cell * 8;
    // Everything outside a glyph's bar stays transparent.
    std::vector<uint16_t> px(size_t(w) * h, KEY);
    // Codes 33 to 126 fill rows 2 to 7 of the grid, sixteen to a row.
    for (int c = 33; c < 127; ++c) {
        const int cx = (c % 16) * cell, cy = (c / 16) * cell;
        // For the 16-pixel font this is 4 + c % 8, so 'A' (65) is 5 pixels wide. For the 8-pixel
        // font it is 2 + c % 4.
        const int width = cell / 4 + c % (cell / 2);
        // Leaves cell/8 empty rows above and below the bar.
        for (int y = cell / 8; y < cell - cell / 8; ++y)
            for (int x = 0; x < width; ++x)
                if ((x + y + c) % 3 != 0) px[size_t(cy + y) * w + cx + x] = ink;
    }
    std::vector<uint8_t> payload = image_payload(w, h, px);
    pack.add(fourcc("IMAG"), name, payload.data(), uint32_t(payload.size()));
}

// An 8-bit "SAMP" of a short square wave.
void add_sample(ko_packwriter& pack, const char* name, int period, int length) {
    std::vector<uint8_t> head;
    put16(head, 0);
    put16(head, 1);  // 8-bit samples
    head.resize(16, 0);
    std::vector<uint8_t> data(static_cast<size_t>(length));
    // The samples alternate between +40 and -40 every period samples; -40 is stored as the byte
    // 216.
    for (int i = 0; i < length; ++i) data[size_t(i)] = uint8_t((i / period) % 2 ? 40 : -40);
    ko_packwriter inner;
    inner.add(fourcc("HEAD"), "", head.data(), uint32_t(head.size()));
    inner.add(fourcc("DATA"), "", data.data(), uint32_t(data.size()));
    // Unlike pictures, the sample's inner pack is added as it is, without compression.
    pack.add(fourcc("SAMP"), name, inner);
}

// A one-track MIDI file: a program change and a few notes.
void add_song(ko_packwriter& pack, const char* name, int key) {
    // Delta 0, then a program change to program 0 on channel 0.
    std::vector<uint8_t> track = {0x00, 0xC0, 0x00};
    for (int i = 0; i < 4; ++i) {
        const uint8_t note = uint8_t(key + 2 * i);
        // Note on at velocity 0x60, then after 0x60 ticks the same note off. Each song plays key,
        // key+2, key+4 and key+6.
        const uint8_t on[] = {0x00, 0x90, note, 0x60, 0x60, 0x80, note, 0x00};
        track.insert(track.end(), on, on + sizeof on);
    }
    // The end-of-track meta event that a MIDI track needs.
    const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), end, end + sizeof end);
    // The standard header: six bytes of data, format 0, one track, 96 ticks per quarter note. The
    // big-endian track length follows it.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(track.size());
    const uint8_t len[] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    file.insert(file.end(), len, len + 4);
    file.insert(file.end(), track.begin(), track.end());
    pack.add(fourcc("MIDI"), name, file.data(), uint32_t(file.size()));
}

// Rows are written back to back with no count or separator, so the reader can only tell records
// apart by a fixed width.
std::vector<uint8_t> records(const std::vector<std::vector<int32_t>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& row : rows)
        for (int32_t v : row) put32(out, v);
    return out;
}

void add_chunk(ko_packwriter& level, FourCC tag, const std::vector<uint8_t>& bytes) {
    level.add(tag, "", bytes.data(), uint32_t(bytes.size()));
}

// A level: the forest background, then rigs, nodes and ropes given in whole pixels.
void add_level(ko_packwriter& pack, int number, const std::vector<std::vector<int32_t>>& rigs,
               const std::vector<std::vector<int32_t>>& nodes, const std::vector<std::vector<int32_t>>& ropes) {
    ko_packwriter level;
    // The level's header is 16 zero bytes.
    add_chunk(level, fourcc("HEAD"), std::vector<uint8_t>(16, 0));
    add_chunk(level, fourcc("RIGS"), records(rigs));
    add_chunk(level, fourcc("NODS"), records(nodes));
    add_chunk(level, fourcc("STRS"), records(ropes));
    // Every level gets the same single picture record.
    add_chunk(level, fourcc("IMGS"), records({{13, 120 * FIXED_ONE, 160 * FIXED_ONE, 0, 0, 0, 0, 0}}));
    char name[32];
    // Levels are named "level2_N". The exit test expects the name "level2_50" in its messages, and
    // that name comes from here.
    std::snprintf(name, sizeof name, "level2_%d", number);
    pack.add(fourcc("OOID"), name, level);
}

void add_winning_level(ko_packwriter& pack, int number) {
    add_level(pack, number, {{2, 120 * FIXED_ONE, 250 * FIXED_ONE, 0, 0, 0, 0, 2}},
              {{0, 120 * FIXED_ONE, 60 * FIXED_ONE, 0, 0, -1}, {1, 120 * FIXED_ONE, 140 * FIXED_ONE, 0, 0, -1}},
              {{0, 0, 1, 80 * FIXED_ONE, 80 * FIXED_ONE}});
}

}  // namespace

// The same as the two-argument form with no extra resources.
int write_fixture_pack(const std::string& dir) { return write_fixture_pack(dir, {}); }

int write_fixture_pack(const std::string& dir, const std::vector<ExtraResource>& extra) {
    ko_packwriter pack;
    const Style K = KEYED_FRAME;
    struct Pic { const char* name; int w, h, r, g, b; Style style; };
    // The table is static and the names are string literals, so no per-call set-up is needed.
    static const Pic pics[] = {
        {"Logo_Screen", 240, 320, 4, 10, 20, SOLID},        {"Instructions", 240, 320, 20, 40, 4, SOLID},
        {"Endgame", 240, 320, 24, 8, 24, SOLID},            {"Menu_Background", 240, 320, 6, 30, 10, SOLID},
        {"Title_Background", 480, 320, 2, 20, 26, SOLID},   {"Title_Layer1", 240, 50, 14, 40, 2, K},
        {"Title_Layer2", 240, 58, 10, 20, 2, K},            {"Title_Layer3", 240, 120, 28, 50, 6, K},
        {"Plank1", 240, 111, 22, 30, 4, SOLID},             {"Plank2", 240, 34, 18, 24, 2, SOLID},
        {"Button_Red_On", 16, 16, 28, 4, 2, ROUND},         {"Button_Green_On", 16, 16, 2, 56, 2, ROUND},
        {"Button_Blue_On", 16, 16, 2, 20, 28, ROUND},       {"Button_Blue_Off", 16, 16, 2, 6, 10, ROUND},
        {"Button_Left", 16, 16, 26, 26, 8, K},              {"Button_Right", 16, 16, 8, 26, 26, K},
        {"Button_Back", 48, 20, 26, 10, 10, K},             {"Keyboard_Lowercase", 240, 125, 12, 12, 12, SOLID},
        {"Keyboard_Uppercase", 240, 125, 20, 20, 20, SOLID}, {"Text_Ready", 160, 60, 20, 40, 0, K},
        {"Text_Go", 90, 60, 0, 60, 0, K},                   {"Text_Success", 190, 60, 0, 50, 28, K},
        {"Text_Failure", 216, 60, 30, 0, 0, K},             {"Button_Scissors", 44, 44, 30, 58, 30, ROUND},
        {"Button_Menu", 36, 36, 16, 16, 30, ROUND},         {"Rope_Selection", 64, 64, 31, 62, 0, SOLID},
        {"Rope_Hemp", 64, 64, 20, 30, 8, SOLID},            {"Pot_Blue", 64, 64, 4, 16, 28, K},
        {"Ball_32_Blue", 16, 16, 0, 20, 30, ROUND},         {"Ball_4_Blue", 8, 8, 0, 10, 20, ROUND},
        {"Theme_Forest_Background", 240, 320, 4, 24, 6, SOLID},
    };
    for (const Pic& p : pics) add_image(pack, p.name, p.w, p.h, p.r, p.g, p.b, p.style);
    // The ink here is a small value rather than a colour; the trailing comment gives what the game
    // makes of it.
    add_font(pack, "Font_Regular", 16, 10);      // shade: darkens what lies below to 10/32
    add_font(pack, "Font_Small", 8, 0xFFFF);
    static const char* const sounds[] = {"snd_OK", "snd_Cancel", "snd_Ready", "snd_Cut_Rope", "snd_Success",
                                         "snd_Die", "snd_SelectRope", "snd_Ball_In_Pot", "inst_lead"};
    int period = 5;
    // Each sound gets the next period, from 5 to 13, so no two sounds are the same bytes.
    for (const char* s : sounds) add_sample(pack, s, period++, 1500);
    static const char* const songs[] = {"Music2_Title", "Music_1", "Music_2", "Music_3", "Music_4",
                                        "Music_5", "Music_6", "Music_7", "Music_End"};
    int key = 60;
    for (const char* s : songs) add_song(pack, s, key++);
    // sizeof map - 1 below drops the closing zero, so the script holds only its text.
    static const char map[] = "; the fixture's one instrument\nprogram0 = inst_lead\n";
    pack.add(fourcc("SCRP"), "midimap_default", map, uint32_t(sizeof map - 1));
    // The order sets the file order, which the exit test relies on: level 50 is the last chunk in
    // the pack.
    add_winning_level(pack, FIXTURE_WIN_LEVEL);
    // Its pot stands off the screen: the level could be won, so only the lost ball ends it.
    add_level(pack, FIXTURE_LOSE_LEVEL, {{2, -100 * FIXED_ONE, 250 * FIXED_ONE, 0, 0, 0, 0, 2}},
              {{1, 120 * FIXED_ONE, 100 * FIXED_ONE, 0, 0, -1}}, {});
    // Extras come after level 50, so with extras given it is no longer the last chunk.
    add_winning_level(pack, FIXTURE_LAST_LEVEL);
    for (const ExtraResource& e : extra) {
        const char* t = e.tag.c_str();
        // Packs the first four characters little-endian, so the tag needs at least four; "DATA"
        // puts 'D' in the low byte.
        const FourCC tag = uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
                           uint32_t(uint8_t(t[3])) << 24;
        pack.add(tag, e.name.c_str(), e.payload.data(), uint32_t(e.payload.size()));
    }
    // Returns whatever ko_packwriter::save returns; the callers treat 0 as success.
    return pack.save((dir + "/tazzle2.pak").c_str());
}

std::string fresh_run_dir(const std::string& name) {
    const std::string root = std::string(TAZZLE_BINARY_DIR) + "/tests/screens_runs";
    const std::string dir = root + "/" + name;
    // Removes anything an earlier run left, so file_exists checks see only this run's files.
    std::system(("rm -rf '" + dir + "'").c_str());
    // Each level is made in turn; mkdir failing because a folder already exists is ignored.
    mkdir((std::string(TAZZLE_BINARY_DIR) + "/tests").c_str(), 0755);
    mkdir(root.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    return dir;
}

GameRun run_game(const std::string& dir, const std::string& script, double until_seconds) {
    const std::string script_path = dir + "/script.txt";
    // The script is always rewritten, even when empty, which overwrites any script.txt already in
    // the folder.
    std::ofstream(script_path) << script;
    std::ostringstream cmd;
    cmd << "'" << TAZZLE_BINARY_DIR << "/tazzle-headless' --dir '" << dir << "' --shots '" << dir
        << "' --script '" << script_path << "' --until " << until_seconds << " > '" << dir << "/output.txt' 2>&1";
    const int status = std::system(cmd.str().c_str());
    GameRun run;
    // A run ended by a signal reports -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> out = read_file(dir + "/output.txt");
    run.output.assign(out.begin(), out.end());
    return run;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty vector, the same as an empty file.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// An empty byte vector still creates an empty file; the exit test's empty pack and the "a_done"
// marker both depend on that.
int write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // 0 only when opening and writing both worked.
    return out ? 0 : -1;
}

std::vector<uint8_t> player_file(const char* name, int level, uint8_t reserved_fill) {
    std::vector<uint8_t> bytes(1064, 0);
    bytes[0] = 0x02;
    bytes[1] = 0x02;
    // The name is copied without its terminator; the zero-filled bytes after it end the string.
    std::memcpy(&bytes[4], name, std::strlen(name));
    // The level is stored little-endian at byte 36, where word_at reads it back.
    for (int i = 0; i < 4; ++i) bytes[size_t(36 + i)] = uint8_t(uint32_t(level) >> (8 * i));
    // The fill grows with the offset and wraps at 256; with fill 0x5A, byte 40 holds 0x82. This
    // makes byte-for-byte comparisons notice any reserved byte the game moves.
    for (size_t i = 40; i < bytes.size(); ++i) bytes[i] = uint8_t(reserved_fill + i);
    return bytes;
}

std::vector<uint8_t> read_shot(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Asking for RGB makes PNG_IMAGE_SIZE 240 * 320 * 3 = 230400 bytes for an accepted shot.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // Any other size is refused, so callers can index rows as 240 * 3 bytes.
    if (image.width != 240 || image.height != 320 ||
        !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return rgb;
}

uint64_t shot_hash(const std::string& path) {
    const std::vector<uint8_t> rgb = read_shot(path);
    // 0 marks an unreadable shot; game_test checks that a hash is not 0 before it compares it.
    if (rgb.empty()) return 0;
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : rgb) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

int32_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
    // -1 for a word past the end, which cannot be told apart from a stored 0xFFFFFFFF.
    if (offset + 4 > bytes.size()) return -1;
    return int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
                   uint32_t(bytes[offset + 3]) << 24);
}
