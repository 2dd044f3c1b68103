// Title templates of the weft blanket.
#include "colour/colourways.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fabric/fabric_paths.h"
#include "motifc/textutil.h"
#include "shell/setupkeys.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void expandNumberCode(char *text, const char *code, int value) {
    char *at = std::strstr(text, code);
    if (!at) return;
    std::memmove(at, at + 2, std::strlen(at + 2) + 1);
    if (*at == ' ' || *at == '\0') return;
    int w = 0;
    while (isDigit(at[w])) ++w;
    if (w < 1 || w > 99) return;
    // The sum is formed exactly whatever the width: up to 18 digits in 64-bit
    // arithmetic, wider fields digit by digit.
    std::string number;
    if (w <= 18) {
        const long long start = std::atoll(std::string(at, size_t(w)).c_str());
        char format[16], text[64];
        std::snprintf(format, sizeof format, "%%0%dlld", w);
        std::snprintf(text, sizeof text, format, start + value);
        number = text;
    } else if (value >= 0) {
        number.assign(at, size_t(w));
        long long carry = value;
        for (int i = w - 1; i >= 0 && carry; --i) {
            const long long d = (number[size_t(i)] - '0') + carry;
            number[size_t(i)] = char('0' + d % 10);
            carry = d / 10;
        }
        if (carry) number.insert(0, std::to_string(carry));
    } else {
        return;
    }
    std::memcpy(at, number.data(), size_t(w));
}

// Replaces the first `code` of `text` by `by` when the two together stay
// below the buffer; false when the length rule refused it.
bool replaceOnce(std::string &text, const char *code, const std::string &by) {
    if (text.size() + by.size() >= size_t(kTitleBufferSize)) return false;
    const size_t at = text.find(code);
    if (at != std::string::npos) text.replace(at, 2, by);
    return true;
}

}  // namespace

void expandNumberTemplate(char *text, int n, int m) {
    if (!text || !*text) return;
    expandNumberCode(text, "$N", n);
    expandNumberCode(text, "$M", m);
}

std::string titleFabricFileName() {
    const char *path = setupPath(SK_PATH_FABRIC);
    return hideFileExtension(fileNameOfPath(path ? path : ""), hideExtensions);
}

void expandTitleCodes(char *text, const char *f, const char *y) {
    if (!text) return;
    std::string t(text, strnlen(text, kTitleBufferSize - 1));
    replaceOnce(t, "$F", f ? f : "");
    if (replaceOnce(t, "$G", titleFabricFileName()) && y) {
        const size_t at = t.find("$Y");
        if (at != std::string::npos) t.replace(at, 2, y);
    }
    if (t.size() > size_t(kTitleBufferSize - 1)) t.resize(kTitleBufferSize - 1);
    std::memcpy(text, t.c_str(), t.size() + 1);
}
