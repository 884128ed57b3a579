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

TEST_F(SequencerTest, DataBytesAbove127KeepTheirValueUnlessTheyIndexATable) {
    struct Case {
        const char* name;
        Track track;
        int dry;  // of the one impulse at sample 0
    };
    const Case cases[] = {
        {"velocity 0xFF stays 255", Track().ev(0, {0x90, 60, 0xFF}), note_dry(2032, 255)},
        {"key 0xBC plays key 60", Track().ev(0, {0x90, 0x80 | 60, 127}), IMPULSE_DRY},
        {"controller 0x87 is not volume", Track().ev(0, {0xB0, 0x87, 10}).on(0, 60), IMPULSE_DRY},
        {"volume 0xC8 stays 200", Track().ev(0, {0xB0, 7, 0xC8}).on(0, 60), note_dry(2032, 127, 200)},
        {"program 0x80 is program 0", Track().ev(0, {0xC0, 0x80}).on(0, 60), IMPULSE_DRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Track t = c.track;
        const std::vector<int16_t> got = play(t.end(9000), WAVE_BLOCK);
        EXPECT_EQ(got[0], (c.dry >> 3) * 8);
        EXPECT_EQ(got[1], 0);
    }
}

// A song can start at 0 samples per tick when the song before set an absurd tempo. Its
// first pass then takes no time, but its tempo event makes the next pass take time: it
// plays on. Only two passes in a row without time end a song.
TEST_F(SequencerTest, ASongEndsOnlyWhenItCannotAdvance) {
    add_midi("absurd", midi_file({Track().tempo(0, 10).end(0)}));  // 10 / 45 = 0 samples per tick
    add_midi("late_tempo", midi_file({Track().on(5, 60).tempo(0, 45 * 10).end(0)}));
    add_midi("stuck", midi_file({Track().on(0, 60).end(0)}));
    open_pack();
    load_map();
    ASSERT_EQ(ko_midi_play(res(MIDI, "absurd")), 0);
    render(WAVE_BLOCK);
    ASSERT_EQ(ko_midi_samples_per_tick(), 0);

    // 10 samples per tick from the second pass on: a note every 50 samples.
    ASSERT_EQ(ko_midi_play(res(MIDI, "late_tempo")), 0);
    std::vector<int> at;
    for (int t = 0; t < 2 * WAVE_BLOCK; t += 50) at.push_back(t);
    expect_same(render(2 * WAVE_BLOCK), impulses(at, 2 * WAVE_BLOCK));

    // Never advancing: two passes of two events, then silence and no more work.
    const int64_t before = ko_midi_counters().events;
    ASSERT_EQ(ko_midi_play(res(MIDI, "stuck")), 0);
    for (int16_t s : render(2 * WAVE_BLOCK)) ASSERT_EQ(s, 0);
    EXPECT_EQ(ko_midi_counters().events - before, 4);
}

// A hostile song: at 45 us per quarter and division 1 its one-tick loop lasts one output
// sample, and the rest of its 4 KB are zero-time events, so each block would carry out
// its whole track 2,048 times. Its work for one second of audio stays bounded.
std::vector<uint8_t> hostile_song(std::initializer_list<int> event) {
    Track t;
    t.tempo(0, 45);
    while (t.bytes.size() + 1 + event.size() + 4 <= 4096 - 22) t.ev(0, event);
    return midi_file({t.end(1)}, 1);
}

TEST_F(SequencerTest, HostileSongWorkIsBounded) {
    struct Case {
        const char* name;
        std::initializer_list<int> event;
    };
    const Case cases[] = {{"note-ons", {0x90, 60, 100}}, {"controllers", {0xB0, 10, 64}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::vector<uint8_t> file = hostile_song(c.event);
        ASSERT_GT(file.size(), 4000u);
        add_midi("song", file);
        open_pack();
        load_map();
        ASSERT_EQ(ko_midi_play(res(MIDI, "song")), 0);
        render(11 * WAVE_BLOCK);  // about one second
        const ko_midi_work w = ko_midi_counters();
        EXPECT_LE(w.events, 10000);  // unbounded, the track's 1,000 events would run 22 million times
        EXPECT_LE(w.synth_calls, 10000);
    }
}

// Zero-time events that cannot end a note cost no synthesiser call, and a legitimate
// burst of thousands of events at one tick plays on.
TEST_F(SequencerTest, ZeroTimeEventsCallTheSynthesiserOnlyWhenNeeded) {
    Track t;
    t.on(0, 60);
    for (int i = 0; i < 4000; ++i) t.ev(0, {0xB0, 10, 64});
    t.on(0, 60).end(9000);
    expect_same(play(t, 2 * WAVE_BLOCK), impulses({0, 0}, 2 * WAVE_BLOCK));
    EXPECT_EQ(ko_midi_counters().events, 4002);
    EXPECT_LT(ko_midi_counters().synth_calls, 10);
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
