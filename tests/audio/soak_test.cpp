// Two threads as in the game: an output thread pulls blocks while the game
// thread starts voices and songs, changes the volume and the switches, loads
// the MIDI map and reads the pack. Built with ThreadSanitizer (tools/tsan_soak.sh)
// this shows that the audio lock covers everything the two threads share.
#include <atomic>
#include <chrono>
#include <thread>

#include "audio_fixture.h"

namespace audio_test {
namespace {

// How long the game thread keeps going; TAZZLE_SOAK_MS makes a longer run.
int soak_ms() {
    const char* env = getenv("TAZZLE_SOAK_MS");
    return env ? atoi(env) : 300;
}

class SoakTest : public AudioTest {};

TEST_F(SoakTest, GameThreadAndOutputThreadShareTheMixer) {
    for (int i = 0; i < 6; ++i) {
        std::vector<int> wave;
        for (int k = 0; k < 500 + 300 * i; ++k) wave.push_back((k * (i + 3)) % 120 - 60);
        add_samp(("s" + std::to_string(i)).c_str(), samp8(wave));
    }
    add_script("midimap_default", "program0 = s0 repeat 100 300\nprogram1 = s1\nprogram2 = s2 repeat\n");
    for (int i = 0; i < 3; ++i) {
        Track t;
        t.tempo(0, 200000 + 100000 * i);
        for (int n = 0; n < 20; ++n) t.program(0, n % 3, n % 4).on(0, 50 + n, 100, n % 4).off(3 + i, 50 + n, n % 4);
        add_midi(("song" + std::to_string(i)).c_str(), midi_file({t.end(5)}, 24));
    }
    std::vector<uint8_t> blob(50000, 7);
    pack.add(fourcc("RAWD"), "blob", blob.data(), uint32_t(blob.size()));
    open_pack();
    // Samples are left unbuilt, so the output thread reads the pack for them while the game thread reads it too.
    for (int i = 0; i < 6; ++i) packsys->unloadres(res(SAMP, ("s" + std::to_string(i)).c_str()));
    load_map();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> loud{0};
    std::thread output([&] {
        std::vector<int16_t> block(WAVE_BLOCK);
        while (!stop.load()) {
            ko_wave_refill(block.data(), WAVE_BLOCK, nullptr);
            for (int16_t s : block) loud += s != 0;
            ++blocks;
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(soak_ms());
    long rounds = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 20) {
        const int r = int(rounds++);
        ko_samp_playex(res(SAMP, ("s" + std::to_string(r % 6)).c_str()), 0x4000 + (r % 4) * 0x4000, 0x10000);
        if (r % 7 == 0) {
            EXPECT_EQ(ko_midi_play(res(MIDI, ("song" + std::to_string(r % 3)).c_str())), 0);
        }
        if (r % 5 == 0) ko_midi_setvolume((r % 257) * 256);
        if (r % 11 == 0) ko_wave_enablesfx(r % 22 != 0);
        if (r % 13 == 0) ko_wave_enablemusic(r % 26 != 0);
        if (r % 17 == 0) load_map();
        PackResource* b = res(fourcc("RAWD"), "blob");
        EXPECT_EQ(packsys->getdata(b)[r % 50000], 7);
        packsys->unloadres(b);
        std::this_thread::yield();
    }
    ko_wave_enablesfx(1);
    ko_wave_enablemusic(1);
    stop = true;
    output.join();
    EXPECT_GT(loud.load(), 0);
    std::printf("soak: %ld game rounds, %ld blocks\n", rounds, blocks.load());
}

}  // namespace
}  // namespace audio_test
