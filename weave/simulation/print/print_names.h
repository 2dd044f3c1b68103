// The names the print path gives its output for a colour profile.
#pragma once

#include <string>

// The colour profile chosen for the selected printer (null or empty: none).
const char *printColorProfileName();
// The output file name for `profile` and the resolutions (dpi x 1000):
// "%s%s.%d.%d" with the profile folder, the profile name and the two
// resolutions in dpi; the folder and name alone when that file is missing
// and the plain profile is there.
std::string printOutputFileName(const char *profile, int dpiX1000, int dpiY1000);
