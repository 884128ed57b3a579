// Frame deadlines for a window whose presents do not wait for the display.
#include "platform/desktop/desktop.h"

uint64_t pacer_next(FramePacer* pacer, uint64_t now) {
    if (pacer->start != 0) {
        pacer->frames += 1;
        // Each deadline from the run's start, not from the one before, so the period's rounding never adds up.
        const uint64_t due = pacer->start + pacer->frames * pacer->frequency / PACE_HZ;
        const uint64_t late_limit = PACE_MAX_LATE_FRAMES * pacer->frequency / PACE_HZ;
        if (now <= due || now - due <= late_limit) return due;
    }
    pacer->start = now;
    pacer->frames = 0;
    return now;
}
