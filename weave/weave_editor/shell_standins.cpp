/*
 * Weak definitions of the user mode and the capped repeat multiple: a strong definition elsewhere
 * in the program takes their place at link time.
 */
#include "weave_editor/shell_services.h"

#include <cstdint>
#include <cstdio>

__attribute__((weak)) int userMode = 0;

__attribute__((weak)) int lcmCapped(int a, int b, int limit) {
    if (a <= 0 || b <= 0) return 1;
    if (a >= limit || b >= limit) return limit;
    int64_t x = a, y = b;
    while (y != 0) {
        int64_t t = x % y;
        x = y;
        y = t;
    }
    // Divides by the common divisor first: 6 and 4 give 6 / 2 * 4 = 12.
    int64_t lcm = int64_t(a) / x * b;
    return lcm >= limit ? limit : int(lcm);
}
