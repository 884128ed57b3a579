// Whole songs of format 0 and 1, written as a sequencer of the desktop would
// write them (running status, text and sysex events, controllers, bends,
// several channels and a conductor track), play through without fault.
#include "audio_fixture.h"

namespace audio_test {
namespace {

// A busy track on four channels: a chord pad, a bass line with bends, a melody, drums.
Track busy_track(int bars) {
    Track t;
    t.ev(0, {0xFF, 0x03, 5, 'S', 'o', 'n', 'g', '1'});
    t.ev(0, {0xF0, 4, 0x7E, 0x7F, 0x09, 0xF7});
    t.ev(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});  // 500000 us
    for (int ch = 0; ch < 4; ++ch) t.program(0, ch, ch).ev(0, {0xB0 | ch, 7, 100 - 10 * ch}).ev(0, {0xB0 | ch, 10, 64});
    for (int bar = 0; bar < bars; ++bar) {
        const int root = 48 + (bar % 4) * 2;
        t.ev(0, {0x90, root + 12, 70}).raw({0, root + 16, 70, 0, root + 19, 70});  // running status
        for (int beat = 0; beat < 4; ++beat) {
            t.ev(beat ? 24 : 0, {0x91, root - 12, 100});
            t.ev(12, {0xE1, 0, 0x50}).ev(12, {0xE1, 0, 0x40});
            t.on(0, 72 + beat * 2, 90, 2).on(0, 36, 120, 9);
            t.off(20, 72 + beat * 2, 2).ev(0, {0x81, root - 12, 64}).off(0, 36, 9);
            t.ev(0, {0xA2, 60, 10}).ev(0, {0xD1, 5});
        }
        t.off(0, root + 12).off(0, root + 16).off(0, root + 19);
    }
    return t.end(0);
}

class SongsTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        std::vector<int> wave;
        for (int i = 0; i < 4000; ++i) wave.push_back(((i * 7) % 200) - 100);
        add_samp("pad", samp8(wave));
        add_samp("pluck", samp16(std::vector<int>(700, 12000)));
        add_script("midimap_default",
                   "program0 = pad repeat 1000 3000\nprogram1 = pluck\nprogram2 = pad repeat\nprogram3 = pluck repeat 10\n");
    }
    std::vector<int16_t> play(const std::vector<uint8_t>& file, int blocks) {
        add_midi("song", file);
        open_pack();
        load_map();
        EXPECT_EQ(ko_midi_play(res(MIDI, "song")), 0);
        return render(blocks * WAVE_BLOCK);
    }
};

TEST_F(SongsTest, FormatZeroPlaysAndLoops) {
    const std::vector<int16_t> out = play(midi_file({busy_track(2)}, 96, 0), 40);  // ~3.7 s, past the loop
    int loud = 0;
    for (int16_t s : out) loud += s != 0;
    EXPECT_GT(loud, int(out.size()) / 2);
}

TEST_F(SongsTest, OnlyTheLastTrackOfFormatOneSounds) {
    Track conductor;
    conductor.tempo(0, 250000).ev(0, {0xFF, 0x58, 4, 4, 2, 24, 8}).end(384);
    const Track melody = Track().program(0, 1).on(0, 60).on(10, 67).end(96);
    const Track last = busy_track(3);
    const std::vector<int16_t> format1 = play(midi_file({conductor, melody, last}, 96, 1), 12);
    TearDown();
    SetUp();
    const std::vector<int16_t> alone = play(midi_file({last}, 96, 0), 12);
    ASSERT_EQ(format1.size(), alone.size());
    for (size_t k = 0; k < alone.size(); ++k) ASSERT_EQ(format1[k], alone[k]) << k;
}

TEST_F(SongsTest, EffectsAndMusicMixTogether) {
    add_samp("hit", samp8({100, -100}));
    const std::vector<int16_t> music = play(midi_file({busy_track(1)}, 96, 0), 1);
    TearDown();
    SetUp();
    add_samp("hit", samp8({100, -100}));
    add_midi("song", midi_file({busy_track(1)}, 96, 0));
    open_pack();
    load_map();
    ASSERT_EQ(ko_midi_play(res(MIDI, "song")), 0);
    ko_samp_play(res(SAMP, "hit"));
    const std::vector<int16_t> both = render(WAVE_BLOCK);
    // The effect and the music block are summed before the x8, then clipped.
    for (int k = 0; k < 2; ++k) {
        const int s = (music[size_t(k)] / 8 + (k ? -1600 : 1600)) * 8;
        EXPECT_EQ(both[size_t(k)], s < -32768 ? -32768 : s > 32767 ? 32767 : s) << k;
    }
    for (size_t k = 2; k < 200; ++k) ASSERT_EQ(both[k], music[k]) << k;
}

}  // namespace
}  // namespace audio_test
