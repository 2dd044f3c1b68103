// What a WIF file carries beyond its interlacing: the warp and weft colours
// thread by thread, the thread spacing as densities, the thread thickness as
// yarn counts and the program's own layout section.
#pragma once

// Reads the current stream from its start into the fabric (which it resets
// first). 1 read; 6 when the file holds only "[wif]" lines; 0 when a colour
// sequence cannot be sized. The stream is rewound at the end.
int readWifExtras();
// The sides (bit 0 warp, bit 1 weft) whose density the last readWifExtras
// set to the default because the file's spacing, or the fabric's density
// before it, gave none in range.
extern int wifReplacedDensities;
// The message that says so (with the sides and the file).
constexpr int kMessageDensityReplaced = 1288;
// The dobby draft of the file after its weave is in the editor: the
// threading as the file gives it (ends it leaves out unthreaded), the shafts
// and the lifting plan from the lift plan or the tie-up and treadling. 1 when
// the file gives a threading of fewer than 100 shafts; else the draft is left
// as it was. The stream is rewound at the end.
int readWifDraft();
// The section kind of a lower-cased line (0 none, 2 contents ... 12 layout).
int readWifSectionKind(const char *line);
// 1 for a value beginning "yes", "1", "on" or "true".
int wifTrueValue(const char *text);
// 0 decipoints, 2 centimeters, 1 anything else (inches).
int wifUnitsOf(const char *text);
// Threads per centimetre for a distance between threads in `units`.
double wifThreadsPerCm(int units, double distance);
