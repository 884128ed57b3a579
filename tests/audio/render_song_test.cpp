// tazzle-render-song writes the same samples as the mixer gives in-process.
#include "audio_fixture.h"
#include "platform/platform.h"

namespace audio_test {
namespace {

class RenderSongTest : public AudioTest {};

// Reads the whole file one byte at a time; a file that cannot be opened gives an empty vector, so
// the size check below fails instead of reading past the end.
std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}

TEST_F(RenderSongTest, ToolRendersThroughTheMixer) {
    const std::string tool = std::string(TAZZLE_BINARY_DIR) + "/tazzle-render-song";
    // The test only runs where the tool has been built and is executable.
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "tool not built";
    add_samp("pad", samp8({40, 80, 120, 80, 40, 0, -40, -80, -120, -80, -40, 0}));
    // The two maps differ, so each case shows that the tool loads the map it is given.
    add_script("midimap_default", "program0 = pad repeat 2 10\n");
    add_script("other", "program0 = pad\n");
    Track t;
    t.tempo(0, 400000);
    for (int n = 0; n < 8; ++n) t.on(0, 55 + n * 2, 100).off(12, 55 + n * 2);
    add_midi("tune", midi_file({t.end(24)}, 24));
    open_pack();
    const std::string pak = dir + "/fixture.pak";

    struct Case {
        std::string args;
        const char* map;
        int samples;
    };
    // The sample counts are seconds times 22050: 0.5 s gives 11025, 1 s gives 22050.
    const Case cases[] = {{"--seconds 0.5", "midimap_default", 11025}, {"--seconds 1 --map other", "other", 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string wav = dir + "/out.wav";
        // Paths are single-quoted so the shell keeps spaces in them.
        const std::string cmd = "'" + tool + "' '" + pak + "' tune '" + wav + "' " + c.args + " 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::vector<uint8_t> file = read_file(wav);
        // A 44-byte header plus two bytes per mono sample: 0.5 s gives 44 + 22050 = 22094 bytes.
        ASSERT_EQ(file.size(), 44u + 2u * unsigned(c.samples));
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(file[22] | file[23] << 8, 1);                                   // mono
        EXPECT_EQ(file[24] | file[25] << 8 | file[26] << 16, PLAT_AUDIO_RATE);   // 22050 Hz
        EXPECT_EQ(file[34], 16);                                                 // 16-bit

        // The song is replayed in-process with the same map and sample count, so the file must
        // match the mixer sample for sample.
        ko_midi_free();
        load_map(c.map);
        ASSERT_EQ(ko_midi_play(res(MIDI, "tune")), 0);
        const std::vector<int16_t> want = render(c.samples);
        int loud = 0;
        for (int k = 0; k < c.samples; ++k) {
            // Samples are little-endian 16-bit, low byte first.
            const int16_t got = int16_t(file[44 + 2 * size_t(k)] | file[45 + 2 * size_t(k)] << 8);
            ASSERT_EQ(got, want[size_t(k)]) << k;
            loud += got != 0;
        }
        // Some nonzero output is needed, or two silent renders would pass.
        EXPECT_GT(loud, 0);
    }
    const std::string bad = "'" + tool + "' '" + pak + "' nosuch '" + dir + "/x.wav' 2>/dev/null";
    // An unknown song name must make the tool exit with an error.
    EXPECT_NE(std::system(bad.c_str()), 0);
    const std::string nomap = "'" + tool + "' '" + pak + "' tune '" + dir + "/x.wav' --map none 2>/dev/null";
    EXPECT_NE(std::system(nomap.c_str()), 0);
}

}  // namespace
}  // namespace audio_test
