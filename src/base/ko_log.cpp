#include "ko_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

int read_threshold() {
    const char* env = std::getenv("TAZZLE_LOG");
    const int level = env ? std::atoi(env) : 0;
    return level < 0 ? 0 : level;
}

// Read once, by whichever thread logs first (the audio thread logs too). With no
// TAZZLE_LOG every message is dropped.
int log_threshold() {
    static const int threshold = read_threshold();
    return threshold;
}

}  // namespace

void ko_log(int level, const char* format, ...) {
    if (level > log_threshold()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    // Most messages carry no newline of their own; keep one message a line.
    size_t n = 0;
    while (format[n]) ++n;
    if (n == 0 || format[n - 1] != '\n') std::fputc('\n', stderr);
}
