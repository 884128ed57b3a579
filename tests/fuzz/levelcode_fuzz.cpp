// Level codes: any text either decodes to a source within the cap that codes
// back to itself, or is refused with a reason and no source. The same bytes
// taken as a source go through a code and come back unchanged.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "levelcode/levelcode.h"

namespace {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "levelcode: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string source, error;
    if (level_code_decode(text, &source, &error) == 0) {
        if (source.size() > size_t(LEVEL_CODE_MAX_SOURCE)) fail("a source past the cap", std::to_string(source.size()));
        std::string again;
        if (level_code_decode(level_code_encode(source), &again, &error) != 0 || again != source)
            fail("a decoded source does not code back to itself", error);
    } else if (!source.empty() || error.empty()) {
        fail("a refused code leaves a source or no reason", error);
    }
    const std::string code = level_code_encode(text);
    if (size > size_t(LEVEL_CODE_MAX_SOURCE)) {
        if (!code.empty()) fail("a source past the cap was coded", std::to_string(size));
        return 0;
    }
    if (code.size() > size_t(LEVEL_CODE_MAX_CHARS)) fail("a code past the length cap", std::to_string(code.size()));
    if (!level_code_looks_like(code)) fail("a code does not look like one", code);
    const bool has_nul = text.find('\0') != std::string::npos;
    if (level_code_decode(code, &source, &error) != 0) {
        if (!has_nul) fail("a code of a text source is refused", error);
    } else if (has_nul || source != text) {
        fail("a source does not come back unchanged", code);
    }
    return 0;
}
