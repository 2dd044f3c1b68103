// The job files of the outside printing programs (slots 25-115).
#pragma once

#include "models.h"

#include <string>
#include <sys/types.h>
#include <vector>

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
// The program inherits `heldFds` (the locks of the job's files): they stay
// held until it ends, however it ends.
int startPrintingProgram(const char *program, const char *headerPath, const std::vector<int> &heldFds = {});

// True when `name` is that of a job file in the job folder: "prn<pid>.XXXXXX"
// (header and band data, made by the library's process <pid>) or
// "out<pid>.XXXXXX" (a printer stream being written by the printing program
// <pid>); `maker` gets the pid. The earlier form "prnXXXXXX" names no maker
// (0).
bool isPrintJobFileName(const std::string &name, pid_t *maker);

// Removes the job folder's files of jobs whose printing program has ended:
// those nobody holds (the library holds a job's files while it writes them,
// and its printing program inherits the locks). The number removed.
int sweepPrintJobLeftovers();

}  // namespace qprint
