// An "IMAG" image: decoded, then blitted in every mode at places in, across and
// outside the screen, drawn as quads of several shapes, and used as a font.
#include "fuzz.h"

namespace {

uint16_t screen[240 * 320];

struct Placement {
    int x, y;        // blit position
    bool part;       // blit an inner part (else the whole image, or a rect past its edges)
    bool oversized;  // a rect reaching past every edge
};

const Placement PLACEMENTS[] = {
    {0, 0, false, false},     {-7, -5, true, false},       {230, 310, false, false},
    {-100000, 7, false, true}, {120, 160, false, true},    {239, -3, true, false},
};

const QuadPoint QUADS[][4] = {
    {{10, 10}, {70, 10}, {70, 70}, {10, 70}},                       // a square
    {{-40, -30}, {300, -20}, {260, 400}, {-20, 350}},                // past every edge
    {{120, 10}, {230, 160}, {120, 150}, {10, 160}},                  // concave
    {{50, 50}, {50, 50}, {50, 50}, {50, 50}},                        // one point
    {{0, 0}, {239, 319}, {0, 319}, {239, 0}},                        // self-intersecting
    {{-2147483647, 5}, {2147483647, 5}, {2147483647, 300}, {-2147483647, 300}},  // extreme
};

const QuadPoint UVS[4] = {{0, 0}, {65536, 0}, {65536, 65536}, {0, 65536}};
const QuadPoint WILD_UVS[4] = {{-2147483647, 7}, {2147483647, -9}, {123456789, 2147483647}, {0, -2147483647}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    packsys = new ko_packsystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MemoryResource image(fourcc("IMAG"), data, size);
    lum_tex_load(&image.res);
    const lum_texture* tex = static_cast<const lum_texture*>(image.res.object);
    if (!tex) return 0;
    const int w = tex->width();
    const int h = tex->height();
    for (int mode = BLIT_COPY; mode <= BLIT_WHITE; ++mode) {
        for (const Placement& p : PLACEMENTS) {
            Rect inner{1, 2, w - 1, h - 2};
            Rect outer{-3, -3, w + 5, h + 5};
            Rect* rect = p.part ? &inner : p.oversized ? &outer : nullptr;
            lum_blit(tex, rect, p.x, p.y, screen, 240, mode);
        }
    }
    for (const auto& quad : QUADS) {
        lum_drawquad(tex, quad, UVS, screen);
        lum_drawquad(tex, quad, WILD_UVS, screen);
    }
    font_set(&image.res, 8, 8, 16, BLIT_KEY);
    font_print(-4, 300, screen, "Az 09 ~%c", 127);
    font_width("Az 09 ~");
    font_set(&image.res, w, h, 1, BLIT_SHADE);
    font_print(230, 5, screen, "AB");
    font_set(nullptr, 0, 0, 0, 0);
    lum_tex_unload(&image.res);
    return 0;
}
