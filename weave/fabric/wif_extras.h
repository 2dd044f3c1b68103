// What a WIF file carries beyond its interlacing: the warp and weft colours
// thread by thread, the thread spacing as densities, the thread thickness as
// yarn counts and the program's own layout section.
#pragma once

// Reads the current stream from its start into the fabric (which it resets
// first). 1 read; 6 when the file holds only "[wif]" lines; 0 when a colour
// sequence cannot be sized. The stream is rewound at the end.
int readWifExtras();
// The section kind of a lower-cased line (0 none, 2 contents ... 12 layout).
int readWifSectionKind(const char *line);
// 1 for a value beginning "yes", "1", "on" or "true".
int wifTrueValue(const char *text);
// 0 decipoints, 2 centimeters, 1 anything else (inches).
int wifUnitsOf(const char *text);
// Threads per centimetre for a distance between threads in `units`.
double wifThreadsPerCm(int units, double distance);
