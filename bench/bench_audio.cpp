// One mixer refill (2048 samples, 92.9 ms of sound) in the heaviest case the
// game can make: 64 busy effect voices plus a dense song of 16 channels with 8
// held notes each, through the reverb. The silent refill is the baseline; the
// target is under 1 % of the block's 92.9 ms, i.e. under 929 us a refill. On a
// shared machine read the CPU column: the wall time also counts waiting for a core.
// A hostile song's CPU per second of audio should stay far under 0.1 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio.h"

namespace {

constexpr int CHANNELS = 16;
constexpr int NOTES = 8;

void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

ko_packwriter samp8(int length, int period) {
    std::vector<uint8_t> head(16, 0);
    head[2] = 1;
    std::vector<uint8_t> data;
    for (int i = 0; i < length; ++i) data.push_back(uint8_t((i % period) * 200 / period - 100));
    ko_packwriter w;
    w.add(fourcc("HEAD"), "head", head.data(), 16);
    w.add(fourcc("DATA"), "data", data.data(), uint32_t(data.size()));
    return w;
}

// 16 channels, each on its own looping program, 8 notes held from the start.
std::vector<uint8_t> dense_song() {
    std::vector<uint8_t> track;
    for (int c = 0; c < CHANNELS; ++c) {
        track.insert(track.end(), {0, uint8_t(0xC0 | c), uint8_t(c)});
        for (int n = 0; n < NOTES; ++n) track.insert(track.end(), {0, uint8_t(0x90 | c), uint8_t(40 + 3 * n + c), 100});
    }
    track.insert(track.end(), {0x8F, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0});  // end of track much later
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    put_be(file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// A hostile song of 4 KB: at 45 us per quarter and division 1 a tick is one output sample,
// and its one-tick loop is filled with zero-time note-ons on every channel, so the
// sequencer would handle the whole track again for every sample.
std::vector<uint8_t> hostile_song() {
    std::vector<uint8_t> track = {0, 0xFF, 0x51, 3, 0, 0, 45};
    for (int i = 0; track.size() + 4 + 4 <= 4096 - 22; ++i)
        track.insert(track.end(), {0, uint8_t(0x90 | (i % CHANNELS)), uint8_t(40 + i % 32), 100});
    track.insert(track.end(), {1, 0xFF, 0x2F, 0});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1, 'M', 'T', 'r', 'k'};
    put_be(file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

struct Scene {
    Scene() {
        char tmpl[] = "/tmp/tazzle_bench_audio_XXXXXX";
        dir = mkdtemp(tmpl);
        packsys = new ko_packsystem;
        packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
        ko_wave_open_offline();
        ko_packwriter pack;
        std::string map;
        for (int p = 0; p < CHANNELS; ++p) {
            const std::string name = "inst" + std::to_string(p);
            pack.add(fourcc("SAMP"), name.c_str(), samp8(30000, 50 + p));
            map += "program" + std::to_string(p) + " = " + name + " repeat 5000 25000\n";
        }
        pack.add(fourcc("SAMP"), "effect", samp8(1 << 20, 37));
        pack.add(fourcc("SCRP"), "midimap_default", map.data(), uint32_t(map.size()));
        const std::vector<uint8_t> song = dense_song();
        pack.add(fourcc("MIDI"), "dense", song.data(), uint32_t(song.size()));
        const std::vector<uint8_t> hostile = hostile_song();
        pack.add(fourcc("MIDI"), "hostile", hostile.data(), uint32_t(hostile.size()));
        const std::string path = dir + "/bench.pak";
        pack.save(path.c_str());
        packsys->openpack(path.c_str());
        packsys->loadall();
        ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
    }
    ~Scene() {
        ko_wave_close();
        ko_midi_free();
        delete packsys;
        packsys = nullptr;
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
};

Scene& scene() {
    static Scene s;
    return s;
}

void fill_voices() {
    while (ko_samp_playex(packsys->getres(fourcc("SAMP"), "effect"), 0x4000, 0x10000) >= 0) {
    }
}

void run(benchmark::State& state, bool voices, bool song) {
    scene();
    ko_midi_free();
    ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
    if (song) ko_midi_play(packsys->getres(fourcc("MIDI"), "dense"));
    std::vector<int16_t> block(2048);
    for (auto _ : state) {
        if (voices) {
            state.PauseTiming();
            fill_voices();
            state.ResumeTiming();
        }
        ko_wave_refill(block.data(), 2048, nullptr);
        benchmark::DoNotOptimize(block.data());
    }
}

// CPU per second of audio of the hostile song, from its start: one iteration is 11 refills (1.02 s).
void BM_HostileSongSecond(benchmark::State& state) {
    scene();
    ko_midi_free();
    ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
    std::vector<int16_t> block(2048);
    for (auto _ : state) {
        ko_midi_play(packsys->getres(fourcc("MIDI"), "hostile"));
        for (int b = 0; b < 11; ++b) ko_wave_refill(block.data(), 2048, nullptr);
        benchmark::DoNotOptimize(block.data());
    }
}

void BM_RefillSilent(benchmark::State& state) { run(state, false, false); }
void BM_Refill64Voices(benchmark::State& state) { run(state, true, false); }
void BM_RefillDenseSong(benchmark::State& state) { run(state, false, true); }
void BM_Refill64VoicesAndDenseSong(benchmark::State& state) { run(state, true, true); }

}  // namespace

// Voices once started stay busy, so the benchmarks without them run first.
BENCHMARK(BM_RefillSilent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefillDenseSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refill64Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refill64VoicesAndDenseSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostileSongSecond)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
