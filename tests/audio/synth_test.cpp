// The synthesiser, bit-exact: notes read tiny ramp samples, so the expected
// output follows from the sample indexes and amplitudes each note goes through.
#include "audio_fixture.h"

namespace audio_test {
namespace {

std::vector<int> ramp16(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i * 16);  // enters the mix as the value i
    return v;
}

class SynthTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        add_samp("ramp1000", samp16(ramp16(1000)));
        add_samp("ramp300", samp16(ramp16(300)));
        add_samp("flat", samp8(std::vector<int>(20000, 8)));  // 128 at every index
        add_samp("tiny", samp8({2}));
        add_samp("imp", samp8({127}));
        add_script("midimap_default",
                   "program0 = ramp1000\n"
                   "program1 = ramp300 repeat 100 200\n"
                   "program2 = flat repeat\n"
                   "program3 = ramp300\n"
                   "program4 = tiny\n"
                   "program5 = ramp300 repeat\n"
                   "program6 = imp\n"
                   "program7 = imp repeat 0 5\n");
    }
    std::vector<int16_t> play(const Track& t, int samples) {
        add_midi("song", midi_file({t}));
        open_pack();
        load_map();
        EXPECT_EQ(ko_midi_play(res(MIDI, "song")), 0);
        return render(samples);
    }
    // One case of a table: the track, ended at tick 9000, played for a block on a fresh fixture.
    std::vector<int16_t> play_case(Track t) {
        TearDown();
        SetUp();
        return play(t.end(9000), WAVE_BLOCK);
    }
};

void expect_same(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
    ASSERT_LE(want.size(), got.size());
    for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << "sample " << k;
}

// A note of a ramp sample at full velocity, its position advancing by the
// increment given for each stretch (start sample, increment), until it leaves len.
std::vector<int> ramp_note(int samples, int len, const std::vector<std::pair<int, int>>& increments) {
    std::vector<int> dry(size_t(samples), 0);
    int pos = 0;
    size_t seg = 0;
    for (int k = 0; k < samples && (pos >> 8) < len; ++k) {
        while (seg + 1 < increments.size() && increments[seg + 1].first <= k) ++seg;
        dry[size_t(k)] = note_dry(pos >> 8, 127);
        pos += increments[seg].second;
    }
    return dry;
}

TEST_F(SynthTest, PitchTable) {
    const std::pair<int, int> keys[] = {{60, 32768}, {72, 65536}, {48, 16384}, {8, 1625},
                                        {124, 1321123}, {127, 1571088}, {0, 1024}, {7, 1534}};
    for (auto& k : keys) EXPECT_EQ(ko_midi_pitch(k.first), k.second) << k.first;
}

TEST_F(SynthTest, KeyAndBendSetTheStep) {
    struct Case {
        const char* name;
        Track track;
        std::vector<std::pair<int, int>> increments;
    };
    const Case cases[] = {
        {"key 60 reads one sample per output sample", Track().on(0, 60), {{0, 256}}},
        {"key 72 two", Track().on(0, 72), {{0, 512}}},
        {"key 48 a half", Track().on(0, 48), {{0, 128}}},
        {"key 0 below the table", Track().on(0, 0), {{0, 8}}},
        {"bend 34815", Track().ev(0, {0xE0, 127, 127}).on(0, 60), {{0, 271}}},
        {"bend 30720", Track().ev(0, {0xE0, 0, 0}).on(0, 60), {{0, 240}}},
        {"bend reaches a sounding note from the next stretch", Track().on(0, 60).ev(10, {0xE0, 127, 127}),
         {{0, 256}, {400, 271}}},
        {"bend FF FF of a damaged song is 38943", Track().ev(0, {0xE0, 0xFF, 0xFF}).on(0, 60), {{0, 304}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> got = play_case(c.track);
        expect_same(got, music_out(ramp_note(WAVE_BLOCK, 1000, c.increments)));
    }
}

// Indexes read by one note, stretch by stretch: (first output sample, count, first index).
std::vector<int> reads(int samples, const std::vector<std::array<int, 3>>& stretches) {
    std::vector<int> dry(size_t(samples), 0);
    for (auto& s : stretches)
        for (int n = 0; n < s[1]; ++n) dry[size_t(s[0] + n)] = note_dry(s[2] + n, 127);
    return dry;
}

TEST_F(SynthTest, OneShotAndRepeatPaths) {
    struct Case {
        const char* name;
        Track track;
        std::vector<std::array<int, 3>> stretches;
    };
    const Case cases[] = {
        // Loop 100..200 on 300 samples, note-off at 400: after it the note plays out to 299.
        {"repeat loop, then note-off", Track().program(0, 1).on(0, 60).off(10, 60),
         {{0, 200, 0}, {200, 100, 100}, {300, 100, 100}, {400, 200, 100}}},
        {"bare repeat loops the whole sample", Track().program(0, 5).on(0, 60),
         {{0, 300, 0}, {300, 300, 0}, {600, 300, 0}, {900, 300, 0}}},
        {"a one-shot note ignores its note-off", Track().program(0, 3).on(0, 60).off(1, 60), {{0, 300, 0}}},
        {"a note-on on a held key does not restart it", Track().program(0, 1).on(0, 60).on(1, 60).off(9, 60),
         {{0, 200, 0}, {200, 100, 100}, {300, 100, 100}, {400, 200, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same(play_case(c.track), music_out(reads(1200, c.stretches)));
    }
}

TEST_F(SynthTest, AmplitudeGlidesByFour) {
    struct Case {
        int from, to;
    };
    // A second note-on on the held key at sample 400 sets the target; velocity 0 fades the note out.
    const Case cases[] = {{100, 0}, {20, 60}, {100, 98}, {60, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::vector<int16_t> got = play_case(Track().program(0, 2).on(0, 60, c.from).on(10, 60, c.to));
        std::vector<int> dry(WAVE_BLOCK, 0);
        for (int k = 0; k < WAVE_BLOCK; ++k) {
            const int m = k - 400;
            int amp = c.from;
            if (m > 0) amp = c.to >= c.from ? std::min(c.from + 4 * m, c.to) : std::max(c.from - 4 * m, c.to);
            dry[size_t(k)] = note_dry(128, amp);
        }
        expect_same(got, music_out(dry));
    }
}

TEST_F(SynthTest, GlideCrossesTheLoopJumpAndAReleaseDuringItSkipsTheJump) {
    // Loop 100..200 on ramp300 at 10 samples a tick: the note starts at amplitude 10, a
    // second note-on at sample 180 glides it up to 127 across sample 200, where a held
    // note jumps back to 100; a note-off at 190, mid-glide, lets it play on to 299.
    struct Case {
        const char* name;
        bool released;
    };
    const Case cases[] = {{"held", false}, {"released at 190", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t = Track().tempo(0, 45 * 10).program(0, 1).on(0, 60, 10).on(18, 60, 127);
        if (c.released) t.off(1, 60);
        const std::vector<int16_t> got = play_case(t);
        std::vector<int> dry(WAVE_BLOCK, 0);
        for (int k = 0; k < WAVE_BLOCK; ++k) {
            const int amp = k <= 180 ? 10 : std::min(10 + 4 * (k - 180), 127);
            if (c.released && k >= 300) break;
            const int index = k < 200 || c.released ? k : 100 + (k - 200) % 100;
            dry[size_t(k)] = note_dry(index, amp);
        }
        expect_same(got, music_out(dry));
    }
}

TEST_F(SynthTest, RemovalKeepsTheSlotsOfMovedNotes) {
    // Keys 60, 62, 64 hold; key 60 fades out and is removed, key 64 moves into its
    // record; a velocity-0 note-on on key 64 must then reach the moved note.
    const Track t = Track().program(0, 2).on(0, 60, 100).on(0, 62, 80).on(0, 64, 60).on(10, 60, 0).on(10, 64, 0);
    Track song = t;
    const std::vector<int16_t> got = play(song.end(9000), 2 * WAVE_BLOCK);
    std::vector<int> dry(2 * WAVE_BLOCK, 0);
    for (int k = 0; k < 2 * WAVE_BLOCK; ++k) {
        const int a60 = k <= 400 ? 100 : std::max(100 - 4 * (k - 400), 0);
        const int a64 = k <= 800 ? 60 : std::max(60 - 4 * (k - 800), 0);
        dry[size_t(k)] = note_dry(128, a60) + note_dry(128, 80) + note_dry(128, a64);
    }
    expect_same(got, music_out(dry));
}

// A held note that is removed frees its key, so the key's next note-on sounds: four strikes sound four times.
TEST_F(SynthTest, ARemovedNoteFreesItsKey) {
    struct Case {
        const char* name;
        Track track;
        std::vector<int> dry;
    };
    // Strikes every 400 samples at velocity 100, each faded out by a velocity-0 note-on 200 samples later.
    Track fades = Track().program(0, 2);
    std::vector<int> faded(WAVE_BLOCK, 0);
    for (int b = 0; b < 4; ++b) {
        fades.on(b ? 5 : 0, 60, 100).on(5, 60, 0);
        for (int k = 0; k < 400; ++k) {
            const int amp = k <= 200 ? 100 : std::max(100 - 4 * (k - 200), 0);
            faded[size_t(b * 400 + k)] = note_dry(128, amp);
        }
    }
    // A one-sample sample looped to 5 runs past its end while held.
    Track past = Track().program(0, 7);
    std::vector<int> clicks(WAVE_BLOCK, 0);
    for (int b = 0; b < 4; ++b) {
        past.on(b ? 10 : 0, 60, 100);
        clicks[size_t(b * 400)] = note_dry(2032, 100);
    }
    const Case cases[] = {{"faded to 0", fades, faded}, {"run past the sample's end", past, clicks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> got = play_case(c.track);
        for (int b = 0; b < 4; ++b) EXPECT_NE(got[size_t(b * 400)], 0) << "strike " << b;
        expect_same(got, music_out(c.dry));
    }
}

TEST_F(SynthTest, ThirtyThirdNoteIsDropped) {
    Track t = Track().program(0, 4);
    for (int i = 0; i < 33; ++i) t.on(0, 60);
    const std::vector<int16_t> got = play(t.end(9000), WAVE_BLOCK);
    EXPECT_EQ(got[0], ((32 * note_dry(32, 127)) >> 3) * 8);  // 32 notes of 30
    EXPECT_EQ(got[1], 0);
}

TEST_F(SynthTest, ProgramWithoutSampleIsSilentAndReported) {
    testing::internal::CaptureStderr();
    const std::vector<int16_t> got = play(Track().program(0, 9).on(0, 60).end(9000), WAVE_BLOCK);
    const std::string log = testing::internal::GetCapturedStderr();
    for (int16_t s : got) ASSERT_EQ(s, 0);
    if (getenv("TAZZLE_LOG")) {
        EXPECT_NE(log.find("no sample(9)"), std::string::npos) << log;
    }
}

TEST_F(SynthTest, SongStartDropsNotesAndClearsTheReverb) {
    add_midi("quiet", midi_file({Track().end(9000)}));
    const std::vector<int16_t> first = play(Track().program(0, 6).on(0, 60).program(0, 5).on(0, 60).end(9000), WAVE_BLOCK);
    EXPECT_NE(first[2043], 0);
    ASSERT_EQ(ko_midi_play(res(MIDI, "quiet")), 0);
    for (int16_t s : render(2 * WAVE_BLOCK)) ASSERT_EQ(s, 0);  // no echo at 2722 or 3626, no held note
}

}  // namespace
}  // namespace audio_test
