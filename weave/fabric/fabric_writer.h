// The writers of the keyword files: each writes what its reader reads.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

namespace qbase {
class AtomicFile;
}

struct WeaveEntry;
struct YarnRecord;
struct ColorEntry;

// The weave section ("#BINDING" ... "#END") of the weave being edited. A
// draft that draws the weave (fewer than 100 shafts, every end threaded) is
// written with its threading and lifting plan; any other weave as its bits,
// from which the reader derives the draft again. `trailer` adds the
// selvedge values and the three selvedge weaves. False when a write failed.
bool writeWeaveSection(FILE *out, bool trailer);
// One weave block of a loom weave slot (the selvedge weaves).
bool writeWeaveEntry(FILE *out, const WeaveEntry &entry, int slot);
// A yarn definition ("Y_DEF=" letters ... "Y_END") of `yarn`, its step
// colours from `colours` (step x 250 + slot; null: none).
std::string yarnDefinitionText(const YarnRecord &yarn, const std::string &letters, const ColorEntry *colours,
                               int slot);
// The shortest text (fixed notation, a point for the decimals) that reads
// back as the same float.
std::string floatText(float v);
// The densities line of a fabric file (the weft density of a fabric of 100
// and 100 nudged outside the TECH variant, as the reader takes those for
// unset densities).
std::string densitiesText(float warp, float weft, bool tech);
// A colour line as the colour tables hold it, with its line end.
std::string colourLineText(const ColorEntry &colour);
// The whole fabric file of the program's fabric state.
bool writeFabricFile(FILE *out);
// How many whole fabric files were written since the start (a save, a
// print's job file): a step that only asks whether there is unsaved work
// writes none.
extern unsigned fabricFilesWritten;
// `tech`: the TECH variant (save type 28): line 2 "TECH" and, after the
// densities, the line of the nine technical numbers.
bool writeFabricFile(FILE *out, bool tech);

// The whole fabric file written to `target` (mode 0600) as if it lay at
// `asIfAt`: the files it names are stored relative to that folder, so that
// it reads back as the fabric at `asIfAt`. False when a write failed.
bool writeFabricCopy(const std::string &target, const std::string &asIfAt);

// The LOOM_LAYOUT section (a loom layout file, or the end of a fabric file).
bool writeLoomLayoutSection(FILE *out);
// A stored warp (0) or weft (1) pattern file: "WW_CRC=" and "WW_PATTERN=".
bool writeStoredPattern(FILE *out, int side);
// The threading file of the draft ("HARNENDS=" and the shaft of every end);
// empty when an end has no shaft.
std::string threadingFileText();
// A yarn file: the yarn definition of thread colour `colour` (0..49).
bool writeYarnFile(FILE *out, int colour);
// The thread colour whose yarn save type 12 writes (-1: none).
extern int currentSaveColour;

// Writes `target` through a temporary file beside it with the writer of
// save type `type` (0 fabric, 28 TECH fabric, 1 and 5 weave in the chosen weave format,
// 27 the threading, 2 colour
// file in the chosen colour format, 12 yarn, 17 yarn effect image, 20 design
// image, 29 texture (those three through the print library's writers, their
// messages given there; 0 when refused or failed),
// 23 loom layout, 40 and 41 stored warp and weft patterns, 4 the fabric as
// XML, 15 the fabric page, 48, 49, 50 and 58 the customer code lists).
// Nothing replaces the target unless
// every write, the flush, fsync and the close succeeded. 1 written, 0 a
// write failed (message 146), -1 the temporary file could not be made (143),
// -2 no writer for the type or the format refused what it holds.
int writeFileByType(const std::string &target, int type);
// Whether writeFileByType has a file format for the save type.
bool hasFileWriter(int type);
// Opens `file` for `target` with the bits design output gets: those of a new
// file (0666 less the umask; a replaced file keeps its own), or 0666 for
// everybody with "FIX_WRITE_PERMISSIONS=".
FILE *openDesignOutput(qbase::AtomicFile &file, const std::string &target);
