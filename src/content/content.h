// The content catalogue: what every kind number of a level means. Fills the
// world's four kind tables and the delivery sound once at start-up.
#pragma once

#include "world/world.h"

// Fills node_kinds, rope_kinds, rig_kinds, image_kinds and pot_sound from the open pack.
void content_build();

// Node kinds.
enum {
    BALL_ANCHOR = 0,  // static anchor, "Ball_4_Blue"
    BALL_BLUE = 1,    // colour bit 0x02
    BALL_GOLD = 2,    // colour bit 0x04
    BALL_RED = 3,     // colour bit 0x01
    BALL_STEEL = 4,   // neutral
    BALL_HEAVY = 5,   // neutral, mass 16
    BALL_GREEN = 6,   // colour bit 0x08, mass 2, radius 11
    BALL_PURPLE = 7,  // colour bit 0x10, mass 2, radius 11
};

// Rope kinds.
enum { ROPE_HEMP = 0, ROPE_CHAIN = 1, ROPE_POLE = 2, ROPE_STRONG = 3 };

// Rig kinds.
enum {
    RIG_POT_RED = 0,
    RIG_POT_GOLD = 1,
    RIG_POT_BLUE = 2,
    RIG_BLOCK = 3,          // hemp block with one top edge
    RIG_SLING1_SHORT = 4,
    RIG_SLING1_LONG = 5,
    RIG_SLING2_FIRST = 6,
    RIG_SLING2_SECOND = 7,
    RIG_POT_GREEN = 8,
    RIG_POT_PURPLE = 9,
};

// Scene image kinds: platforms 0..9, 24, 25, 28, 29 (even wide, odd narrow); themes 10..23, 26, 27.
enum {
    IMAGE_PLATFORM1 = 0,
    IMAGE_PLATFORM2 = 1,
    IMAGE_SPACE_BACKGROUND = 10,
    IMAGE_SPACE_LAYER1 = 11,
    IMAGE_SPACE_LAYER2 = 12,
    IMAGE_FOREST_BACKGROUND = 13,
    IMAGE_FOREST_LAYER2 = 14,
    IMAGE_CLOUDS_BACKGROUND = 15,
    IMAGE_CLOUDS_LAYER2 = 16,
    IMAGE_DUNGEON_BACKGROUND = 17,
    IMAGE_DUNGEON_LAYER2 = 18,
    IMAGE_CLIFF_BACKGROUND = 19,
    IMAGE_CLIFF_LAYER1 = 20,
    IMAGE_CLIFF_LAYER2 = 21,
    IMAGE_ICE_BACKGROUND = 22,
    IMAGE_ICE_LAYER2 = 23,
    IMAGE_PLATFORM_SPECIAL1 = 24,
    IMAGE_PLATFORM_SPECIAL2 = 25,
    IMAGE_MARBLE_BACKGROUND = 26,
    IMAGE_MARBLE_LAYER2 = 27,
    IMAGE_PLATFORM11 = 28,
    IMAGE_PLATFORM12 = 29,
};
