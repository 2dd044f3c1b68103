// Profile cubes made with Little CMS: the L*a*b* (D65 white, hundredths) of
// the RGB grid as the sRGB screen shows it, or as a CMYK printer prints it.
#pragma once

#include <string>
#include <vector>

// n x n x n triples, (r x n + g) x n + b; empty when a profile cannot be used.
std::vector<short> buildProfileCube(int n, const std::string &cmykProfile = "");
// The profile file form: "#CPROFILE", n, 16-bit little-endian values.
bool writeProfileFile(const std::string &path, const std::vector<short> &cube, int n);
