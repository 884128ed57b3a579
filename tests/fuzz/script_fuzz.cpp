// The headless script parser: any text is taken or refused with a message
// naming its line.
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (headless_parse_script(text.c_str(), &error) != 0 && error.compare(0, 5, "line ") != 0) std::abort();
    return 0;
}
