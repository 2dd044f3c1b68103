// Title templates of the weft blanket: numbered fields ("$N", "$M") and name
// fields ("$F", "$G", "$Y"), expanded in place in a caller's title buffer of
// kTitleBufferSize bytes.
#pragma once

#include <string>

constexpr int kTitleBufferSize = 3000;

// Replaces the first "$N" by a number from n, then the first "$M" by one from
// m: the code is removed; digits right after it (w of them, 1..99) give a start
// value s and are overwritten by n + s with leading zeros to w digits (the
// first w characters when it needs more). Nothing for a null or empty text.
void expandNumberTemplate(char *text, int n, int m);
// Replaces the first "$F" by f, the first "$G" by the current fabric's file
// name and the first "$Y" by y (when given), each only while the result stays
// below kTitleBufferSize bytes; "$Y" is cut to fit. Nothing for a null text.
void expandTitleCodes(char *text, const char *f, const char *y);
// The current fabric's file name as titles show it: no directory, no
// extension when the browser hides extensions.
std::string titleFabricFileName();
