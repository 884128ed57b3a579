// tazzle-render-song PACK SONG OUT.wav [--seconds N] [--map NAME]
//
// Renders the "MIDI" resource SONG of PACK through the game's own sequencer,
// synthesiser and mixer, block by block as the output thread would pull them,
// into a 22050 Hz mono 16-bit WAV file. The MIDI map is the "SCRP" resource
// NAME (default "midimap_default"); the song starts at full music volume.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "platform/platform.h"

namespace {

// Length of the rendering when --seconds is not given.
constexpr double DEFAULT_SECONDS = 60.0;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    // Little-endian, as WAV fields require.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

int write_wav(const char* path, const std::vector<int16_t>& samples) {
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own eight bytes, which is 36 header bytes plus the
    // data: one second at 22050 Hz gives 36 + 44100 = 44136.
    put_u32(out, 36 + data_bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, PLAT_AUDIO_RATE);
    // Byte rate is the sample rate times 2, and block align is 2, because each frame is one 16-bit
    // channel.
    put_u32(out, PLAT_AUDIO_RATE * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_u32(out, data_bytes);
    // Each sample is written as its two's-complement bit pattern, low byte first.
    for (int16_t s : samples) put_u16(out, uint16_t(s));
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose's result counts too, since buffered bytes can fail to flush.
    return std::fclose(f) == 0 && ok ? 0 : -1;
}

int usage() {
    std::fprintf(stderr, "usage: tazzle-render-song PACK SONG OUT.wav [--seconds N] [--map NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* positional[3] = {nullptr, nullptr, nullptr};
    int count = 0;
    double seconds = DEFAULT_SECONDS;
    const char* map_name = "midimap_default";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // Accepts only fully numeric text above 0 and at most 3600 seconds; !(seconds > 0)
            // also rejects NaN.
            if (*end || !(seconds > 0) || seconds > 3600) return usage();
        } else if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) {
            map_name = argv[++i];
        } else if (argv[i][0] == '-' || count == 3) {
            return usage();
        } else {
            positional[count++] = argv[i];
        }
    }
    if (count != 3) return usage();

    packsys = new ko_packsystem;
    packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
    ko_wave_open_offline();
    int status = 1;
    std::vector<int16_t> samples;
    if (packsys->openpack(positional[0]) != 0) {
        std::fprintf(stderr, "tazzle-render-song: cannot open pack %s\n", positional[0]);
    } else if (packsys->loadall(), !packsys->getres(fourcc("SCRP"), map_name)) {
        std::fprintf(stderr, "tazzle-render-song: no MIDI map \"%s\" in the pack\n", map_name);
    } else {
        ko_midi_loadmap(packsys->getres(fourcc("SCRP"), map_name));
        const int result = ko_midi_play(packsys->getres(fourcc("MIDI"), positional[1]));
        if (result != 0) {
            std::fprintf(stderr, "tazzle-render-song: song \"%s\" does not play (%d)\n", positional[1], result);
        } else {
            ko_midi_setvolume(0x10000);
            const size_t wanted = size_t(seconds * PLAT_AUDIO_RATE + 0.5);
            // Each ko_wave_refill call is asked for WAVE_BLOCK samples, so the buffer is rounded
            // up to whole blocks and cut back to wanted afterwards: with a block of 1000, 22050
            // wanted becomes 23000 and then 22050.
            samples.resize((wanted + WAVE_BLOCK - 1) / WAVE_BLOCK * WAVE_BLOCK);
            for (size_t at = 0; at < samples.size(); at += WAVE_BLOCK)
                ko_wave_refill(samples.data() + at, WAVE_BLOCK, nullptr);
            samples.resize(wanted);
            if (write_wav(positional[2], samples) != 0)
                std::fprintf(stderr, "tazzle-render-song: cannot write %s\n", positional[2]);
            else
                status = 0;
        }
    }
    // Reached on every path after the offline output is opened, so cleanup also runs when the
    // pack, the map or the song fails.
    ko_wave_close();
    ko_midi_free();
    delete packsys;
    packsys = nullptr;
    return status;
}
