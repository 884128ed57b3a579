// "SAMP" resources: a "HEAD" chunk (16 bytes, the format at bytes 2..3) then a
// "DATA" chunk of 8-bit or 16-bit samples, decoded to the mixer's 12-bit level.
#include <cstring>
#include <new>

#include "audio/audio.h"
#include "base/ko_log.h"

namespace {

constexpr int SAMP_FORMAT_8BIT = 1;  // HEAD format of signed 8-bit samples
constexpr int LEVEL_8BIT = 16;       // an 8-bit sample times 16 is a 12-bit value
constexpr int SHIFT_16BIT = 4;       // a 16-bit sample shifted down by 4 is a 12-bit value

}  // namespace

ko_sample::ko_sample(PackResource* res) : owner(res), head{}, len(0), data(nullptr) {
    if (!res || !packsys) return;
    const uint8_t* payload = packsys->getdata(res);
    ko_chunkreader reader(payload, 0, res->size);
    FourCC tag = 0;
    const char* name = nullptr;
    uint32_t size = 0;
    const uint8_t* body = nullptr;
    if (!payload || !reader.next(&tag, &name, &size, &body) || tag != fourcc("HEAD")) {
        ko_log(LOG_ERROR, "ko_sample::ko_sample(%s) Invalid Format.", res->name);
        return;
    }
    std::memcpy(head, body, size < sizeof head ? size : sizeof head);
    const int format = int16_t(uint16_t(head[2] | head[3] << 8));
    while (reader.next(&tag, &name, &size, &body)) {
        if (tag != fourcc("DATA")) continue;
        // One DATA chunk is expected; should there be more, the last one counts.
        delete[] data;
        if (format == SAMP_FORMAT_8BIT) {
            len = int(size);
            data = new int16_t[size];
            for (uint32_t j = 0; j < size; ++j) data[j] = int16_t(int8_t(body[j]) * LEVEL_8BIT);
        } else {
            len = int(size / 2);
            data = new int16_t[size / 2];
            for (uint32_t j = 0; j < size / 2; ++j)
                data[j] = int16_t(int16_t(uint16_t(body[2 * j] | body[2 * j + 1] << 8)) >> SHIFT_16BIT);
        }
    }
}

ko_sample::~ko_sample() { delete[] data; }

int ko_samp_load(PackResource* res) {
    ko_log(LOG_PROGRESS, "ko_samp_load(%s)", res->name);
    res->object = new (std::nothrow) ko_sample(res);
    return 0;
}

int ko_samp_unload(PackResource* res) {
    ko_log(LOG_PROGRESS, "ko_samp_unload(%s)", res->name);
    delete static_cast<ko_sample*>(res->object);
    res->object = nullptr;
    return 0;
}
