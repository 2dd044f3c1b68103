/*
 * Finds the selected printer's colour profile name and builds a file path from a profile name,
 * looking at the disk but creating nothing.
 */
#include "simulation/print/print_names.h"

#include <unistd.h>

#include "colour/profiles.h"
#include "simulation/print/print_job.h"

const char *printColorProfileName() {
    const char *name = printSettings.printerProfileName;
    return name && *name ? name : nullptr;
}

std::string printOutputFileName(const char *profile, int dpiX1000, int dpiY1000) {
    const std::string name = profile ? profile : "";
    const std::string withResolution = colorProfileDirectory + name + "." + std::to_string(dpiX1000 / 1000) + "." +
                                       std::to_string(dpiY1000 / 1000);
    const std::string plain = colorProfileDirectory + name;
    // Only a readable plain file replaces the longer name; with neither there, the name with
    // resolutions still comes back.
    if (access(withResolution.c_str(), R_OK) != 0 && access(plain.c_str(), R_OK) == 0) return plain;
    return withResolution;
}
