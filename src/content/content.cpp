// The content catalogue: defaults for all 64 kinds of each table, then the
// particular balls, ropes, pots, slings, platforms and themes, then the
// halving of rope values and the reach of every outline.
#include "content/content.h"

namespace {

// Converts whole pixels to Fixed by multiplying by FIXED_ONE, so px(8) is eight times FIXED_ONE
// and px(-32) is its negative counterpart.
constexpr Fixed px(int v) {
    return v * FIXED_ONE;
}

// Half pixels, for the 4.5 and 0.5 values of the tables.
constexpr Fixed half_px(int halves) {
    // Each step is half of FIXED_ONE, so half_px(9) is 4.5 px and half_px(-17) is -8.5 px.
    return halves * (FIXED_ONE / 2);
}

// Both lookups give null when no pack system is present, so the tables can still be filled, just
// without pictures or sounds.
PackResource* image(const char* name) {
    return packsys ? packsys->getres(fourcc("IMAG"), name) : nullptr;
}

PackResource* sound(const char* name) {
    return packsys ? packsys->getres(fourcc("SAMP"), name) : nullptr;
}

// Every later step changes only some fields of some kinds, so this must run first; it gives all
// KIND_COUNT entries of each table a complete, zeroed starting value.
void set_defaults() {
    // The four resources are looked up once and then shared by every kind.
    PackResource* ball = image("Ball_32_Blue");
    PackResource* collide = sound("snd_Balls_Collide");
    PackResource* hemp = image("Rope_Hemp");
    PackResource* bounce = sound("snd_BallsBounce");
    for (int k = 0; k < KIND_COUNT; ++k) {
        NodeKind* node = &node_kinds[k];
        *node = NodeKind{};
        node->type = k;
        node->mass = FIXED_ONE;
        node->radius = px(8);
        node->bounce = FIXED_ONE;
        node->frame_count = 1;
        node->frames[0] = ball;
        node->hit_sound = collide;

        // This also resets every rope kind before content_build halves them, so building twice
        // still halves each value only once.
        rope_kinds[k] = RopeKind{0, hemp, 1966, 3276};

        RigKind* rig = &rig_kinds[k];
        *rig = RigKind{};
        // The sound is set on every slot of the segment array, while segment_count stays at the
        // value-initialised zero until an outline is given.
        for (Segment& s : rig->segments) s.hit_sound = bounce;
        rig->mass = px(8);
        rig->inertia = 16384;
        rig->bounce = FIXED_ONE;

        SceneImageKind* scene = &image_kinds[k];
        *scene = SceneImageKind{};
        for (Segment& s : scene->segments) s.hit_sound = bounce;
        scene->bounce = 0x8000;
    }
}

void set_balls() {
    static const struct {
        const char* picture;
        Fixed mass;
        Fixed radius;
    } balls[8] = {
        {"Ball_4_Blue", FIXED_ONE, px(8)},     {"Ball_32_Blue", FIXED_ONE, px(8)},
        {"Ball_32_Gold", FIXED_ONE, px(8)},    {"Ball_32_Red", FIXED_ONE, px(8)},
        {"Ball_32_Steel", FIXED_ONE, px(8)},   {"Ball_32_Heavy", px(16), px(8)},
        {"Ball_24_Green", px(2), px(11)},      {"Ball_24_Purple", px(2), px(11)},
    };
    // Only the first eight node kinds are overwritten; the rest keep the default ball, mass and
    // radius.
    for (int k = 0; k < 8; ++k) {
        node_kinds[k].frames[0] = image(balls[k].picture);
        node_kinds[k].mass = balls[k].mass;
        node_kinds[k].radius = balls[k].radius;
    }
    node_kinds[BALL_ANCHOR].flags = NODE_STATIC;
}

void set_ropes() {
    // The hemp entry repeats the default values, here halved later like all others.
    rope_kinds[ROPE_HEMP] = RopeKind{0, image("Rope_Hemp"), 1966, 3276};
    rope_kinds[ROPE_CHAIN] = RopeKind{0, image("Rope_Chain"), 65536, 22937};
    rope_kinds[ROPE_POLE] = RopeKind{ROPE_RIGID, image("Rope_Pole"), 65536, 22937};
    rope_kinds[ROPE_STRONG] = RopeKind{0, image("Rope_Strong"), 65536, 22937};
}

// Part 0: a picture over the local box (-32, -half_height)..(right, half_height), texture rows v_top..v_bottom.
void set_part(RigKind* rig, const char* picture, int right, int half_height, Fixed v_top, Fixed v_bottom) {
    // Only part 0 is filled; the left edge is always -32 px, so set_part(block, ..., 32, 32, ...)
    // gives the box (-32,-32)..(32,32) px.
    RigPart* part = &rig->parts[0];
    part->image = image(picture);
    part->corners[0] = Vec2{px(-32), px(-half_height)};
    part->corners[1] = Vec2{px(right), px(-half_height)};
    part->corners[2] = Vec2{px(right), px(half_height)};
    part->corners[3] = Vec2{px(-32), px(half_height)};
    part->uv[0] = Vec2{0, v_top};
    part->uv[1] = Vec2{FIXED_ONE, v_top};
    part->uv[2] = Vec2{FIXED_ONE, v_bottom};
    part->uv[3] = Vec2{0, v_bottom};
}

// Outline segments from a list of (x0, y0, x1, y1) in half pixels.
void set_outline(RigKind* rig, const int (*halves)[4], int count, PackResource* hit) {
    // count must not exceed the rig's segment array; entries past count keep whatever they held
    // before.
    rig->segment_count = count;
    for (int i = 0; i < count; ++i) {
        Segment* s = &rig->segments[i];
        s->from = Vec2{half_px(halves[i][0]), half_px(halves[i][1])};
        s->to = Vec2{half_px(halves[i][2]), half_px(halves[i][3])};
        s->hit_sound = hit;
    }
}

void set_rigs() {
    build_pot(RIG_POT_BLUE, image("Pot_Blue"), 0x02);
    build_pot(RIG_POT_GOLD, image("Pot_Gold"), 0x04);
    build_pot(RIG_POT_RED, image("Pot_Red"), 0x01);
    build_pot(RIG_POT_GREEN, image("Pot_Green"), 0x08);
    build_pot(RIG_POT_PURPLE, image("Pot_Purple"), 0x10);

    constexpr Fixed HALF = FIXED_ONE / 2;
    PackResource* wood = sound("snd_Wood");

    // The block's single outline segment, (-64,-64)..(64,-64) in half pixels, lies along the top
    // edge of its 64 px square, at y = -32 px.
    RigKind* block = &rig_kinds[RIG_BLOCK];
    set_part(block, "Rope_Hemp", 32, 32, 0, FIXED_ONE);
    static const int block_outline[1][4] = {{-64, -64, 64, -64}};
    set_outline(block, block_outline, 1, sound("snd_BallsBounce"));

    // The first short-sling segment (-64,-8)->(-44,4) is (-32,-4)->(-22,2) px.
    static const int sling_short[4][4] = {
        {-64, -8, -44, 4}, {-44, 4, -24, -8}, {-24, -8, 32, -8}, {32, 8, -64, 8}};
    static const int sling_long[6][4] = {{-64, -8, -44, 4}, {-44, 4, -24, -8}, {-24, -8, 24, -8},
                                         {24, -8, 44, 4},   {44, 4, 64, -8},   {64, 8, -64, 8}};
    // A closed rectangle of 128 by 18 half pixels: x -32..32 px, y -4.5..4.5 px.
    static const int plank[4][4] = {{-64, -9, 64, -9}, {64, -9, 64, 9}, {64, 9, -64, 9}, {-64, 9, -64, -9}};

    // Each sling picture is shared by two rigs: one draws texture rows 0..HALF, the other
    // HALF..FIXED_ONE.
    set_part(&rig_kinds[RIG_SLING1_SHORT], "Sling1", 16, 16, 0, HALF);
    set_outline(&rig_kinds[RIG_SLING1_SHORT], sling_short, 4, wood);
    set_part(&rig_kinds[RIG_SLING1_LONG], "Sling1", 32, 16, HALF, FIXED_ONE);
    set_outline(&rig_kinds[RIG_SLING1_LONG], sling_long, 6, wood);
    set_part(&rig_kinds[RIG_SLING2_FIRST], "Sling2", 32, 16, 0, HALF);
    set_outline(&rig_kinds[RIG_SLING2_FIRST], plank, 4, wood);
    set_part(&rig_kinds[RIG_SLING2_SECOND], "Sling2", 32, 16, HALF, FIXED_ONE);
    set_outline(&rig_kinds[RIG_SLING2_SECOND], plank, 4, wood);

    // This covers every kind whose enum value lies between the two names, not only the four set
    // above.
    for (int k = RIG_SLING1_SHORT; k <= RIG_SLING2_SECOND; ++k) rig_kinds[k].inertia = 4096;
    rig_kinds[RIG_SLING1_SHORT].bounce = 0x4000;
    rig_kinds[RIG_SLING1_LONG].bounce = 0x4000;
    rig_kinds[RIG_SLING2_FIRST].bounce = 0x8000;
    rig_kinds[RIG_SLING2_SECOND].bounce = 0x8000;
}

void set_scene_images() {
    static const struct {
        int kind;
        const char* picture;
        bool wide;
        bool special;
        bool wood;
    } platforms[] = {
        {0, "Platform1", true, false, false},          {1, "Platform2", false, false, false},
        {2, "Platform3", true, false, false},          {3, "Platform4", false, false, false},
        {4, "Platform5", true, false, false},          {5, "Platform6", false, false, false},
        {6, "Platform7", true, false, false},          {7, "Platform8", false, false, false},
        {8, "Platform9", true, false, true},           {9, "Platform10", false, false, true},
        {24, "Platform_Special1", true, true, false},  {25, "Platform_Special2", false, true, false},
        {28, "Platform11", true, false, false},        {29, "Platform12", false, false, false},
    };
    PackResource* wood = sound("snd_Wood");
    PackResource* springy = sound("snd_Ball_Springy");
    // Platform and theme kind numbers do not overlap: platforms take 0-9, 24, 25, 28 and 29, and
    // themes take 10-23, 26 and 27.
    for (const auto& p : platforms) {
        // A wide platform spans -44..44 px and a narrow one -22..22 px, both from -9.5 to 6.5 px
        // in y.
        float half_width = p.wide ? 44.0f : 22.0f;
        build_platform(p.kind, image(p.picture), -half_width, -9.5f, half_width, 6.5f);
        SceneImageKind* kind = &image_kinds[p.kind];
        if (p.special) kind->bounce = 0xF000;
        // When a platform is both special and wood, special wins and the springy sound is used.
        if (p.special || p.wood)
            for (Segment& s : kind->segments) s.hit_sound = p.special ? springy : wood;
    }

    // Theme pictures; a second layer carries one 240-px ground line at ground_halves / 2 px.
    static const struct {
        int kind;
        const char* picture;
        bool ground;
        int ground_halves;
    } themes[] = {
        {10, "Theme_Space_Background", false, 0},   {11, "Theme_Space_Layer1", false, 0},
        {12, "Theme_Space_Layer2", true, -17},      {13, "Theme_Forest_Background", false, 0},
        {14, "Theme_Forest_Layer2", true, 29},      {15, "Theme_Clouds_Background", false, 0},
        {16, "Theme_Clouds_Layer2", true, 15},      {17, "Theme_Dungeon_Background", false, 0},
        {18, "Theme_Dungeon_Layer2", true, -25},    {19, "Theme_Cliff_Background", false, 0},
        {20, "Theme_Cliff_Layer1", false, 0},       {21, "Theme_Cliff_Layer2", true, -7},
        {22, "Theme_Ice_Background", false, 0},     {23, "Theme_Ice_Layer2", true, -15},
        {26, "Theme_Marble_Background", false, 0},  {27, "Theme_Marble_Layer2", true, -29},
    };
    for (const auto& t : themes) {
        SceneImageKind* kind = &image_kinds[t.kind];
        kind->image = image(t.picture);
        // Themes without ground keep segment_count at zero from the defaults.
        if (!t.ground) continue;
        kind->segment_count = 1;
        // The line runs from -120 to 120 px; for example, ground_halves -17 puts it at y = -8.5
        // px.
        kind->segments[0].from = Vec2{px(-120), half_px(t.ground_halves)};
        kind->segments[0].to = Vec2{px(120), half_px(t.ground_halves)};
    }
}

// The largest distance of a segment end from the origin, plus 8 px.
Fixed outline_reach(const Segment* segments, int count) {
    Fixed largest = 0;
    // Stopping at MAX_SEGMENTS keeps the loop inside the array even if segment_count is larger; a
    // count of zero yields just px(8).
    for (int i = 0; i < count && i < MAX_SEGMENTS; ++i) {
        Fixed a = vec_length(segments[i].from);
        Fixed b = vec_length(segments[i].to);
        if (a > largest) largest = a;
        if (b > largest) largest = b;
    }
    return largest + px(8);
}

}  // namespace

void content_build() {
    set_defaults();
    set_balls();
    set_ropes();
    set_rigs();
    set_scene_images();
    pot_sound = sound("snd_Ball_In_Pot");
    for (int k = 0; k < KIND_COUNT; ++k) {
        // Halving comes after every rope kind has been set, so each value, default or particular,
        // is halved exactly once; integer division truncates, so 1966 becomes 983 and 22937
        // becomes 11468.
        rope_kinds[k].stiffness /= 2;
        rope_kinds[k].damping /= 2;
        // Reach is computed last because it depends on the outlines that set_rigs and
        // set_scene_images have just written.
        rig_kinds[k].reach = outline_reach(rig_kinds[k].segments, rig_kinds[k].segment_count);
        image_kinds[k].reach = outline_reach(image_kinds[k].segments, image_kinds[k].segment_count);
    }
}
