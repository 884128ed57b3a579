// Frame deadlines without vsync, on a fake clock: no drift over 10,000 frames at any counter rate,
// catching up after a short stall, and a new run after a long one.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/desktop/desktop.h"

namespace {

// A loop on a clock of its own: each frame works `work` steps, then sleeps to its deadline.
struct FakeLoop {
    FramePacer pacer;
    uint64_t now;
    uint64_t frame(uint64_t work) {
        now += work;
        const uint64_t due = pacer_next(&pacer, now);
        if (due > now) now = due;
        return due;
    }
};

TEST(FramePacer, TenThousandFramesTakeExactlyTheirTimeAtAnyCounterRate) {
    // Counters in milliseconds, microseconds, nanoseconds, and the old PC timer's odd rate:
    // a period rounded once per frame would drift by up to 6.7 s in the first one.
    for (const uint64_t frequency : {uint64_t(1000), uint64_t(1000000), uint64_t(1000000000), uint64_t(3579545)}) {
        SCOPED_TRACE(frequency);
        FakeLoop loop = {{frequency, 0, 0}, 5 * frequency};
        const uint64_t first = loop.frame(0);
        uint64_t due = first;
        for (int i = 1; i <= 10000; ++i) {
            const uint64_t previous = due;
            due = loop.frame(frequency / 1000);  // a millisecond of work each frame
            ASSERT_GE(due - previous, frequency / 60);
            ASSERT_LE(due - previous, frequency / 60 + 1);
        }
        EXPECT_EQ(first + 10000 * frequency / 60, due);  // 166.67 s, to the counter step
    }
}

TEST(FramePacer, ShortStallsCatchUpAndLongOnesStartAgain) {
    const uint64_t hz = 600000;  // ten thousand steps a frame
    const uint64_t period = hz / 60;
    struct Case {
        const char* what;
        uint64_t stall;       // extra work in frame 10
        int at_once;          // frames after the stall that are already due, shown without a wait
        bool same_grid;       // the deadlines afterwards are still the first run's
    };
    const Case cases[] = {
        {"none", 0, 0, true},
        {"two frames and a half", period * 5 / 2, 1, true},
        {"four frames", 4 * period, 3, true},
        {"a second", hz, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLoop loop = {{hz, 0, 0}, 100 * hz};
        const uint64_t first = loop.frame(0);
        for (int i = 1; i < 10; ++i) loop.frame(100);
        loop.frame(100 + c.stall);
        int at_once = 0;
        uint64_t due = 0;
        for (int i = 11; i <= 20; ++i) {
            const uint64_t before = loop.now + 100;
            due = loop.frame(100);
            if (due <= before) ++at_once;
        }
        EXPECT_EQ(c.at_once, at_once);
        EXPECT_EQ(c.same_grid, (due - first) % period == 0 && due == first + 20 * period);
    }
}

}  // namespace
