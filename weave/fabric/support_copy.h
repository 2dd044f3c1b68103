// The copy of the current fabric for support: the fabric as a save would
// write it, compressed onto the user's Desktop; the user's file and the
// fabric's unsaved changes stay as they are.
#pragma once

#include <string>

// Writes `source` compressed (gzip) as `destination` + ".gz", through a
// temporary file beside it; nothing else is created. False when the source
// cannot be read or the target cannot be written (an older file of that
// name stays as it was).
bool writeCompressedCopy(const std::string &source, const std::string &destination);
// The same for a text.
bool writeCompressedText(const std::string &text, const std::string &destination);
// The fabric file of the program's fabric as a save to `path` would write it.
bool fabricFileText(const std::string &path, std::string *text);
// The destination of the support copy: $HOME/Desktop/ and the fabric's file
// name, its extension hidden as the browser hides it.
std::string supportCopyDestination();
// Writes the compressed copy of the fabric (nothing is saved). 1 written;
// 0 failed: the error dialog shows message 143 and the destination.
int copyFabricForSupport();
