// The weave as a WIF file (version 1.1): the draft, the thread colours, the
// thread spacing and thickness, and the layout texts of a multi-layer weave.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The draft a WIF file carries: the shaft of every end (0-based) and the
// shafts lifted on every pick.
struct WifDraft {
    int shafts = 0;
    std::vector<int> threading;              // one shaft per end
    std::vector<std::vector<int>> liftplan;  // shafts lifted per pick, rising
};
// The program's draft when it draws the weave exactly (fewer than 100
// shafts, every end threaded); otherwise the draft derived from the weave:
// each distinct end column its own shaft, in the order of first use.
WifDraft wifDraftOfWeave();
// Why the weave cannot be written as WIF (empty: it can): the WIF loader
// reads 2 to 65520 ends and picks and at most 320 shafts.
std::string wifRefusal();
// The whole file. False when a write failed.
bool writeWifFile(FILE *out);
