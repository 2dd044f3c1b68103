// The weave as a bilevel image (PNG, TIFF, GIF or BMP) through the print
// library's file writers: one pixel per cell, a raised end black, the last
// pick in the top row, as the weave-image loads read it back.
#pragma once

#include <string>

// Weave formats 2 (PNG), 3 (TIFF), 4 (GIF) and 5 (BMP). 1 written, 0 the
// writer failed (the target untouched), -2 not an image format or no weave.
int writeWeaveImage(const std::string &target, int weaveFormat);
