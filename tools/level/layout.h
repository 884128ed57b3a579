// What a player must be able to read from a level's opening picture: every
// object on screen, no rope across another, no ball lying on a rope that is
// not its own, no decoy hanging in a pot's mouth.
#pragma once

#include <string>
#include <vector>

#include "levelsrc/level_format.h"

constexpr double LAYOUT_ENTER_SPEED = 0.25;  // px a step a shelf that slides in from off screen moves at least

// Starts the compiled level and lists every layout fault of its step 0, each in words; empty when it reads well.
std::vector<std::string> level_layout_faults(const Level& level, const std::vector<uint8_t>& bytes);
