// Sound and music in the game pack: the effects fit the mixer, the songs are
// one-track loops whose programs all have instruments, and they play without
// clipping; the audio converters name the file and line of a fault.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "audio/audio.h"
#include "pack/pack.h"
#include "pack_fixture.h"

namespace {

// Names looked up as SAMP resources in the built pack.
const char* const EFFECTS[] = {
    "snd_OK",    "snd_Cancel",        "snd_SelectRope",  "snd_Cut_Rope",
    "snd_Ready", "snd_Success",       "snd_Die",         "snd_Ball_In_Pot",
    "snd_Balls_Collide", "snd_BallsBounce", "snd_Ball_Hit_Edge_Of_Pot", "snd_Wood",
    "snd_Ball_Springy",
};

// Names looked up as MIDI resources in the built pack.
const char* const SONGS[] = {"Music2_Title", "Music_1", "Music_2", "Music_3", "Music_4",
                             "Music_5",      "Music_6", "Music_7", "Music_End"};

constexpr int FULL_SCALE = 2048;  // an 8-bit sample at the mixer's working level

// The game's own audio stack over the built pack, as the engine start-up sets it up.
class AudioPack : public ::testing::Test {
protected:
    // The SCRP type and the offline wave system are set up before openpack, in the same order as
    // open_pack_in_process. The MIDI map is then read from the SCRP resource midimap_default, and
    // every test here relies on it being present.
    void SetUp() override {
        ASSERT_FALSE(built_pack().empty());
        packsys = new ko_packsystem();
        packsys->registertype(fourcc("SCRP"), nullptr, nullptr);
        ko_wave_open_offline();
        ASSERT_EQ(packsys->openpack(built_pack().c_str()), 0);
        packsys->loadall();
        ko_midi_loadmap(packsys->getres(fourcc("SCRP"), "midimap_default"));
        ASSERT_NE(ko_midi_map(), nullptr);
    }
    // Shuts audio down before freeing the pack the samples came from, and clears packsys for the
    // next fixture.
    void TearDown() override {
        ko_wave_close();
        ko_midi_free();
        delete packsys;
        packsys = nullptr;
    }
    // Returns null when the pack has no sample of that name. Otherwise it returns the loaded
    // object behind the resource.
    static const ko_sample* sample(const char* name) {
        PackResource* res = packsys->getres(fourcc("SAMP"), name);
        return res ? static_cast<const ko_sample*>(packsys->getobj(res)) : nullptr;
    }
};

TEST_F(AudioPack, EffectsAreShortCleanAndWithinTheMixerBudget) {
    for (const char* name : EFFECTS) {
        SCOPED_TRACE(name);
        const ko_sample* s = sample(name);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->samples(), nullptr);
        EXPECT_EQ(s->head[2], 1) << "format 1: 8-bit samples";
        // The bounds are 441 to 33075 samples.
        EXPECT_GE(s->length(), 22050 / 50);
        EXPECT_LE(s->length(), 22050 * 3 / 2);
        EXPECT_EQ(s->samples()[0], 0) << "a click at the start";
        EXPECT_EQ(s->samples()[s->length() - 1], 0) << "a click at the end";
        int peak = 0;
        for (int i = 0; i < s->length(); i++) peak = std::max(peak, std::abs(int(s->samples()[i])));
        // Loud enough to hear, and two at once stay clear of the mixer's clipping.
        EXPECT_GE(peak, FULL_SCALE * 4 / 10);
        EXPECT_LE(peak, FULL_SCALE * 85 / 100);
    }
}

// Walks all 128 program slots, skipping empty ones. At least one must be mapped, or the loop
// checks would pass vacuously.
TEST_F(AudioPack, RepeatLoopsLieInsideTheirSamples) {
    const ko_midi_program* map = ko_midi_map();
    int mapped = 0;
    for (int p = 0; p < 128; p++) {
        if (!map[p].sample) continue;
        SCOPED_TRACE(p);
        mapped++;
        const ko_sample* s = static_cast<const ko_sample*>(packsys->getobj(map[p].sample));
        ASSERT_NE(s, nullptr);
        ASSERT_GT(s->length(), 0);
        EXPECT_EQ(s->samples()[s->length() - 1], 0);
        if (map[p].flags & MIDI_REPEAT) {
            EXPECT_LT(map[p].loop_start, map[p].loop_end);
            EXPECT_LT(map[p].loop_end, s->length()) << "a looped instrument keeps a release after its loop";
        }
    }
    EXPECT_GT(mapped, 0);
}

// Reads a MIDI variable-length number of at most four bytes, seven bits per byte, while the high
// bit says more follow. For example, 0x81 0x00 gives 128. It returns -1 if the track ends first or
// all four bytes continue.
int read_vlq(const uint8_t* d, uint32_t end, uint32_t* pos) {
    int v = 0;
    for (int i = 0; i < 4 && *pos < end; i++) {
        uint8_t b = d[(*pos)++];
        v = v * 128 + (b & 0x7F);
        if (b < 0x80) return v;
    }
    return -1;
}

// Walks a song the way the sequencer does and checks its shape.
TEST_F(AudioPack, SongsAreOneTrackLoopsOfThirtyToNinetySeconds) {
    for (const char* name : SONGS) {
        SCOPED_TRACE(name);
        PackResource* res = packsys->getres(fourcc("MIDI"), name);
        ASSERT_NE(res, nullptr);
        const uint8_t* d = packsys->getdata(res);
        const uint32_t size = res->size;
        // 22 bytes cover the 14-byte MThd chunk and the 8-byte MTrk header, so the track's length
        // field sits at bytes 18 to 21.
        ASSERT_GE(size, 22u);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(d), 4), "MThd");
        EXPECT_EQ(d[9], 0) << "format 0";
        EXPECT_EQ(d[11], 1) << "one track";
        int division = d[12] * 256 + d[13];
        ASSERT_GT(division, 0);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(d + 14), 4), "MTrk");
        uint32_t track_end = 22 + (uint32_t(d[18]) << 24 | d[19] << 16 | d[20] << 8 | d[21]);
        ASSERT_EQ(track_end, size) << "nothing after the one track";
        uint32_t pos = 22;
        long ticks = 0;
        int tempo = 0, status = 0;
        bool ended = false;
        while (pos < track_end && !ended) {
            int delta = read_vlq(d, track_end, &pos);
            ASSERT_GE(delta, 0);
            ticks += delta;
            ASSERT_LT(pos, track_end);
            // A byte below 0x80 is data under the previous status (running status), so the status
            // is kept.
            if (d[pos] >= 0x80) status = d[pos++];
            if (status == 0xFF) {
                ASSERT_LT(pos + 1, track_end);
                int type = d[pos++];
                int len = read_vlq(d, track_end, &pos);
                ASSERT_GE(len, 0);
                // A tempo meta event holds three big-endian bytes.
                if (type == 0x51) tempo = d[pos] << 16 | d[pos + 1] << 8 | d[pos + 2];
                if (type == 0x2F) ended = true;
                pos += uint32_t(len);
            } else if ((status & 0xF0) == 0xC0) {
                int program = d[pos++];
                const ko_midi_program& entry = ko_midi_map()[program];
                EXPECT_NE(entry.sample, nullptr) << "program " << program << " has no instrument";
            } else {
                ASSERT_TRUE(status >= 0x80 && status < 0xF0) << "only channel events and meta events";
                // Channel pressure carries one data byte; the other channel events read here carry
                // two. Program change is handled above.
                pos += (status & 0xF0) == 0xD0 ? 1 : 2;
            }
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(pos, track_end) << "end of track is the last event";
        ASSERT_GT(tempo, 0);
        // Integer samples per tick, as 22050 Hz playback implies. For example, tempo 500000 at
        // division 96 gives 500000 / 4320 = 115.
        int samples_per_tick = tempo / (45 * division);
        double seconds = double(ticks) * samples_per_tick / 22050;
        EXPECT_GE(seconds, 30);
        EXPECT_LE(seconds, 90);
        // Releases the song's data once it has been walked.
        packsys->unloadres(res);
    }
}

TEST_F(AudioPack, SongsSoundWithoutClipping) {
    // Turns the effects off, so the measured peak comes from the song alone.
    ko_wave_enablesfx(0);
    int16_t block[WAVE_BLOCK];
    for (const char* name : SONGS) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ko_midi_play(packsys->getres(fourcc("MIDI"), name)), 0);
        ko_midi_setvolume(0x10000);
        int peak = 0;
        for (int b = 0; b < 32; b++) {  // three seconds
            ko_wave_refill(block, WAVE_BLOCK, nullptr);
            for (int16_t v : block) peak = std::max(peak, std::abs(int(v)));
        }
        // The peak must lie between 2048 and about half of full scale.
        EXPECT_GT(peak, 32768 / 16) << "the song is nearly silent";
        EXPECT_LT(peak, 32767 / 2) << "the song leaves no room for the effects";
    }
}

// --- The converters' messages -------------------------------------------------

void write_text(const std::string& path, const std::string& text) {
    // Opens in binary mode and replaces any earlier content at the path.
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Builds a pack from a manifest in which every entry is faulty. The build must fail, and a single
// run's output must carry every case's source path, line and message.
TEST(AudioConverters, FaultsNameTheSourceFileAndLine) {
    const std::string dir = test_temp_dir() + "/bad_audio";
    // mkdir results are ignored, so a directory left from an earlier run is reused.
    for (const char* sub : {"", "/sounds", "/instruments", "/music"}) mkdir((dir + sub).c_str(), 0777);
    write_text(dir + "/instruments/tone.ins", "# a plain tone\nlength 0.5\ntone sine ratio=1\n");
    write_text(dir + "/instruments/noisy.ins", "loop 0.1 0.2\n\ntone noise\n");
    write_text(dir + "/instruments/long.ins", "length 5\ntone sine ratio=1\n");
    write_text(dir + "/instruments/midimap.txt", "program0 tone\nprogram1 noisy\nprogram2 long\n");
    write_text(dir + "/instruments/badmap.txt", "program0 tone\nprogramX tone\n");
    write_text(dir + "/sounds/a.sfx", "peak 0.5\ntone sine freq=440 dur=0.1 wobble=3\n");
    write_text(dir + "/sounds/b.sfx", "# no pitch\ntone square dur=0.1\n");
    const std::string head = "tempo 60\nmeter 4/4\npart p tone\n";  // 8 bars last 32 s
    struct Case {
        const char* file;      // source under dir
        std::string text;      // its content ("" = written above)
        const char* converter; // manifest word
        std::string message;   // expected after "<source path>:"
    } cases[] = {
        {"sounds/a.sfx", "", "sfx", "2: unknown option 'wobble'"},
        {"sounds/b.sfx", "", "sfx", "2: a tone needs freq= or ratio="},
        {"instruments/noisy.ins", "", "instrument", "3: noise and glides must end before the loop starts"},
        {"instruments/badmap.txt", "", "midimap", "2: expected 'program<N> <instrument>'"},
        {"music/bar.song", head + "p: (c1)7 c2 | c2\n", "song", "4: part p: bar line 192 ticks into bar 8"},
        {"music/inst.song", head + "part q nosuch\np: (c1)8\n", "song", "4: instrument 'nosuch' is not in"},
        {"music/short.song", head + "part q tone\np: (c1)8\nq: (c1)7\n", "song", "4: part q lasts 7 bars, the song 8"},
        {"music/quick.song", head + "p: (c1)2\n", "song", "1: the loop lasts 8.04"},
        {"music/crowd.song", "tempo 60\npart p long\np: l64 (c)64 (c1)7\n", "song", "2: part p sounds 65 notes at once"},
        {"music/macro.song", head + "\np: $riff\n", "song", "5: part p: unknown macro $riff"},
        {"music/grid.song", head + "p: l16 \"x.y.\"\n", "song", "4: part p: 'y' in a grid"},
    };
    std::string manifest;
    int n = 0;
    for (const Case& c : cases) {
        if (!c.text.empty()) write_text(dir + "/" + c.file, c.text);
        // Each manifest line gives the converter word, a resource name R0, R1 and so on, and the
        // source path.
        manifest += std::string(c.converter) + " R" + std::to_string(n++) + " " + c.file + "\n";
    }
    write_text(dir + "/audio.manifest", manifest);
    std::string out;
    // Only a nonzero exit is required; the messages are checked afterwards in the captured output.
    EXPECT_NE(run_capture(pakbuild_program() + " " + dir + " " + dir + "/out.pak", &out), 0);
    for (const Case& c : cases) {
        std::string want = dir + "/" + c.file + ":" + c.message;
        EXPECT_NE(out.find(want), std::string::npos) << want << "\nin:\n" << out;
    }
}

}  // namespace
