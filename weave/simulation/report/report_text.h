// Text helpers the report pages share: printf onto the end of a growable
// text, and a message that is never null.
#pragma once

#include "shell/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace report_text {

__attribute__((format(printf, 2, 3))) inline void appendf(std::string &out, const char *format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (size_t(n) < sizeof line) {
        out.append(line, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(ap, format);
    vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    out.append(big.data(), size_t(n));
}

inline const char *msg(int n) {
    const char *t = message(n);
    return t ? t : "";
}

}  // namespace report_text
