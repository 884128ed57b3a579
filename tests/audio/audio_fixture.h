// Shared by the audio tests: tiny "SAMP" payloads, a MIDI file writer, a
// fixture pack opened with the mixer ready and no output device, and the
// 7-tap reverb written out plainly as a reference for expected music.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/audio.h"

namespace audio_test {

const FourCC SAMP = fourcc("SAMP");
const FourCC MIDI = fourcc("MIDI");
const FourCC SCRP = fourcc("SCRP");

// A "SAMP" payload: HEAD (the format at bytes 2..3) and DATA.
inline ko_packwriter samp_payload(int format, const std::vector<uint8_t>& data, int head_size = 16) {
    std::vector<uint8_t> head(size_t(head_size), 0);
    if (head_size >= 4) {
        head[2] = uint8_t(format & 0xFF);
        head[3] = uint8_t((format >> 8) & 0xFF);
    }
    ko_packwriter w;
    w.add(fourcc("HEAD"), "head", head.data(), uint32_t(head.size()));
    w.add(fourcc("DATA"), "data", data.data(), uint32_t(data.size()));
    return w;
}

inline ko_packwriter samp8(const std::vector<int>& values) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(uint8_t(v & 0xFF));
    return samp_payload(1, bytes);
}

inline ko_packwriter samp16(const std::vector<int>& values) {
    std::vector<uint8_t> bytes;
    for (int v : values) {
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return samp_payload(2, bytes);
}

// A track of a MIDI file, written event by event.
struct Track {
    std::vector<uint8_t> bytes;

    Track& delta(uint32_t ticks) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = uint8_t(ticks & 0x7F);
            ticks >>= 7;
        } while (ticks);
        while (n--) bytes.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
        return *this;
    }
    Track& raw(std::initializer_list<int> b) {
        for (int v : b) bytes.push_back(uint8_t(v));
        return *this;
    }
    Track& ev(uint32_t ticks, std::initializer_list<int> b) { return delta(ticks).raw(b); }
    Track& on(uint32_t ticks, int key, int velocity = 127, int ch = 0) { return ev(ticks, {0x90 | ch, key, velocity}); }
    Track& off(uint32_t ticks, int key, int ch = 0) { return ev(ticks, {0x80 | ch, key, 0}); }
    Track& program(uint32_t ticks, int p, int ch = 0) { return ev(ticks, {0xC0 | ch, p}); }
    Track& tempo(uint32_t ticks, int us) { return ev(ticks, {0xFF, 0x51, 3, (us >> 16) & 0xFF, (us >> 8) & 0xFF, us & 0xFF}); }
    Track& end(uint32_t ticks) { return ev(ticks, {0xFF, 0x2F, 0}); }
};

inline void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// A standard MIDI file: "MThd" then one "MTrk" per track.
inline std::vector<uint8_t> midi_file(const std::vector<Track>& tracks, int division = 1, int format = -1) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    put_be(out, 6, 4);
    put_be(out, uint32_t(format >= 0 ? format : (tracks.size() > 1 ? 1 : 0)), 2);
    put_be(out, uint32_t(tracks.size()), 2);
    put_be(out, uint32_t(division), 2);
    for (const Track& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_be(out, uint32_t(t.bytes.size()), 4);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

// The music stage written out plainly and applied to dry synthesiser output, from a silent
// history: the 7-tap reverb, >> 3, then the mixer's x8 and clip.
inline std::vector<int16_t> music_out(const std::vector<int>& dry) {
    static const int delays[7] = {41, 108, 289, 769, 2043, 2722, 3626};
    static const int gains[7] = {254, 252, 245, 229, 195, 185, 169};
    std::vector<int16_t> history(dry.size());
    std::vector<int16_t> out(dry.size());
    for (size_t k = 0; k < dry.size(); ++k) {
        history[k] = int16_t(dry[k]);
        int acc = history[k];
        for (int t = 0; t < 7; ++t) {
            const int past = k >= size_t(delays[t]) ? history[k - size_t(delays[t])] : 0;
            acc = int16_t(uint16_t(acc + ((past * gains[t]) >> 8)));
        }
        int s = (acc >> 3) * 8;
        out[k] = int16_t(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
    }
    return out;
}

// One note's dry contribution: sample value, amplitude and channel volume.
inline int note_dry(int value, int amplitude, int volume = 127) { return (volume * ((value * amplitude) >> 7)) >> 7; }

// A pack of fixture resources with the mixer open and no device.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tazzle_audio_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        pack = ko_packwriter();
        packsys = new ko_packsystem;
        packsys->registertype(SCRP, nullptr, nullptr);
        ASSERT_EQ(ko_wave_open_offline(), 0);
    }
    void TearDown() override {
        ko_wave_close();
        ko_midi_free();
        delete packsys;
        packsys = nullptr;
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    void add_samp(const char* name, const ko_packwriter& payload) { pack.add(SAMP, name, payload); }
    void add_midi(const char* name, const std::vector<uint8_t>& file) {
        pack.add(MIDI, name, file.data(), uint32_t(file.size()));
    }
    void add_script(const char* name, const std::string& text) {
        pack.add(SCRP, name, text.data(), uint32_t(text.size()));
    }
    // Writes the pack, opens it and builds every sample.
    void open_pack() {
        const std::string path = dir + "/fixture.pak";
        ASSERT_EQ(pack.save(path.c_str()), 0);
        ASSERT_EQ(packsys->openpack(path.c_str()), 0);
        packsys->loadall();
    }
    PackResource* res(FourCC tag, const char* name) { return packsys->getres(tag, name); }
    void load_map(const char* name = "midimap_default") { ko_midi_loadmap(res(SCRP, name)); }

    // Pulls whole blocks from the mixer, as the output thread would.
    std::vector<int16_t> render(int samples) {
        std::vector<int16_t> out(size_t((samples + WAVE_BLOCK - 1) / WAVE_BLOCK * WAVE_BLOCK), 0);
        for (int at = 0; at < samples; at += WAVE_BLOCK) ko_wave_refill(out.data() + at, WAVE_BLOCK, nullptr);
        return out;
    }

    std::string dir;
    ko_packwriter pack;
};

}  // namespace audio_test
