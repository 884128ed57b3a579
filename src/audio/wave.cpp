// The mixer: 64 effect voices and the music block, mixed into the platform's
// output blocks on the audio thread.
//
// Effects enter at a 12-bit level and are summed in a wrapping 16-bit
// accumulator; the music block is added in 32 bits and the sum is scaled by 8
// and clipped. One lock guards the voices, the sequencer and the pack file:
// the refill holds it for its whole run, and the game thread takes it to start
// a voice or a song and around every pack read. The lock is re-entrant on the
// thread holding it, so the refill's on-demand sample load (a pack read) and
// the pack reads inside a song start never take it twice.
#include <atomic>
#include <mutex>

#include "audio/audio.h"
#include "base/ko_log.h"
#include "platform/platform.h"

namespace {

constexpr Fixed FIXED_ONE = 0x10000;
constexpr int OUTPUT_SCALE = 8;  // the mix is built at one eighth of full scale

struct ko_voice {
    int64_t position;      // read position in samples, 16 fraction bits
    Fixed rate;            // position step per output sample
    Fixed volume;          // 0x10000 = full
    PackResource* sample;  // the "SAMP" being played; null = free
};

std::mutex audio_mutex;
thread_local int lock_depth = 0;  // holds of this thread; the mutex is taken at the first

ko_voice voices[WAVE_VOICES];
int16_t music[WAVE_BLOCK];
std::atomic<int> music_on{1};
std::atomic<int> sfx_on{1};
bool mixer_open = false;  // under the lock: blocks are mixed
bool device_open = false; // game thread only: the platform output runs

void guard_enter() { ko_audio_lock(); }
void guard_leave() { ko_audio_unlock(); }

// Mixes one busy voice into count samples of out.
void mix_voice(ko_voice& v, int16_t* out, int count) {
    ko_sample* smp = static_cast<ko_sample*>(packsys ? packsys->getobj(v.sample) : nullptr);
    if (!smp || !smp->data) return;  // skipped, stays as it is
    const int64_t len = smp->len;
    const int16_t* data = smp->data;
    int64_t position = v.position;
    // An empty sample, or a position left outside it, ends the voice before any read.
    if (position >> 16 >= len || position < 0) {
        v.sample = nullptr;
        return;
    }
    const int32_t level = v.volume >> 4;
    for (int k = 0; k < count; ++k) {
        const int64_t i = position >> 16;
        out[k] = int16_t(uint16_t(out[k] + ((int64_t(data[i]) * level) >> 12)));
        position += v.rate;
        if (position >> 16 >= len || position < 0) {
            v.sample = nullptr;
            break;
        }
    }
    v.position = position;
}

// One refill of at most WAVE_BLOCK samples.
void refill_block(int16_t* out, int count) {
    for (int k = 0; k < count; ++k) out[k] = 0;
    if (sfx_on.load(std::memory_order_relaxed)) {
        for (ko_voice& v : voices)
            if (v.sample) mix_voice(v, out, count);
    }
    const bool with_music = music_on.load(std::memory_order_relaxed) != 0;
    if (with_music) {
        for (int k = 0; k < count; ++k) music[k] = 0;
        ko_midi_render(count, music);
    }
    for (int k = 0; k < count; ++k) {
        int32_t s = with_music ? int32_t(out[k]) + int32_t(music[k]) : int32_t(out[k]);
        s *= OUTPUT_SCALE;
        if (s < -32768) s = -32768;
        if (s > 32767) s = 32767;
        out[k] = int16_t(s);
    }
}

// The open steps shared by both ways of opening; the caller holds no lock.
void prepare_mixer() {
    packsys->registertype(fourcc("SAMP"), ko_samp_load, ko_samp_unload);
    packsys->registertype(fourcc("MIDI"), nullptr, nullptr);
    ko_pack_set_guard(guard_enter, guard_leave);
    std::lock_guard<std::mutex> hold(audio_mutex);
    for (ko_voice& v : voices) v = ko_voice{0, 0, 0, nullptr};
    for (int16_t& s : music) s = 0;
    mixer_open = true;
}

}  // namespace

void ko_audio_lock() {
    if (lock_depth++ == 0) audio_mutex.lock();
}

void ko_audio_unlock() {
    if (--lock_depth == 0) audio_mutex.unlock();
}

int ko_wave_open() {
    prepare_mixer();
    if (plat_audio_open(ko_wave_refill, nullptr) < 0) {
        ko_log(LOG_ERROR, "waveOutOpen() Failed\n");
        return -1;
    }
    device_open = true;
    return 0;
}

int ko_wave_open_offline() {
    prepare_mixer();
    return 0;
}

void ko_wave_close() {
    if (device_open) {
        plat_audio_close();  // no refill runs after this returns
        device_open = false;
    }
    ko_audio_lock();
    mixer_open = false;
    for (ko_voice& v : voices) v = ko_voice{0, 0, 0, nullptr};
    ko_audio_unlock();
    music_on = 1;
    sfx_on = 1;
}

void ko_wave_enablemusic(int flag) { music_on = flag; }

void ko_wave_enablesfx(int flag) { sfx_on = flag; }

void ko_wave_refill(int16_t* block, int samples, void*) {
    ko_audio_lock();
    if (!mixer_open) {
        for (int k = 0; k < samples; ++k) block[k] = 0;
    } else {
        // The platform asks for WAVE_BLOCK samples; other sizes are mixed in pieces.
        for (int done = 0; done < samples; done += WAVE_BLOCK) {
            const int count = samples - done < WAVE_BLOCK ? samples - done : WAVE_BLOCK;
            refill_block(block + done, count);
        }
    }
    ko_audio_unlock();
}

int ko_samp_play(PackResource* res) { return ko_samp_playex(res, FIXED_ONE, FIXED_ONE); }

int ko_samp_playex(PackResource* res, Fixed volume, Fixed rate) {
    if (!res) return -1;
    ko_audio_lock();
    int found = -1;
    for (int i = 0; i < WAVE_VOICES; ++i) {
        if (voices[i].sample) continue;
        ko_voice& v = voices[i];
        v.volume = volume > FIXED_ONE ? FIXED_ONE : volume;
        v.rate = rate;
        v.position = 0;
        v.sample = res;  // last: the voice is busy from here on
        found = i;
        break;
    }
    ko_audio_unlock();
    return found;
}
