// The resolution that the Motif programs give their text ("*Xft.dpi") from
// the two screen resolution settings of the setup file, held as dots per
// inch times 1000 (1000 in a key: the screen is measured).
#pragma once

namespace qbase {

// The whole dots per inch of the resource, or 0 when the text keeps the
// screen's own resolution: a key at 1000 (measured), or a mean below 1 dpi
// (keys written as plain dots per inch, "96"), which would give every font
// a size of 0 and every text widget pixmaps of none.
inline int textDpiResource(int xDpi, int yDpi) {
    if (xDpi == 1000 || yDpi == 1000) return 0;
    const long long mean = (static_cast<long long>(xDpi) + yDpi) / 2000;
    return mean >= 1 ? static_cast<int>(mean) : 0;
}

}  // namespace qbase
