// Level codes: a level source in a form that fits a link. The source is
// compressed with raw deflate and written in base64url (no padding) after a
// one-character format version, so a later format can still read old codes.
// A code is outside input: every way it can be wrong gets its own message.
#pragma once

#include <string>

constexpr int LEVEL_CODE_MAX_SOURCE = 16384;  // bytes a decoded source may hold
constexpr char LEVEL_CODE_VERSION = '1';      // the first character of every code of this format
// The longest code accepted: a source of the largest size stored without compression, and its version.
constexpr int LEVEL_CODE_MAX_CHARS = 1 + (LEVEL_CODE_MAX_SOURCE + 64) * 4 / 3 + 4;

// The code of a level source (of at most LEVEL_CODE_MAX_SOURCE bytes); "" when the source is too long.
std::string level_code_encode(const std::string& source);
// The source back from a code; 0, or -1 with *error saying what is wrong with the code.
int level_code_decode(const std::string& code, std::string* source, std::string* error);
// True when text is meant as a code rather than a file name: a digit (a format version) first, no '/', '\\' or '.'.
bool level_code_looks_like(const std::string& text);
