// The colour table window's colours as colour files: the program's own
// palette (".col"), swatch files (".aco") and colour books (".acb").
#pragma once

#include <cstdio>
#include <string>

// Why the colours cannot be written in colour format `format` (0 own
// palette, 1 swatch file, 2 colour book); empty: they can.
std::string colourFileRefusal(int format);
// The files; false when a write failed or the colours are refused.
bool writePaletteFile(FILE *out);
bool writeAcoFile(FILE *out);
bool writeAcbFile(FILE *out);
// UTF-8 text as big-endian UTF-16 units; characters beyond the basic plane
// become "?".
std::string utf16BigEndian(const std::string &text);
