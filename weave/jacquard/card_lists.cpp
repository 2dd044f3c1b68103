/*
 * Turns a typed list of card numbers into a freshly allocated array that replaces the caller's.
 * One template does the work for both widths: it collects the parsed entries as ints, spreads them
 * over the requested length, shifting each repeat, and only then frees the old array. The two
 * public overloads pass their arguments straight through. A refused number is reported through an
 * optional callback, and a failed parse hands back the identity in place of the list.
 */
#include "jacquard/card_lists.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "shell/messages.h"

void (*cardListError)(int index, int number) = nullptr;

namespace {
constexpr int kWork = 131066;
constexpr int kMaxNumber = 65533;
}  // namespace

namespace {
template <typename T>
int parseList(const char *text, T **list, int length, int step, int *valueCount, int *entryCount) {
    std::vector<int> work;
    try {
        work.reserve(kWork);
    } catch (const std::bad_alloc &) {
        // No room for the list: told on the terminal; the caller's order goes off with the 0.
        std::printf("%s\n", message(41));
        return 0;
    }
    int values = 0;
    bool failed = false, rangePending = false;
    const char *p = text ? text : "";
    const size_t n = std::strlen(p);
    size_t pos = 0;
    while (pos < n && !failed) {
        int number = 0, used = 0;
        // Text that is no number ends the parsing without an error: "1 2 x" gives the entries 0
        // and 1.
        if (std::sscanf(p + pos, "%6d%n", &number, &used) != 1) break;
        pos += size_t(used);
        if (number == 0) {
            if (int(work.size()) < kWork) work.push_back(-1);
        } else if (number < 0 || number > kMaxNumber) {
            if (cardListError) cardListError(values + 1, number);
            failed = true;
            break;
        } else if (rangePending && !work.empty()) {
            const int v = work.back();
            const int to = number - 1;
            // The first end is already in the list, so only the rest is added: "3-6" holds 2 and
            // adds 3, 4, 5, and "6-3" holds 5 and adds 4, 3, 2. A range too long for kMaxNumber
            // adds nothing more.
            if (std::abs(v - number) + values < kMaxNumber) {
                if (v < to)
                    for (int k = v + 1; k <= to && int(work.size()) < kWork; ++k, ++values) work.push_back(k);
                else
                    for (int k = v - 1; k >= to && int(work.size()) < kWork; --k, ++values) work.push_back(k);
            }
            rangePending = false;
        } else {
            rangePending = false;
            if (int(work.size()) < kWork) {
                work.push_back(number - 1);
                ++values;
            }
        }
        // A number is at most six characters: digits past them are dropped
        // with the blanks, not read as a number of their own.
        while (pos < n && std::isdigit(static_cast<unsigned char>(p[pos]))) ++pos;
        while (pos < n && std::isspace(static_cast<unsigned char>(p[pos]))) ++pos;
        // The hyphen is consumed here, or the next sscanf would read it as a sign and refuse "3-6"
        // for a negative number.
        if (pos < n && p[pos] == '-') {
            if (rangePending) {
                failed = true;
                break;
            }
            rangePending = true;
            ++pos;
        }
    }
    const int parsed = int(work.size());
    const bool ok = !failed && values > 0;
    std::vector<T> out(size_t(length > 0 ? length : 0));
    if (ok) {
        // With step 0, "1 0 2" has two values in three entries, so a length of 6 gives 0, -1, 1,
        // 2, -1, 3.
        const int shift = step ? step : values;
        for (int i = 0; i < length; ++i) {
            if (i < parsed) {
                out[size_t(i)] = work[size_t(i)];
            } else {
                const int e = work[size_t(i % parsed)];
                out[size_t(i)] = e < 0 ? T(-1) : T(int64_t(i / parsed) * shift + e);
            }
        }
    } else {
        for (int i = 0; i < length; ++i) out[size_t(i)] = i;
    }
    // The old array is released with free, so *list must be null or come from malloc, and other
    // pointers to it end here.
    std::free(*list);
    *list = static_cast<T *>(std::malloc(sizeof(T) * size_t(length > 0 ? length : 1)));
    if (*list && length > 0) std::memcpy(*list, out.data(), sizeof(T) * size_t(length));
    if (valueCount) *valueCount = ok ? values : 0;
    if (entryCount) *entryCount = ok ? parsed : 0;
    return ok ? 1 : 0;
}
}  // namespace

int parseCardNumberList(const char *text, int **list, int length, int step, int *valueCount, int *entryCount) {
    return parseList(text, list, length, step, valueCount, entryCount);
}
int parseCardNumberList(const char *text, int64_t **list, int length, int step, int *valueCount, int *entryCount) {
    return parseList(text, list, length, step, valueCount, entryCount);
}
