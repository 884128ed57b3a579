// Diagnostics: one printf-style entry point, silent unless TAZZLE_LOG asks for it.
#pragma once

enum { LOG_ERROR = 2, LOG_WARNING = 8, LOG_PROGRESS = 16 };

// Writes a message to stderr when its level is at most the TAZZLE_LOG level; otherwise discards it.
void ko_log(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
