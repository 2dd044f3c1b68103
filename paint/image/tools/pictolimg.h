// pictolimg: a command-line driver of the paint program's image kernels, used
// by the tests. One table maps command names to handlers (pictolimg.cpp);
// each command lives in a file of its own and reads its options with the
// helpers below.
#pragma once

#include "pictolimage.h"

#include <string>

class Layer;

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

// Commands.
int runFilter(int argc, char **argv);
int runConvert(int argc, char **argv);
int runTile(int argc, char **argv);
// In the tests' build, with the document library and the undo manager.
int runScript(int argc, char **argv);
int runMerge(int argc, char **argv);
int runRender(int argc, char **argv);

}  // namespace pictolimg
