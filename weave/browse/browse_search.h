// The wrapping search of the browsers' name fields.
#pragma once

// The first of the positions 0 .. n - 1 after `from` (before it when
// backward) for which hit(position) holds, going round once; -1 when none
// does.
template <class Hit> int findWrapping(int n, int from, bool backward, Hit hit)
{
    if (n <= 0) return -1;
    int start = backward ? from - 1 : from + 1;
    if (start >= n) start = 0;
    if (start < 0) start = n - 1;
    if (!backward) {
        for (int k = start; k < n; ++k)
            if (hit(k)) return k;
        for (int k = 0; k < start; ++k)
            if (hit(k)) return k;
    } else {
        for (int k = start; k >= 0; --k)
            if (hit(k)) return k;
        for (int k = n - 1; k > start; --k)
            if (hit(k)) return k;
    }
    return -1;
}
