// The level source compiler: text that parses compiles to a payload which
// decodes, and whose source text, written back, compiles to the same payload.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "level_format.h"

namespace {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "levelsrc: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Level level;
    std::string error;
    if (level_parse(text, "fuzz.txt", &level, &error) != 0) {
        if (error.compare(0, 9, "fuzz.txt:") != 0) fail("an error without its place", error);
        return 0;
    }
    const std::vector<uint8_t> payload = level_compile(level);
    Level decoded;
    if (level_decode(payload.data(), uint32_t(payload.size()), &decoded, &error) != 0)
        fail("a compiled level does not decode", error);
    const std::string source = level_format(decoded);
    Level again;
    if (level_parse(source, "formatted.txt", &again, &error) != 0) fail("the written source does not parse", error);
    if (level_compile(again) != payload) fail("the written source compiles to another payload", source);
    return 0;
}
