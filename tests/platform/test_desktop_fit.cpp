// Window and picture sizing, as a table of displays and options.
#include <gtest/gtest.h>

#include "platform/desktop/desktop.h"

namespace {

// The expected scale is the largest s with 240*s within area_w and 320*s plus the title bar within
// area_h, never below 1. For 1920x1050 that is min(1920/240, (1050-32)/320) = min(8, 3) = 3. An
// asked scale above it is brought down with lowered set to 1, and 0 asks for the largest.
TEST(FitWindow, TakesTheLargestScaleThatFitsAndLowersOneThatDoesNot) {
    struct Case {
        const char* what;
        int area_w, area_h, decoration, asked;
        int scale, lowered;
    };
    const Case cases[] = {
        {"1920x1080 less a panel, largest", 1920, 1050, 32, 0, 3, 0},
        {"1920x1080, asked 5 is lowered", 1920, 1050, 32, 5, 3, 1},
        {"1920x1080, asked 2 is kept", 1920, 1050, 32, 2, 2, 0},
        {"1024x600: 1 is allowed", 1024, 576, 32, 0, 1, 0},
        {"1024x600, asked 2 is lowered to 1", 1024, 576, 32, 2, 1, 1},
        {"exactly 2 with its title bar", 480, 672, 32, 0, 2, 0},
        {"one row short of 2", 480, 671, 32, 0, 1, 0},
        {"width decides on a tall display", 500, 2000, 32, 0, 2, 0},
        {"smaller than the screen still gets 1", 200, 200, 32, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowFit f = fit_window(c.area_w, c.area_h, c.decoration, c.asked);
        EXPECT_EQ(f.scale, c.scale);
        EXPECT_EQ(f.lowered, c.lowered);
        // The reported size leaves out the decoration: only the 240x320 picture is multiplied.
        EXPECT_EQ(f.width, 240 * c.scale);
        EXPECT_EQ(f.height, 320 * c.scale);
    }
}

// Without integer_only the picture fills the limiting side: 600 high on 1024x600 gives 600*240/320
// = 450 wide at x = (1024-450)/2 = 287. The expected step is that factor rounded up (1.875 gives
// 2), and smooth is 1 unless the factor is whole. With integer_only the factor is the largest
// whole one, centred with bars, unless the output is under 1x.
TEST(FitViewport, FillsHeightOrWidthWithSharpStepsOrWholeMultiplesWithBars) {
    struct Case {
        const char* what;
        int out_w, out_h, integer_only;
        FitRect dst;
        int step, smooth;
    };
    const Case cases[] = {
        {"1024x600 fullscreen fills the height", 1024, 600, 0, {287, 0, 450, 600}, 2, 1},
        {"1024x600 with --integer: 240x320, black bars", 1024, 600, 1, {392, 140, 240, 320}, 1, 0},
        {"1920x1080 fills the height", 1920, 1080, 0, {555, 0, 810, 1080}, 4, 1},
        {"1920x1080 with --integer: 3 times", 1920, 1080, 1, {600, 60, 720, 960}, 3, 0},
        {"a 3x window is exactly 3x", 720, 960, 0, {0, 0, 720, 960}, 3, 0},
        {"a 3x window with --integer", 720, 960, 1, {0, 0, 720, 960}, 3, 0},
        {"a tall window fills the width", 600, 1000, 0, {0, 100, 600, 800}, 3, 1},
        {"2x HiDPI drawable of a 3x window", 1440, 1920, 0, {0, 0, 1440, 1920}, 6, 0},
        {"smaller than the screen shrinks", 120, 160, 1, {0, 0, 120, 160}, 1, 1},
        {"an empty output keeps a pixel", 0, 0, 0, {0, 0, 1, 1}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Viewport v = fit_viewport(c.out_w, c.out_h, c.integer_only);
        EXPECT_EQ(v.dst.x, c.dst.x);
        EXPECT_EQ(v.dst.y, c.dst.y);
        EXPECT_EQ(v.dst.w, c.dst.w);
        EXPECT_EQ(v.dst.h, c.dst.h);
        EXPECT_EQ(v.step, c.step);
        EXPECT_EQ(v.smooth, c.smooth);
    }
}

TEST(WindowPlace, TheFrameGoesBackOnTheDisplayThatHeldMostOfItAndWhollyInside) {
    // Two displays side by side, the left one with a panel at the top.
    const FitRect areas[] = {{0, 24, 1024, 576}, {1024, 0, 1920, 1080}};
    struct Case {
        const char* what;
        FitRect frame;  // the remembered frame
        int display;    // -1: on none, centred on the first instead
        int x, y;       // where the frame goes
    };
    // Over the bottom edge: the left area ends at y 600, so a frame 345 high goes to 600 - 345 =
    // 255. Mostly on the right: the frame covers 24x100 of the left area and 458x580 of the right,
    // so it moves to x 1024, y 1080 - 665 = 415.
    const Case cases[] = {
        {"wholly inside stays", {100, 100, 242, 345}, 0, 100, 100},
        {"over the bottom edge", {300, 590, 242, 345}, 0, 300, 255},
        {"above the panel", {50, 0, 242, 345}, 0, 50, 24},
        {"mostly on the right display", {1000, 500, 482, 665}, 1, 1024, 415},
        {"a frame taller than the display keeps its top on it", {0, 300, 480, 700}, 0, 0, 24},
        {"on no display", {-5000, 0, 242, 345}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int display = most_covering(c.frame, areas, 2);
        EXPECT_EQ(c.display, display);
        // most_covering gives -1 when no area overlaps the frame; no placement is checked for that
        // case here.
        if (display < 0) continue;
        const FitRect placed = clamp_into(c.frame, areas[display]);
        EXPECT_EQ(c.x, placed.x);
        EXPECT_EQ(c.y, placed.y);
        EXPECT_EQ(c.frame.w, placed.w);
        EXPECT_EQ(c.frame.h, placed.h);
    }
    // "position 1023 599" on a lone 1024x600 screen: the whole window comes back on it.
    const FitRect screen = {0, 0, 1024, 600};
    const FitRect corner = {1023, 599, 242, 345};
    // Even a one-pixel overlap picks the screen; the frame is then pulled back to 1024 - 242 = 782
    // and 600 - 345 = 255.
    ASSERT_EQ(0, most_covering(corner, &screen, 1));
    const FitRect placed = clamp_into(corner, screen);
    EXPECT_EQ(782, placed.x);
    EXPECT_EQ(255, placed.y);
}

}  // namespace
