// The job files of the outside printing programs (slots 25-115).
#pragma once

#include "models.h"

#include <string>

namespace qprint {

// Bytes of a band record before its rows.
constexpr int kBandRecordHeader = 788;

// The header values that follow from the family, group, horizontal dpi,
// driver and bidirectional flag.
struct OutsideSettings {
    double a = 1.0, d = 1.0, g = 1.0;
    const char *media = "";
    const char *resolution = "";
};
OutsideSettings outsideSettings(OutsideFamily family, int group, int dpi, const char *driverId, int bidirectional);

// The per-user job folder under $TMPDIR (or /tmp), mode 0700, made on first
// use; empty when it cannot be made or is not a folder of this user.
std::string outsideJobFolder();

// Starts `program` on the header path detached (own session, not waited
// for). 0 when it runs, 3 when it cannot be executed, 4 when fork fails.
int startPrintingProgram(const char *program, const char *headerPath);

}  // namespace qprint
