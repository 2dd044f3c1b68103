// The conversion-settings section of a jacquard fabric (also a file of its
// own): the conversion parameters and the colour-to-weave assignment.
#pragma once

#include <cstdio>

// Reads the section from `stream`, whose next line is "#CONVERSION", up to
// and including its "#END", into the conversion settings and the assignment.
// 1 read, 0 failed (also the current stream's status); the values read before
// a failure stay.
int readConversionSettings(FILE *stream);

// Writes the section as the reader takes it back (fabric_writer.cpp);
// false when a write failed.
bool writeConversionSettings(FILE *out);
