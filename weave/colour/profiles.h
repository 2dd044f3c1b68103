// Colour profile files: a cube of n x n x n L*a*b* colours over the RGB grid
// of an output device ("#CPROFILE", the size n = 3..29, then 6 x n³ bytes of
// little-endian signed 16-bit L*, a*, b* hundredths; the last entry is paper
// white).
#pragma once

#include <string>

// The folder of the profile files, with a trailing '/'.
extern std::string colorProfileDirectory;
// The path of the current print profile (empty: none selected).
extern std::string currentPrintProfilePath;

// Frees *cube, reads the file into a new cube; 0 when read, 1 otherwise
// (with "Failed loading profile %s\n" unless the file does not open).
int loadColorProfile(const char *path, short **cube, int *size);
// Makes the profile "name.dpiX.dpiY" (else "name") of the profile folder the
// print cube when it differs from the current one; dpi values x 1000.
const char *selectColorProfile(const char *name, int dpiX1000, int dpiY1000);
// Sets the screen cube's black and moves the colours near paper white towards
// neutral by the paper-white correction settings.
void shiftProfileWhite(short *cube, int n);
