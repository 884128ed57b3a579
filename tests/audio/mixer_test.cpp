// Samples and the effect voices of the mixer, bit-exact against the mixer's fixed levels.
#include "audio_fixture.h"
#include "platform/headless/headless.h"

namespace audio_test {
namespace {

const int log_on = setenv("TAZZLE_LOG", "16", 1);  // the tests read the log lines

class MixerTest : public AudioTest {
protected:
    void SetUp() override {
        (void)log_on;
        AudioTest::SetUp();
        add_samp("full", samp8({127, -128, 127}));
        add_samp("one", samp8({127}));
        add_samp("ramp", samp8({1, 2, 3, 4}));
        add_samp("empty", samp8({}));
        add_samp("wide", samp16({32767, -32768, 0x1234, -1, 15, 16}));
        std::vector<uint8_t> short_head = {0, 0, 1, 0};
        ko_packwriter w;
        w.add(fourcc("HEAD"), "h", short_head.data(), 4);
        const uint8_t bytes[2] = {0x80, 0x7F};
        w.add(fourcc("DATA"), "d", bytes, 2);
        add_samp("shorthead", w);
        ko_packwriter bad;
        bad.add(fourcc("DATA"), "d", bytes, 2);
        add_samp("nohead", bad);
        pack.add(SAMP, "nothing", nullptr, 0);
        open_pack();
    }
    const ko_sample* sample(const char* name) { return static_cast<const ko_sample*>(packsys->getobj(res(SAMP, name))); }
};

TEST_F(MixerTest, DecodesSamplesToTheWorkingLevel) {
    struct Case {
        const char* name;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"full", {2032, -2048, 2032}},                    // 8-bit x 16: 0x80 is -2048, 0x7F 2032
        {"shorthead", {-2048, 2032}},                     // a 4-byte HEAD still gives the format
        {"wide", {2047, -2048, 0x123, -1, 0, 1}},         // 16-bit >> 4
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ko_sample* s = sample(c.name);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->length(), int(c.values.size()));
        ASSERT_NE(s->samples(), nullptr);
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(s->samples()[i], c.values[i]) << i;
    }
    const ko_sample* h = sample("shorthead");
    for (int i = 4; i < 16; ++i) EXPECT_EQ(h->head[i], 0);
    EXPECT_EQ(h->head[2], 1);
}

TEST_F(MixerTest, InvalidFormatLeavesAnEmptySampleAndLogs) {
    for (const char* name : {"nohead", "nothing"}) {
        PackResource* r = res(SAMP, name);
        packsys->unloadres(r);
        testing::internal::CaptureStderr();
        const ko_sample* s = static_cast<const ko_sample*>(packsys->getobj(r));
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length(), 0);
        EXPECT_EQ(s->samples(), nullptr);
        EXPECT_NE(log.find(std::string("ko_samp_load(") + name + ")"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("ko_sample::ko_sample(") + name + ") Invalid Format."), std::string::npos);
    }
    testing::internal::CaptureStderr();
    packsys->unloadres(res(SAMP, "full"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ko_samp_unload(full)"), std::string::npos);
    EXPECT_EQ(res(SAMP, "full")->object, nullptr);
}

TEST_F(MixerTest, VoicesTakeTheFirstFreeIndexAndDropTheSixtyFifth) {
    EXPECT_EQ(ko_samp_play(nullptr), -1);
    for (int i = 0; i < WAVE_VOICES; ++i) ASSERT_EQ(ko_samp_play(res(SAMP, "full")), i);
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), -1);
    // All 64 are mixed: 64 x (2032, -2048, 2032) wraps the 16-bit accumulator.
    const std::vector<int16_t> out = render(WAVE_BLOCK);
    EXPECT_EQ(out[0], -1024 * 8);  // 64 x 2032 = 130048 wraps to -1024
    EXPECT_EQ(out[3], 0);
    // The voices ended with their sample; the lowest index is found first again.
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), 0);
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), 1);
}

TEST_F(MixerTest, EffectLevelsScaleClipAndWrap) {
    struct Case {
        int voices;        // in phase, sample "full"
        Fixed volume;
        int first;         // expected output[0]
        int second;        // expected output[1]
    };
    const Case cases[] = {
        {1, 0x10000, 16256, -16384},    // one full-scale effect
        {1, 0x20000, 16256, -16384},    // volume clamped to 0x10000
        {1, 0x8000, 8128, -8192},       // (2032 x 0x800) >> 12 = 1016
        {2, 0x10000, 32512, -32768},    // two stay in range
        {3, 0x10000, 32767, -32768},    // three clip
        {17, 0x10000, -32768, 32767},   // 17 x 2032 wraps to -30992, 17 x -2048 to 30720, before the x8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voices);
        for (int i = 0; i < c.voices; ++i) ko_samp_playex(res(SAMP, "full"), c.volume, 0x10000);
        const std::vector<int16_t> out = render(WAVE_BLOCK);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[1], c.second);
        EXPECT_EQ(out[3], 0);
    }
}

TEST_F(MixerTest, OneSampleVoiceSoundsOnceAndIsFree) {
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), 0);
    const std::vector<int16_t> out = render(WAVE_BLOCK);
    EXPECT_EQ(out[0], 16256);
    for (int k = 1; k < WAVE_BLOCK; ++k) ASSERT_EQ(out[k], 0) << k;
    EXPECT_EQ(ko_samp_play(res(SAMP, "ramp")), 0);
}

TEST_F(MixerTest, RateStepsThroughTheSampleWithoutInterpolation) {
    ko_samp_playex(res(SAMP, "ramp"), 0x10000, 0x8000);  // half speed: each sample twice
    ko_samp_playex(res(SAMP, "ramp"), 0x10000, 0x18000); // 1.5: samples 0, 1, 3
    const std::vector<int16_t> out = render(WAVE_BLOCK);
    const int expected[] = {(1 + 1) * 128, (1 + 2) * 128, (2 + 4) * 128, 2 * 128, 3 * 128, 3 * 128, 4 * 128, 4 * 128, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out[k], expected[k]) << k;
}

TEST_F(MixerTest, EffectsOffFreezesVoicesUntilSwitchedOn) {
    ko_wave_enablesfx(0);
    EXPECT_EQ(ko_samp_play(res(SAMP, "ramp")), 0);  // accepted, waits frozen
    EXPECT_EQ(render(WAVE_BLOCK)[0], 0);
    EXPECT_EQ(ko_samp_play(res(SAMP, "ramp")), 1);  // voice 0 is still busy
    ko_wave_enablesfx(1);
    const std::vector<int16_t> out = render(WAVE_BLOCK);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], 2 * 128 * (k + 1)) << k;
    EXPECT_EQ(out[4], 0);
}

TEST_F(MixerTest, UnusableSamplesNeverReadOutsideTheirData) {
    // No data: skipped, the voice stays busy. Empty data: ends at once, silent.
    EXPECT_EQ(ko_samp_play(res(SAMP, "nohead")), 0);
    EXPECT_EQ(ko_samp_play(res(SAMP, "empty")), 1);
    EXPECT_EQ(ko_samp_playex(res(SAMP, "ramp"), 0x10000, -0x10000), 2);  // runs backwards off the start
    const std::vector<int16_t> out = render(WAVE_BLOCK);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), 1);
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), 2);
}

TEST_F(MixerTest, SampleUnloadedAfterStartIsRebuiltByTheMixer) {
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), 0);
    packsys->unloadres(res(SAMP, "one"));
    EXPECT_EQ(render(WAVE_BLOCK)[0], 16256);
    EXPECT_NE(res(SAMP, "one")->object, nullptr);
}

TEST_F(MixerTest, ClosedMixerGivesSilence) {
    ko_samp_play(res(SAMP, "full"));
    ko_wave_close();
    EXPECT_EQ(render(WAVE_BLOCK)[0], 0);
    ASSERT_EQ(ko_wave_open_offline(), 0);
}

TEST_F(MixerTest, DeviceOutputPullsBlocksOnItsThread) {
    ko_wave_close();
    headless_reset();
    ASSERT_EQ(ko_wave_open(), 0);
    const int64_t before = headless_audio_blocks();
    EXPECT_EQ(ko_samp_play(res(SAMP, "one")), 0);
    headless_wait(200);  // 2.15 blocks of virtual time
    EXPECT_EQ(headless_audio_blocks() - before, 3);
    EXPECT_EQ(ko_samp_play(res(SAMP, "ramp")), 0);  // the output thread mixed and freed voice 0
    ko_wave_close();
    headless_wait(200);
    EXPECT_EQ(headless_audio_blocks() - before, 3);  // closed: nothing more is asked for
    ASSERT_EQ(ko_wave_open_offline(), 0);
}

}  // namespace
}  // namespace audio_test
