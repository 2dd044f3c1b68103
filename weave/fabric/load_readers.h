// The readers of the load types beyond the fabric itself, one entry per load
// type, for the load dispatcher. Each is called with the current stream open
// on `path` (the dispatcher opens and closes it), shows its own failures and
// returns 1 when the file was loaded, 0 when it was refused.
#pragma once

#include <string>

// Type 2: a palette file into the colour table window: the program's own
// palette format, or by the name's suffix an ".aco" or ".acb" swatch file.
int loadPaletteByType(const char *path);
// Type 6: a colour list (one colour per line) into the colour table window.
int loadColorListByType(const char *path);
// Type 7: the program's own palette file, whose names are kept.
int loadPaletteNamesByType(const char *path);
// Type 20: an image file into the design image (through the image loader).
int loadDesignImageByType(const char *path);
// Type 25: a conversion-settings file.
int loadConversionSettingsByType(const char *path);
// Type 26: a lifting plan: the program's own lifting-plan file, then the
// loom control files of other systems; the bell when all refuse.
int loadLiftingPlanChainByType(const char *path);
// Type 0 for a file that is no fabric: true when its name ends ".wif"
// (any case).
bool isWifFileName(const char *path);
// Tells the user (error dialog and standard output) of the faults of a WIF
// file that was read all the same; nothing for a sound one.
void reportWifFaults(const char *path);
// True when the file open on the current stream is to be read as a WIF by
// load type 0: its name ends ".wif" and it does not begin as a fabric file
// does (a "#" line). The stream is left at its start.
bool readsAsWif(const char *path);
// Type 0, a WIF file: its draft into the weave editor's weave, then its
// colours, spacing and yarns; on success it becomes the fabric's path and the
// main window's title names it. When it is not loaded, `cause` (if given)
// gets why in words.
int loadWifByType(const char *path, std::string *cause = nullptr);

// An image file as a weave into the weave editor's weave (the weave-image
// call-back set). 1 loaded.
int loadWeaveImage(const char *path);
// An indexed image as the effect table and colours of yarn `colour`.
int loadYarnImage(const char *path, int colour);
