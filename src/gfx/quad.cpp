// Textured quadrilaterals: four screen points with 16.16 texture coordinates,
// clipped to the screen in 1/16 pixel, then filled row by row with affine
// (screen-linear) texture mapping from a 64x64 image, key texels skipped.
//
// Why it is built this way: the polygon is a ring of vertices taken from a
// fixed pool, so clipping allocates nothing; it is clipped against x, then y,
// each new vertex interpolated with a 24-bit fraction from the end with the
// smaller coordinate, so the same edge always clips to the same vertex. The
// fill walks a left chain (previous-links) and a right chain (next-links) down
// from the top vertex with 20.12 edges; a span covers [a, b). A quad given
// counter-clockwise has its chains crossed on the first row and draws nothing.
//
// Vertex values are held in 64 bits, so no input can overflow the clipping;
// the span loop steps u and v modulo 2^32, which leaves the texel bits (14..19)
// exactly as the full sums give them. Only 64x64 textures are drawn: the fetch
// masks its indices to 64 and must not read outside the pixels.
#include "gfx/gfx.h"

namespace {

constexpr int QUAD_TEXELS = 64;            // textures are 64x64, row stride 64
constexpr int TEXEL_MASK = QUAD_TEXELS - 1;
constexpr int TEXEL_SHIFT = 14;            // bits 14..19 of a scaled coordinate pick the texel
constexpr int64_t SUBPIXELS = 16;          // clip units per pixel
constexpr int SUBPIXEL_SHIFT = 4;
constexpr int64_t CLIP_RIGHT = 240 * SUBPIXELS;
constexpr int64_t CLIP_BOTTOM = 320 * SUBPIXELS;
constexpr int64_t FRACTION_ONE = int64_t(1) << 24;  // clip interpolation fraction
constexpr int FRACTION_SHIFT = 24;
constexpr int64_t EDGE_ONE = 4096;        // 20.12 edge x
constexpr int EDGE_SHIFT = 12;
constexpr int64_t UV_SCALE = 16;          // 1.0 = 2^20 after scaling: 64 texels of 2^14
constexpr int64_t CROSS_TOLERANCE = 16;   // left may pass right by this much, in 20.12
constexpr int SCREEN_WIDTH = 240;
constexpr int SCREEN_HEIGHT = 320;
constexpr int DEST_STRIDE = 240;
constexpr int POOL_SIZE = 32;             // vertices per call
constexpr int POOL_LIMIT = 31;            // taking this many abandons the polygon

enum { X, Y, U, V };  // indices into Vertex::c

struct Vertex {
    int64_t c[4];   // x, y in 1/16 pixel (whole pixels once filling), u, v
    Vertex* prev;   // ring links, in the order the points were given
    Vertex* next;
};

struct Pool {
    Vertex v[POOL_SIZE];
    int used;  // never given back during the call
};

// A new vertex on c[axis] == boundary between a and its successor n; null when the pool runs out.
Vertex* split(Pool& pool, Vertex* a, Vertex* n, int axis, int64_t boundary) {
    if (pool.used + 1 >= POOL_LIMIT) return nullptr;
    Vertex* nv = &pool.v[pool.used++];
    const Vertex* p = a->c[axis] < n->c[axis] ? a : n;
    const Vertex* q = p == a ? n : a;
    const int64_t t = (boundary - p->c[axis]) * FRACTION_ONE / (q->c[axis] - p->c[axis]);
    for (int k = 0; k < 4; ++k)
        nv->c[k] = k == axis ? boundary : p->c[k] + ((t * (q->c[k] - p->c[k])) >> FRACTION_SHIFT);
    nv->prev = a;
    nv->next = n;
    a->next = nv;
    n->prev = nv;
    return nv;
}

// Clips the ring to 0 <= c[axis] <= limit; false when nothing is left or the pool ran out.
bool clip(Pool& pool, Vertex*& head, int axis, int64_t limit) {
    Vertex* a = head;
    do {
        Vertex* n = a->next;
        if (a->c[axis] > 0 && n->c[axis] < 0 && !(n = split(pool, a, n, axis, 0))) return false;
        if (a->c[axis] < 0 && n->c[axis] > 0 && !(n = split(pool, a, n, axis, 0))) return false;
        if (a->c[axis] > limit && n->c[axis] < limit && !(n = split(pool, a, n, axis, limit))) return false;
        if (a->c[axis] < limit && n->c[axis] > limit && !(n = split(pool, a, n, axis, limit))) return false;
        a = a->next;
    } while (a != head);

    auto inside = [&](const Vertex* w) { return w->c[axis] >= 0 && w->c[axis] <= limit; };
    Vertex* found = nullptr;
    for (Vertex* w = head->next; w != head; w = w->next)
        if (inside(w)) {
            found = w;
            break;
        }
    if (!found) return false;
    Vertex* w = found;
    do {
        Vertex* after = w->next;
        if (!inside(w)) {
            w->prev->next = w->next;
            w->next->prev = w->prev;
        }
        w = after;
    } while (w != found);
    head = found;
    return true;
}

// One side of the polygon: its x in 20.12, u and v, and their steps per row.
struct Edge {
    int64_t x, u, v;
    int64_t dx, du, dv;
};

// Starts the edge from `from` to `to`.
Edge edge_between(const Vertex* from, const Vertex* to) {
    int64_t n = to->c[Y] - from->c[Y];
    if (n < 1) n = 1;
    return Edge{from->c[X] * EDGE_ONE, from->c[U], from->c[V],
                (to->c[X] - from->c[X]) * EDGE_ONE / n, (to->c[U] - from->c[U]) / n, (to->c[V] - from->c[V]) / n};
}

// One row from column a to b - 1, stepping u and v from the left edge's values.
void draw_span(const uint16_t* texels, uint16_t* row, const Edge& left, const Edge& right) {
    int64_t a = left.x >> EDGE_SHIFT;
    int64_t b = right.x >> EDGE_SHIFT;
    if (a < 0) a = 0;
    if (b > SCREEN_WIDTH) b = SCREEN_WIDTH;
    if (a >= b) return;
    // Modulo 2^32: the texel bits come out as from the full 64-bit sums.
    uint32_t u = uint32_t(left.u);
    uint32_t v = uint32_t(left.v);
    const uint32_t du = uint32_t((right.u - left.u) / (b - a));
    const uint32_t dv = uint32_t((right.v - left.v) / (b - a));
    for (int64_t col = a; col < b; ++col) {
        uint16_t t = texels[((v >> TEXEL_SHIFT) & TEXEL_MASK) * QUAD_TEXELS + ((u >> TEXEL_SHIFT) & TEXEL_MASK)];
        if (t != COLOUR_KEY) row[col] = t;
        u += du;
        v += dv;
    }
}

void fill(const uint16_t* texels, Vertex* head, uint16_t* dest) {
    Vertex* w = head;
    do {
        w->c[X] >>= SUBPIXEL_SHIFT;
        w->c[Y] >>= SUBPIXEL_SHIFT;
        w->c[U] *= UV_SCALE;
        w->c[V] *= UV_SCALE;
        w = w->next;
    } while (w != head);

    Vertex* top = head;
    int64_t lowest = head->c[Y];
    for (w = head->next; w != head; w = w->next) {
        if (w->c[Y] < top->c[Y]) top = w;
        if (w->c[Y] > lowest) lowest = w->c[Y];
    }
    if (top->c[Y] >= lowest) return;
    const int64_t last_row = lowest >= SCREEN_HEIGHT ? SCREEN_HEIGHT - 1 : lowest;

    // A chain steps past vertices on its own row, but never past one on the lowest
    // row. Stepping there too would leave the chains crossed on a clockwise quad
    // with a flat bottom (convex or concave): the square (0,0) (10,0) (10,10) (0,10)
    // would fill rows 0 to 9, not 0 to 10. Only the lowest row differs from that
    // reading; the rows above are the same. Convex and concave quads gain their
    // bottom row in full. On a self-intersecting quad, and on some degenerate ones
    // (repeated or collinear points), the chains can stop crossed at the first
    // vertex of the lowest row instead, so that row is drawn shorter or not at all;
    // other degenerate quads gain it as a convex quad does.
    Vertex* l = top;
    Vertex* r = top;
    while (l->prev->c[Y] == l->c[Y]) l = l->prev;
    while (r->next->c[Y] == r->c[Y]) r = r->next;
    Edge left{}, right{};
    uint16_t* row = dest + top->c[Y] * DEST_STRIDE;
    for (int64_t y = top->c[Y]; y <= last_row; ++y, row += DEST_STRIDE) {
        if (y == l->c[Y]) {
            left = edge_between(l, l->prev);
            l = l->prev;
            while (l->c[Y] != lowest && l->prev->c[Y] == l->c[Y]) l = l->prev;
        }
        if (y == r->c[Y]) {
            right = edge_between(r, r->next);
            r = r->next;
            while (r->c[Y] != lowest && r->next->c[Y] == r->c[Y]) r = r->next;
        }
        if (left.x > right.x + CROSS_TOLERANCE) return;
        draw_span(texels, row, left, right);
        left.x += left.dx;
        left.u += left.du;
        left.v += left.dv;
        right.x += right.dx;
        right.u += right.du;
        right.v += right.dv;
    }
}

}  // namespace

void lum_drawquad(const lum_texture* tex, const QuadPoint points[4], const QuadPoint uv[4], uint16_t* dest) {
    if (!tex || !tex->pixels || tex->width() != QUAD_TEXELS || tex->height() != QUAD_TEXELS) return;
    Pool pool;
    pool.used = 4;
    for (int i = 0; i < 4; ++i) {
        Vertex& v = pool.v[i];
        v.c[X] = int64_t(points[i].x) * SUBPIXELS;
        v.c[Y] = int64_t(points[i].y) * SUBPIXELS;
        v.c[U] = uv[i].x;
        v.c[V] = uv[i].y;
        v.next = &pool.v[(i + 1) % 4];
        v.prev = &pool.v[(i + 3) % 4];
    }
    Vertex* head = &pool.v[0];
    if (!clip(pool, head, X, CLIP_RIGHT)) return;
    if (!clip(pool, head, Y, CLIP_BOTTOM)) return;
    fill(tex->pixels, head, dest);
}
