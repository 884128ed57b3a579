// The MIDI sequencer's timing, bit-exact: songs of impulse notes whose output
// shows when each event was applied.
#include "audio_fixture.h"

namespace audio_test {
namespace {

constexpr int IMPULSE_DRY = 2000;  // sample 127 (2032) at velocity 127 and volume 127

class SequencerTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        add_samp("imp", samp8({127}));
        add_script("midimap_default", "program0 = imp\n");
    }
    // Plays a one-track song and renders n samples.
    std::vector<int16_t> play(const Track& t, int samples, int division = 1) {
        return play_file(midi_file({t}, division), samples);
    }
    std::vector<int16_t> play_file(const std::vector<uint8_t>& file, int samples) {
        add_midi("song", file);
        open_pack();
        load_map();
        EXPECT_EQ(ko_midi_play(res(MIDI, "song")), 0);
        return render(samples);
    }
};

// Expected output for impulse notes at the given samples; the song stops at cut.
std::vector<int16_t> impulses(const std::vector<int>& at, int samples, int cut = -1) {
    std::vector<int> dry(size_t(samples), 0);
    for (int t : at) dry[size_t(t)] += IMPULSE_DRY;
    std::vector<int16_t> out = music_out(dry);
    if (cut >= 0)
        for (size_t k = size_t(cut); k < out.size(); ++k) out[k] = 0;
    return out;
}

void expect_same(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
    ASSERT_LE(want.size(), got.size());
    for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << "sample " << k;
}

TEST_F(SequencerTest, ReverbOfAnImpulseMatchesTheTapTable) {
    // 2000 at sample 0: dry >> 3 x 8, then each tap's (2000 x gain) >> 8 >> 3 x 8.
    const std::vector<int16_t> out = play(Track().on(0, 60).end(200000), 4 * WAVE_BLOCK);
    const std::pair<int, int> taps[] = {{0, 2000},    {41, 1984},   {108, 1968},  {289, 1912},
                                        {769, 1784},  {2043, 1520}, {2722, 1440}, {3626, 1320}};
    int nonzero = 0;
    for (int16_t s : out) nonzero += s != 0;
    EXPECT_EQ(nonzero, 8);
    for (auto& t : taps) EXPECT_EQ(out[size_t(t.first)], t.second) << t.first;
}

struct TimingCase {
    const char* name;
    Track track;
    int division;
    std::vector<int> at;  // samples where impulses sound
    int cut;              // the song ends here (-1: plays on)
};

TEST_F(SequencerTest, EventsApplyAtTheirSample) {
    // Division 1 makes a tempo of t microseconds give t / 45 samples per tick; 40 before any tempo.
    const TimingCase cases[] = {
        {"delta 0 before the first sample", Track().on(0, 60).end(9000), 1, {0}, -1},
        {"two events at one tick", Track().on(0, 60).on(0, 60).end(9000), 1, {0, 0}, -1},
        {"pending carries across blocks", Track().on(100, 60).end(9000), 1, {4000}, -1},
        {"event exactly at sample 2048", Track().tempo(0, 45 * 2048).on(1, 60).on(1, 60).end(9), 1, {2048, 4096}, -1},
        {"tempo change mid-block", Track().on(10, 60).tempo(5, 4500).on(3, 60).end(900), 1, {400, 900}, -1},
        {"tempo 500000 at division 96: a quarter note is 11040", Track().tempo(0, 500000).on(96, 60).end(9000), 96,
         {11040}, -1},
        {"end of track loops with no gap", Track().on(0, 60).end(50), 1, {0, 2000, 4000, 6000, 8000, 10000, 12000}, -1},
        {"a track without an end ends where its data ends", Track().on(0, 60).on(10, 60), 1, {0}, 400},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::vector<int16_t> got = play(c.track, 6 * WAVE_BLOCK, c.division);
        expect_same(got, impulses(c.at, 6 * WAVE_BLOCK, c.cut));
    }
}

TEST_F(SequencerTest, TempoGivesSamplesPerTick) {
    EXPECT_EQ(ko_midi_samples_per_tick(), 40);
    play(Track().tempo(0, 500000).end(9000), WAVE_BLOCK, 96);
    EXPECT_EQ(ko_midi_samples_per_tick(), 115);  // 500000 / (45 x 96), truncated
}

TEST_F(SequencerTest, OnlyTheLastTrackOfAFileSounds) {
    const Track first = Track().on(0, 60).on(5, 60).end(100);
    const Track last = Track().on(20, 60).end(9000);
    const std::vector<int16_t> got = play_file(midi_file({first, last}, 1), 2 * WAVE_BLOCK);
    expect_same(got, impulses({800}, 2 * WAVE_BLOCK));
}

TEST_F(SequencerTest, MusicOffPausesTheSong) {
    add_midi("song", midi_file({Track().on(10, 60).end(9000)}));
    open_pack();
    load_map();
    ASSERT_EQ(ko_midi_play(res(MIDI, "song")), 0);
    ko_wave_enablemusic(0);
    const std::vector<int16_t> paused = render(WAVE_BLOCK);
    for (int16_t s : paused) ASSERT_EQ(s, 0);
    ko_wave_enablemusic(1);
    expect_same(render(WAVE_BLOCK), impulses({400}, WAVE_BLOCK));
}

TEST_F(SequencerTest, PlayResults) {
    add_midi("song", midi_file({Track().on(0, 60).end(9000)}));
    pack.add(MIDI, "empty", nullptr, 0);
    add_midi("nodivision", midi_file({Track().on(0, 60).end(10)}, 0));
    add_midi("notrack", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0, 1});
    open_pack();
    EXPECT_EQ(ko_midi_play(res(MIDI, "song")), MIDI_ERR_NO_MAP);
    load_map();
    EXPECT_EQ(ko_midi_play(nullptr), MIDI_ERR_NO_RESOURCE);
    EXPECT_EQ(ko_midi_play(res(MIDI, "empty")), MIDI_ERR_UNPLAYABLE);
    ASSERT_EQ(ko_midi_play(res(MIDI, "song")), 0);
    EXPECT_EQ(res(MIDI, "song")->payload, nullptr);  // the song plays from its own copy
    // Division 0 is refused and the song playing goes on.
    EXPECT_EQ(ko_midi_play(res(MIDI, "nodivision")), MIDI_ERR_UNPLAYABLE);
    expect_same(render(WAVE_BLOCK), impulses({0}, WAVE_BLOCK));
    // A file without a track starts, silent.
    EXPECT_EQ(ko_midi_play(res(MIDI, "notrack")), 0);
    for (int16_t s : render(WAVE_BLOCK)) ASSERT_EQ(s, 0);
}

TEST_F(SequencerTest, VolumeScalesChannelsWithItsModuloQuirk) {
    // Controller 7 takes ((value x music_volume) >> 8) mod 256 with no limit at 127;
    // the volume call limits to 127 after the mod.
    struct Case {
        Fixed volume;  // set before the song's controller 7
        int value;     // controller 7 value
        int effective;
    };
    const Case cases[] = {
        {0x10000, 127, 127}, {0x8000, 127, 63}, {0x20000, 127, 254}, {0x10000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effective);
        TearDown();
        SetUp();
        add_midi("song", midi_file({Track().ev(0, {0xB0, 7, c.value}).on(0, 60).end(9000)}));
        open_pack();
        load_map();
        ko_midi_setvolume(c.volume);
        ASSERT_EQ(ko_midi_play(res(MIDI, "song")), 0);
        const int dry = note_dry(2032, 127, c.effective);
        EXPECT_EQ(render(WAVE_BLOCK)[0], (dry >> 3) * 8);
    }
    // The volume call: min(127, ((volume >> 8) x 127 >> 8) mod 256).
    const Case after_start[] = {{0x8000, 127, 63}, {0x20000, 127, 127}, {0x30000, 127, 125}};
    for (const Case& c : after_start) {
        SCOPED_TRACE(c.volume);
        TearDown();
        SetUp();
        add_midi("song", midi_file({Track().on(0, 60).end(9000)}));
        open_pack();
        load_map();
        ASSERT_EQ(ko_midi_play(res(MIDI, "song")), 0);
        ko_midi_setvolume(c.volume);
        EXPECT_EQ(render(WAVE_BLOCK)[0], (note_dry(2032, 127, c.effective) >> 3) * 8);
    }
}

TEST_F(SequencerTest, MalformedSongsEndWithoutReadingPastTheirEnd) {
    struct Case {
        const char* name;
        Track track;
        std::vector<int> at;
        int cut;
    };
    const Case cases[] = {
        {"delta longer than 4 bytes", Track().on(0, 60).on(10, 60).raw({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 127}),
         {0}, 400},
        {"event cut short", Track().on(0, 60).ev(10, {0x90, 60}), {0}, 400},
        {"meta length past the end", Track().on(0, 60).ev(10, {0xFF, 0x01, 100, 'a'}), {0}, 400},
        {"sysex length past the end", Track().on(0, 60).ev(10, {0xF0, 50, 1, 2}), {0}, 400},
        {"tempo cut short", Track().on(0, 60).ev(10, {0xFF, 0x51, 3, 7}), {0}, 400},
        {"meta length longer than 4 bytes", Track().on(0, 60).ev(10, {0xFF, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), {0},
         400},
        {"a loop that takes no time ends at its end of track", Track().on(0, 60).end(0), {}, 0},
        {"tempo 0 makes every delta 0", Track().tempo(0, 0).on(10, 60).end(10), {}, 0},
        {"data bytes above 127 are taken as 7 bits", Track().ev(0, {0x90, 0x80 | 60, 0xFF}).end(9000), {0}, -1},
        // The data byte is not consumed and is read as the next delta (60 ticks).
        {"data byte before any status is skipped", Track().raw({0, 60}).on(0, 60).end(9000), {2400}, -1},
        {"unknown system status carries nothing", Track().ev(0, {0xF4}).on(0, 60).end(9000), {0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        expect_same(play(c.track, 3 * WAVE_BLOCK), impulses(c.at, 3 * WAVE_BLOCK, c.cut));
    }
}

TEST_F(SequencerTest, GarbageSongsPlayWithoutFault) {
    // Random events behind a valid header: whatever they say, nothing reads outside the song.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int(seed >> 16) & 0xFF;
    };
    for (int round = 0; round < 40; ++round) {
        TearDown();
        SetUp();
        Track t;
        const int n = 1 + next() % 64;
        for (int i = 0; i < n; ++i) t.bytes.push_back(uint8_t(next() < 200 ? next() & 0x7F : next()));
        play(t, 2 * WAVE_BLOCK, 1 + next());
    }
}

}  // namespace
}  // namespace audio_test
