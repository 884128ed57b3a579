// The catalogue's values, with every picture and sound looked up by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "content/content.h"

namespace {

// Turns whole pixels into Fixed by scaling by FIXED_ONE, so px(8) is eight times FIXED_ONE; it is
// constexpr so it can fill the case tables below.
constexpr Fixed px(int v) {
    return v * FIXED_ONE;
}

// Every picture name the catalogue is expected to find; SetUp adds each to the pack so a lookup by
// that name yields a resource whose name can be compared.
const char* const PICTURES[] = {
    "Ball_4_Blue", "Ball_32_Blue", "Ball_32_Gold", "Ball_32_Red", "Ball_32_Steel", "Ball_32_Heavy",
    "Ball_24_Green", "Ball_24_Purple", "Rope_Hemp", "Rope_Chain", "Rope_Pole", "Rope_Strong", "Pot_Red",
    "Pot_Gold", "Pot_Blue", "Pot_Green", "Pot_Purple", "Sling1", "Sling2", "Platform1", "Platform2",
    "Platform3", "Platform4", "Platform5", "Platform6", "Platform7", "Platform8", "Platform9", "Platform10",
    "Platform11", "Platform12", "Platform_Special1", "Platform_Special2", "Theme_Space_Background",
    "Theme_Space_Layer1", "Theme_Space_Layer2", "Theme_Forest_Background", "Theme_Forest_Layer2",
    "Theme_Clouds_Background", "Theme_Clouds_Layer2", "Theme_Dungeon_Background", "Theme_Dungeon_Layer2",
    "Theme_Cliff_Background", "Theme_Cliff_Layer1", "Theme_Cliff_Layer2", "Theme_Ice_Background",
    "Theme_Ice_Layer2", "Theme_Marble_Background", "Theme_Marble_Layer2",
};
// The sounds the kinds refer to, added as SAMP entries in the same pack.
const char* const SOUNDS[] = {"snd_Balls_Collide", "snd_BallsBounce", "snd_Ball_Hit_Edge_Of_Pot", "snd_Wood",
                              "snd_Ball_Springy", "snd_Ball_In_Pot"};

// A null resource becomes "(none)", so a failed lookup shows up as readable text and the
// expectations compare names rather than pointers.
std::string name_of(const PackResource* res) {
    return res ? res->name : "(none)";
}

// Every catalogue name in a pack of its own, so references can be checked by name.
class CatalogueTest : public ::testing::Test {
protected:
    // Builds a pack that holds only names: every picture as an IMAG entry and every sound as a
    // SAMP entry, each with no data. It registers both types without load or unload hooks, opens
    // the pack, and only then runs content_build. The build looks names up through the global
    // packsys, so packsys must point at the opened system before the build starts.
    void SetUp() override {
        ko_packwriter pack;
        for (const char* n : PICTURES) pack.add(fourcc("IMAG"), n, nullptr, 0);
        for (const char* n : SOUNDS) pack.add(fourcc("SAMP"), n, nullptr, 0);
        // One file per process: ctest runs these cases side by side.
        path = std::string(TAZZLE_BINARY_DIR) + "/tests/catalogue_names." + std::to_string(getpid()) + ".pak";
        // The file must be saved before openpack can read it back from the same path.
        ASSERT_EQ(pack.save(path.c_str()), 0);
        system.registertype(fourcc("IMAG"), nullptr, nullptr);
        system.registertype(fourcc("SAMP"), nullptr, nullptr);
        ASSERT_EQ(system.openpack(path.c_str()), 0);
        // Set only after openpack succeeds, so a failed open ends SetUp before content_build can
        // look names up in an unopened system.
        packsys = &system;
        content_build();
    }
    // Clears the global pointer because system dies with the fixture, and a later test or build
    // would otherwise reach a destroyed pack system; the per-process pack file is deleted too.
    void TearDown() override {
        packsys = nullptr;
        std::remove(path.c_str());
    }
    // Owned by the fixture; packsys only borrows it for the length of one case.
    ko_packsystem system;
    std::string path;
};

}  // namespace

// Kinds 0 to 7 have their own pictures, while 8, 40 and 63 fall back to Ball_32_Blue with mass
// px(1) and radius px(8). Every kind keeps its own index as type, one frame, bounce FIXED_ONE and
// the collide sound, and only kind 0 is NODE_STATIC.
TEST_F(CatalogueTest, BallKinds) {
    struct Case {
        int kind, type;
        const char* picture;
        Fixed mass, radius;
        int flags;
    } cases[] = {
        {0, 0, "Ball_4_Blue", px(1), px(8), NODE_STATIC}, {1, 1, "Ball_32_Blue", px(1), px(8), 0},
        {2, 2, "Ball_32_Gold", px(1), px(8), 0},          {3, 3, "Ball_32_Red", px(1), px(8), 0},
        {4, 4, "Ball_32_Steel", px(1), px(8), 0},         {5, 5, "Ball_32_Heavy", px(16), px(8), 0},
        {6, 6, "Ball_24_Green", px(2), px(11), 0},        {7, 7, "Ball_24_Purple", px(2), px(11), 0},
        {8, 8, "Ball_32_Blue", px(1), px(8), 0},          {40, 40, "Ball_32_Blue", px(1), px(8), 0},
        {63, 63, "Ball_32_Blue", px(1), px(8), 0},
    };
    for (const Case& c : cases) {
        const NodeKind& k = node_kinds[c.kind];
        EXPECT_EQ(k.type, c.type) << c.kind;
        EXPECT_EQ(name_of(k.frames[0]), c.picture) << c.kind;
        EXPECT_EQ(k.frames[1], nullptr) << c.kind;
        EXPECT_EQ(k.mass, c.mass) << c.kind;
        EXPECT_EQ(k.radius, c.radius) << c.kind;
        EXPECT_EQ(k.flags, c.flags) << c.kind;
        EXPECT_EQ(k.bounce, FIXED_ONE) << c.kind;
        EXPECT_EQ(k.frame_count, 1) << c.kind;
        EXPECT_EQ(name_of(k.hit_sound), "snd_Balls_Collide") << c.kind;
    }
}

// The stiffness and damping expected here are the catalogue's values after one halving. Unlisted
// kinds such as 10 and 63 carry hemp's values, and only the pole is ROPE_RIGID.
TEST_F(CatalogueTest, RopeKindsAreHalvedOnce) {
    struct Case {
        int kind, flags;
        const char* image;
        Fixed stiffness, damping;
    } cases[] = {
        {0, 0, "Rope_Hemp", 983, 1638},           {1, 0, "Rope_Chain", 32768, 11468},
        {2, ROPE_RIGID, "Rope_Pole", 32768, 11468}, {3, 0, "Rope_Strong", 32768, 11468},
        {10, 0, "Rope_Hemp", 983, 1638},          {63, 0, "Rope_Hemp", 983, 1638},
    };
    for (const Case& c : cases) {
        const RopeKind& k = rope_kinds[c.kind];
        EXPECT_EQ(k.flags, c.flags) << c.kind;
        EXPECT_EQ(name_of(k.image), c.image) << c.kind;
        EXPECT_EQ(k.stiffness, c.stiffness) << c.kind;
        EXPECT_EQ(k.damping, c.damping) << c.kind;
    }
    content_build();  // building again starts from the defaults, not from halved values
    // After the second build kind 1 is still 32768 rather than 16384, which shows the build resets
    // to the defaults before halving.
    EXPECT_EQ(rope_kinds[1].stiffness, 32768);
}

// Pot kinds have 7 segments and the edge-of-pot sound, slings have 4 or 6 segments and the wood
// sound, and kind 3 borrows the hemp picture. Kind 12 has no picture, reach px(8) and no segments.
TEST_F(CatalogueTest, RigKinds) {
    struct Case {
        int kind;
        const char* picture;
        Fixed mass;
        int inertia;
        Fixed bounce, reach;
        int segments;
        const char* hit;
    } cases[] = {
        {0, "Pot_Red", px(8), 32768, 0x8000, 0x31DE6C, 7, "snd_Ball_Hit_Edge_Of_Pot"},
        {1, "Pot_Gold", px(8), 32768, 0x8000, 0x31DE6C, 7, "snd_Ball_Hit_Edge_Of_Pot"},
        {2, "Pot_Blue", px(8), 32768, 0x8000, 0x31DE6C, 7, "snd_Ball_Hit_Edge_Of_Pot"},
        {3, "Rope_Hemp", px(8), 16384, FIXED_ONE, 0x35413C, 1, "snd_BallsBounce"},
        {4, "Sling1", px(8), 4096, 0x4000, 0x283FC0, 4, "snd_Wood"},
        {5, "Sling1", px(8), 4096, 0x4000, 0x283FC0, 6, "snd_Wood"},
        {6, "Sling2", px(8), 4096, 0x8000, 0x28509A, 4, "snd_Wood"},
        {7, "Sling2", px(8), 4096, 0x8000, 0x28509A, 4, "snd_Wood"},
        {8, "Pot_Green", px(8), 32768, 0x8000, 0x31DE6C, 7, "snd_Ball_Hit_Edge_Of_Pot"},
        {9, "Pot_Purple", px(8), 32768, 0x8000, 0x31DE6C, 7, "snd_Ball_Hit_Edge_Of_Pot"},
        {12, "(none)", px(8), 16384, FIXED_ONE, px(8), 0, "snd_BallsBounce"},
    };
    for (const Case& c : cases) {
        const RigKind& k = rig_kinds[c.kind];
        EXPECT_EQ(name_of(k.parts[0].image), c.picture) << c.kind;
        EXPECT_EQ(k.parts[1].image, nullptr) << c.kind;
        EXPECT_EQ(k.mass, c.mass) << c.kind;
        EXPECT_EQ(k.inertia, c.inertia) << c.kind;
        EXPECT_EQ(k.bounce, c.bounce) << c.kind;
        EXPECT_EQ(k.reach, c.reach) << c.kind;
        EXPECT_EQ(k.segment_count, c.segments) << c.kind;
        EXPECT_EQ(name_of(k.segments[0].hit_sound), c.hit) << c.kind;
    }
    // Indexed by rig kind. Each pot kind carries a single colour bit on segment 3 and nothing on
    // its other six segments; for example kind 8 gives 0x08 on segment 3 and 0 elsewhere.
    const int colours[10] = {0x01, 0x04, 0x02, 0, 0, 0, 0, 0, 0x08, 0x10};
    for (int kind : {0, 1, 2, 8, 9}) {
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ(rig_kinds[kind].segments[s].pot_colours, s == 3 ? colours[kind] : 0) << kind << "/" << s;
        // Every pot kind shares the same segment 3 endpoints and picture corner, checked here for
        // each of them.
        EXPECT_EQ(rig_kinds[kind].segments[3].from.x, -px(23));
        EXPECT_EQ(rig_kinds[kind].segments[3].to.y, px(24));
        EXPECT_EQ(rig_kinds[kind].parts[0].corners[2].x, px(32));
    }
    // Sling pictures use one half of their texture each; the short sling is 48 px wide.
    EXPECT_EQ(rig_kinds[4].parts[0].corners[1].x, px(16));
    EXPECT_EQ(rig_kinds[4].parts[0].uv[2].y, 0x8000);
    EXPECT_EQ(rig_kinds[5].parts[0].uv[0].y, 0x8000);
    EXPECT_EQ(rig_kinds[5].parts[0].uv[3].y, FIXED_ONE);
    EXPECT_EQ(rig_kinds[6].segments[1].to.y, 0x48000);
    EXPECT_EQ(rig_kinds[5].segments[5].from.x, px(32));
    EXPECT_EQ(rig_kinds[5].segments[5].to.y, px(4));
}

// Platforms have 4 edge segments, and the special platforms get bounce 0xF000 and the springy
// sound. Themed second layers have one segment, plain backgrounds have none with reach px(8), and
// kinds 30 and 63 have no picture.
TEST_F(CatalogueTest, SceneImageKinds) {
    struct Case {
        int kind;
        const char* picture;
        Fixed bounce, reach;
        int segments;
        const char* hit;
    } cases[] = {
        {0, "Platform1", 0x8000, 0x35038E, 4, "snd_BallsBounce"},
        {1, "Platform2", 0x8000, 0x1FF6A8, 4, "snd_BallsBounce"},
        {7, "Platform8", 0x8000, 0x1FF6A8, 4, "snd_BallsBounce"},
        {8, "Platform9", 0x8000, 0x35038E, 4, "snd_Wood"},
        {9, "Platform10", 0x8000, 0x1FF6A8, 4, "snd_Wood"},
        {24, "Platform_Special1", 0xF000, 0x35038E, 4, "snd_Ball_Springy"},
        {25, "Platform_Special2", 0xF000, 0x1FF6A8, 4, "snd_Ball_Springy"},
        {28, "Platform11", 0x8000, 0x35038E, 4, "snd_BallsBounce"},
        {29, "Platform12", 0x8000, 0x1FF6A8, 4, "snd_BallsBounce"},
        {10, "Theme_Space_Background", 0x8000, px(8), 0, "snd_BallsBounce"},
        {11, "Theme_Space_Layer1", 0x8000, px(8), 0, "snd_BallsBounce"},
        {12, "Theme_Space_Layer2", 0x8000, 0x804CF8, 1, "snd_BallsBounce"},
        {14, "Theme_Forest_Layer2", 0x8000, 0x80DF74, 1, "snd_BallsBounce"},
        {16, "Theme_Clouds_Layer2", 0x8000, 0x803BF1, 1, "snd_BallsBounce"},
        {18, "Theme_Dungeon_Layer2", 0x8000, 0x80A637, 1, "snd_BallsBounce"},
        {20, "Theme_Cliff_Layer1", 0x8000, px(8), 0, "snd_BallsBounce"},
        {21, "Theme_Cliff_Layer2", 0x8000, 0x800D10, 1, "snd_BallsBounce"},
        {22, "Theme_Ice_Background", 0x8000, px(8), 0, "snd_BallsBounce"},
        {23, "Theme_Ice_Layer2", 0x8000, 0x803BF1, 1, "snd_BallsBounce"},
        {26, "Theme_Marble_Background", 0x8000, px(8), 0, "snd_BallsBounce"},
        {27, "Theme_Marble_Layer2", 0x8000, 0x80DF74, 1, "snd_BallsBounce"},
        {30, "(none)", 0x8000, px(8), 0, "snd_BallsBounce"},
        {63, "(none)", 0x8000, px(8), 0, "snd_BallsBounce"},
    };
    for (const Case& c : cases) {
        const SceneImageKind& k = image_kinds[c.kind];
        EXPECT_EQ(name_of(k.image), c.picture) << c.kind;
        EXPECT_EQ(k.bounce, c.bounce) << c.kind;
        EXPECT_EQ(k.reach, c.reach) << c.kind;
        EXPECT_EQ(k.segment_count, c.segments) << c.kind;
        EXPECT_EQ(name_of(k.segments[0].hit_sound), c.hit) << c.kind;
    }
    // Wide platform edges, scaled in single precision: (-44, -9.5) to (44, 6.5).
    EXPECT_EQ(image_kinds[0].segments[0].from.x, -px(44));
    EXPECT_EQ(image_kinds[0].segments[0].from.y, -0x98000);
    EXPECT_EQ(image_kinds[0].segments[2].from.y, 0x68000);
    EXPECT_EQ(image_kinds[14].segments[0].from.x, -px(120));
    EXPECT_EQ(image_kinds[14].segments[0].to.y, 0xE8000);
    // The ball-in-pot sound is resolved by the same build as the kinds.
    EXPECT_EQ(name_of(pot_sound), "snd_Ball_In_Pot");
}

// A plain test without the fixture. With packsys null, content_build still fills in the numbers,
// such as the pot reach, but every picture and sound lookup comes back null.
TEST(Catalogue, BuildsWithoutAPack) {
    packsys = nullptr;
    content_build();
    EXPECT_EQ(node_kinds[3].frames[0], nullptr);
    EXPECT_EQ(pot_sound, nullptr);
    EXPECT_EQ(rig_kinds[0].reach, 0x31DE6C);
}
