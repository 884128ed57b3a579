// Window and picture sizing for the desktop.
#include "platform/desktop/desktop.h"

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"

namespace {

constexpr int MAX_STEP = 16;  // the nearest-neighbour step stays a texture any renderer takes

int at_least(int v, int floor) { return v < floor ? floor : v; }

}  // namespace

WindowFit fit_window(int area_w, int area_h, int decoration, int asked) {
    const int fits = at_least(area_w / PLAT_SCREEN_W < (area_h - decoration) / PLAT_SCREEN_H
                                  ? area_w / PLAT_SCREEN_W
                                  : (area_h - decoration) / PLAT_SCREEN_H,
                              1);
    WindowFit f;
    f.lowered = asked > fits ? 1 : 0;
    f.scale = asked >= 1 && asked <= fits ? asked : fits;
    f.width = PLAT_SCREEN_W * f.scale;
    f.height = PLAT_SCREEN_H * f.scale;
    return f;
}

Viewport fit_viewport(int out_w, int out_h, int integer_only) {
    out_w = at_least(out_w, 1);
    out_h = at_least(out_h, 1);
    Viewport v;
    const int whole = out_w / PLAT_SCREEN_W < out_h / PLAT_SCREEN_H ? out_w / PLAT_SCREEN_W : out_h / PLAT_SCREEN_H;
    if (integer_only && whole >= 1) {
        v.dst.w = PLAT_SCREEN_W * whole;
        v.dst.h = PLAT_SCREEN_H * whole;
    } else if (int64_t(out_w) * PLAT_SCREEN_H >= int64_t(out_h) * PLAT_SCREEN_W) {
        // Wider than the picture: fill the height, rounding the width to the nearest pixel.
        v.dst.h = out_h;
        v.dst.w = at_least(int((int64_t(out_h) * PLAT_SCREEN_W + PLAT_SCREEN_H / 2) / PLAT_SCREEN_H), 1);
    } else {
        v.dst.w = out_w;
        v.dst.h = at_least(int((int64_t(out_w) * PLAT_SCREEN_H + PLAT_SCREEN_W / 2) / PLAT_SCREEN_W), 1);
    }
    v.dst.x = (out_w - v.dst.w) / 2;
    v.dst.y = (out_h - v.dst.h) / 2;
    // Enlarge by whole pixels up to the final size or just past it, so the smooth step only blends
    // the seams between pixels (it shrinks a little, or enlarges by less than one pixel's worth).
    int step = (v.dst.h + PLAT_SCREEN_H - 1) / PLAT_SCREEN_H;
    step = step < 1 ? 1 : step > MAX_STEP ? MAX_STEP : step;
    v.step = step;
    v.smooth = v.dst.w == PLAT_SCREEN_W * step && v.dst.h == PLAT_SCREEN_H * step ? 0 : 1;
    return v;
}

int most_covering(FitRect r, const FitRect* areas, int count) {
    int best = -1;
    int64_t best_cover = 0;
    for (int i = 0; i < count; ++i) {
        const FitRect& a = areas[i];
        const int64_t w = int64_t(std::min(r.x + r.w, a.x + a.w)) - std::max(r.x, a.x);
        const int64_t h = int64_t(std::min(r.y + r.h, a.y + a.h)) - std::max(r.y, a.y);
        if (w > 0 && h > 0 && w * h > best_cover) {
            best = i;
            best_cover = w * h;
        }
    }
    return best;
}

FitRect clamp_into(FitRect r, FitRect area) {
    // The far edge first, so that a rectangle too large for the area ends at its near edge.
    r.x = std::max(area.x, std::min(r.x, area.x + area.w - r.w));
    r.y = std::max(area.y, std::min(r.y, area.y + area.h - r.h));
    return r;
}
