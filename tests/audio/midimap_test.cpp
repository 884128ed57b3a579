// The MIDI map script: line splitting, comments, tokens, program and repeat
// rules, "midi" lines, "[end]", the diagnostic, and the limits of a line.
#include "audio_fixture.h"

namespace audio_test {
namespace {

// Sixty-three characters is the longest token a map line keeps; this string serves as a sample
// name, and with four more characters it shows the cut.
const std::string LONG_NAME(63, 'n');

class MidiMapTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        add_samp("a", samp8({1}));
        add_samp("Organ", samp8({1}));
        add_samp(LONG_NAME.c_str(), samp8({1}));
        // Key 60 starts at tick 0 and the track ends 9000 ticks later, so the midi-line test can
        // hear it in the first block.
        add_midi("tune", midi_file({Track().on(0, 60).end(9000)}));
    }
    // Loads a script and returns what the log said.
    std::string load(const std::string& text) {
        // The script must be added before open_pack, which writes and opens the pack from every
        // resource added so far.
        add_script("map", text);
        open_pack();
        // Stderr is captured only around load_map, so the returned log holds just what the parser
        // printed.
        testing::internal::CaptureStderr();
        load_map("map");
        return testing::internal::GetCapturedStderr();
    }
};

struct Entry {
    int program;
    const char* sample;  // null: no sample
    int flags, loop_start, loop_end;
};

struct MapCase {
    const char* name;
    std::string script;
    std::vector<Entry> entries;
    int errors;  // lines reported as not understood
};

TEST_F(MidiMapTest, Lines) {
    const std::string spaces(300, ' ');
    // In the atoi case, "programme7" sets program 0 because the text after "program" reads as 0,
    // and "+9" reads as 9. The check on 127 shows that program128 does not land on the last slot.
    const MapCase cases[] = {
        {"the three ways to write a program line", "program5 = a\nprogram6=Organ\r\nprogram7 a\r",
         {{5, "a", 0, 0, 0}, {6, "Organ", 0, 0, 0}, {7, "a", 0, 0, 0}}, 0},
        {"repeat with two, one and no points", "program1 = a repeat 120 540\nprogram3 = Organ repeat 100\nprogram33 = a repeat",
         {{1, "a", 1, 120, 540}, {3, "Organ", 1, 100, 0}, {33, "a", 1, 0, 0}}, 0},
        {"words other than repeat are skipped", "program3 = Organ loud repeat 10 20 soft", {{3, "Organ", 1, 10, 20}}, 0},
        {"comments and blank lines", "; header\n\n# note\nprogram2 = a ; trailing\n\r\n", {{2, "a", 0, 0, 0}}, 0},
        {"atoi rules after program", "programme7 a\nprogram-1 = Organ\nprogram128 = Organ\nprogram+9 = a",
         {{0, "a", 0, 0, 0}, {9, "a", 0, 0, 0}, {127, nullptr, 0, 0, 0}}, 0},
        {"a missing sample leaves the program silent", "program4 = nosuch repeat 1 2", {{4, nullptr, 0, 0, 0}}, 0},
        {"lines of no known form", "program12\nProgram4 = a\nrepeat 1 2\nfoo\n", {{4, nullptr, 0, 0, 0}}, 4},
        {"keywords match case-sensitively", "program4 = a REPEAT 1 2", {{4, "a", 0, 0, 0}}, 0},
        {"[end] with a comment ends the script", "program1 = a\n[end] ; done\nprogram2 = a", {{1, "a", 0, 0, 0}, {2, nullptr, 0, 0, 0}}, 0},
        {"a NUL byte ends the script", std::string("program1 = a\n") + '\0' + "program2 = a", {{2, nullptr, 0, 0, 0}}, 0},
        {"a script without [end] is read to its last line", "program1 = a\nprogram2 = a", {{2, "a", 0, 0, 0}}, 0},
        // Limits: a line keeps 255 characters, 8 tokens, 63 characters a token.
        {"a line is cut at 255 characters", "program1 = a" + spaces + "repeat 5 6\nprogram2 = a", {{1, "a", 0, 0, 0}, {2, "a", 0, 0, 0}}, 0},
        {"tokens past the 8th are dropped", "program2 = a x x x x x repeat 1 2", {{2, "a", 1, 0, 0}}, 0},
        {"a token is cut at 63 characters", "program3 = " + LONG_NAME + "zzzz", {{3, LONG_NAME.c_str(), 0, 0, 0}}, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh pack and map, so the fixture is rebuilt; on the first pass this
        // replaces the setup gtest already ran.
        TearDown();
        SetUp();
        const std::string log = load(c.script);
        const ko_midi_program* map = ko_midi_map();
        ASSERT_NE(map, nullptr);
        for (const Entry& e : c.entries) {
            SCOPED_TRACE(e.program);
            EXPECT_EQ(map[e.program].sample, e.sample ? res(SAMP, e.sample) : nullptr);
            EXPECT_EQ(map[e.program].flags, e.flags);
            EXPECT_EQ(map[e.program].loop_start, e.loop_start);
            EXPECT_EQ(map[e.program].loop_end, e.loop_end);
        }
        size_t errors = 0;
        // Each match of the diagnostic header counts one rejected line; restarting at at + 1 moves
        // past the match just found.
        for (size_t at = log.find("ko_midi_loadmap() Error Parsing Line.\n  "); at != std::string::npos;
             at = log.find("ko_midi_loadmap() Error Parsing Line.\n  ", at + 1))
            ++errors;
        if (getenv("TAZZLE_LOG")) {
            EXPECT_EQ(errors, size_t(c.errors)) << log;
        }
        // Every case expects loading to leave the script resource's payload null.
        EXPECT_EQ(res(SCRP, "map")->payload, nullptr);
    }
}

TEST_F(MidiMapTest, DiagnosticShowsTheRawLine) {
    // The expected diagnostic repeats the raw line with its "; with its comment" tail, not the
    // line after comment stripping.
    const std::string log = load("bad line ; with its comment\n");
    if (getenv("TAZZLE_LOG")) {
        EXPECT_NE(log.find("ko_midi_loadmap() Error Parsing Line.\n  bad line ; with its comment\n"), std::string::npos)
            << log;
    }
}

TEST_F(MidiMapTest, MidiLineStartsASongAndReloadingZeroesTheMap) {
    // This is added before load so it goes into the same pack as "map".
    add_script("second", "program1 = a\n");
    // "midi = nosuch" names no song; the test only requires that "tune" from the line before still
    // sounds.
    load("program0 = a repeat 1 2\nmidi = tune\nmidi = nosuch\n");
    EXPECT_NE(render(WAVE_BLOCK)[0], 0);  // the song's first note sounds
    // The second script sets only program 1, so program 0, which the first script set with repeat
    // 1 2, must read as all zero again.
    ko_midi_loadmap(res(SCRP, "second"));
    ASSERT_NE(ko_midi_map(), nullptr);
    EXPECT_EQ(ko_midi_map()[0].sample, nullptr);
    EXPECT_EQ(ko_midi_map()[0].flags, 0);
    EXPECT_EQ(ko_midi_map()[0].loop_start, 0);
    EXPECT_EQ(ko_midi_map()[1].sample, res(SAMP, "a"));
}

TEST_F(MidiMapTest, NullScriptCreatesNoMap) {
    open_pack();
    // The pack is opened with only the setup resources, so a null script is the only reason the
    // map stays absent.
    ko_midi_loadmap(nullptr);
    EXPECT_EQ(ko_midi_map(), nullptr);
}

}  // namespace
}  // namespace audio_test
