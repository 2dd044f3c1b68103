// pictolimg: a command-line driver of the paint program's image kernels, used
// by the tests. One table maps command names to handlers (pictolimg.cpp);
// each command lives in a file of its own and reads its options with the
// helpers below.
#pragma once

#include "pictolimage.h"

#include <string>

class Layer;
class PictolDoc;

namespace pictolimg {

// A handler gets the arguments after the command name; it returns the exit
// status and reports failures on standard error.
using Handler = int (*)(int argc, char **argv);

struct Command {
    const char *name;
    Handler run;
    const char *usage;
};

// Prints "pictolimg: MESSAGE" on standard error and returns 2.
int fail(const std::string &message);

// A whole number (decimal, or hexadecimal after 0x) within [lo, hi].
bool parseNumber(const char *text, long lo, long hi, long *out);

// Reads any file the loader library knows through the image file bridge
// (indexed or 24-bit after the load normalisation). False with a message in
// *error when the file cannot be read.
bool readImage(const std::string &path, PictolImage *image, std::string *error);
// Writes through the image file bridge, the writer chosen by the suffix (PNG
// when there is none); the file is replaced only when the whole image was
// written.
bool writeImage(const std::string &path, const PictolImage &image, std::string *error);

// Mirror flags for the tiles of a repeated layer from "I:x", "I:y" or
// "I:xy", comma-separated; false on a bad list.
bool applyMirrorList(const char *text, Layer &layer);

// "I,J,K": palette indices 0 .. 255 set in a flag table; false with the
// bad item in *bad.
bool parseIndexList(const std::string &list, uint8 flags[256], std::string *bad);

// The main layer laid out in repeat: --repeat NX NY, --shift SX SY and
// --mirror LIST.
struct RepeatOptions {
    long repeat[2] = {0, 0};
    long shift[2] = {0, 0};
    const char *mirror = nullptr;
};
// Takes the option at argv[*i] when it is one of the three (moving *i past
// its values): 1 when taken, 0 when it is another option, -1 with a message
// in *error when its values are wrong.
int takeRepeatOption(int argc, char **argv, int *i, RepeatOptions *o, std::string *error);
// The options' combinations (a mirror list needs a repeat).
bool checkRepeatOptions(const RepeatOptions &o, std::string *error);
// Appends IMAGE to DOC as its main layer, laid out as O asks; null with a
// message in *error.
Layer *addMainLayer(PictolDoc &doc, const PictolImage &image, const RepeatOptions &o, std::string *error);

// Commands.
int runFilter(int argc, char **argv);
int runConvert(int argc, char **argv);
int runTile(int argc, char **argv);
// In the tests' build, with the document library and the undo manager.
int runScript(int argc, char **argv);
int runMerge(int argc, char **argv);
int runRender(int argc, char **argv);

}  // namespace pictolimg
