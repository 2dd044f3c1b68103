// What a WIF file leaves out or gets wrong although its reader takes it: a
// section its contents announce but that is not there, the sections that
// define the interlacing without a lift plan, shaft, treadle and colour
// numbers past what the file declares. The reader passes over these as the
// format allows; the user is told of them.
#pragma once

#include <string>
#include <vector>

struct WifFault {
    enum Kind { MissingSection, OutOfRange } kind;
    std::string where;  // "[TIEUP]", or the section and the line: "[TREADLING] 1=1,6,7"
};

// Whether the file at `path` reads as a WIF: a "[WIF]" or "[CONTENTS]"
// section heading on a line of its own within its first 64 KB (a file that
// leaves out the first still announces its sections in the second).
bool looksLikeWif(const std::string &path);

// The faults of the WIF file at `path` (none when it cannot be opened),
// in file order, missing sections last.
std::vector<WifFault> findWifFaults(const std::string &path);

// The text that tells the user: message 1290, then one line per fault
// (messages 1291 and 1292 with the place), at most `most` of them and "..."
// after them. Empty for no faults.
std::string wifFaultText(const std::vector<WifFault> &faults, size_t most = 8);
