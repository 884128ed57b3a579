// Builds the game pack from assets/ with build/pakbuild into a temporary
// folder once per test program, and opens it with the game's own loaders.
#pragma once

#include <string>
#include <vector>

// Runs a shell command; its exit status, with stdout and stderr in *output.
int run_capture(const std::string& command, std::string* output);

// A fresh temporary folder for this test program, created on first use.
const std::string& test_temp_dir();

// The pakbuild program of this build tree.
std::string pakbuild_program();

// Builds assets/ into path; 0 on success, with the tool's messages in *output.
int build_game_pack(const std::string& path, std::string* output);

// Reads a whole file; empty when it cannot be read.
std::vector<unsigned char> read_all(const std::string& path);

// The game pack under test: the build's tazzle2.pak, or one built once into the temporary
// folder when the build makes none ("" when that build failed).
const std::string& built_pack();
