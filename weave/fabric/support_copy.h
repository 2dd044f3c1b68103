// The copy of the current fabric for support: saved under its name, then
// compressed onto the user's Desktop.
#pragma once

#include <string>

// Writes `source` compressed (gzip) as `destination` + ".gz", through a
// temporary file beside it; nothing else is created. False when the source
// cannot be read or the target cannot be written (an older file of that
// name stays as it was).
bool writeCompressedCopy(const std::string &source, const std::string &destination);
// The destination of the support copy: $HOME/Desktop/ and the fabric's file
// name, its extension hidden as the browser hides it.
std::string supportCopyDestination();
// Saves the fabric under its name and writes the compressed copy. 1
// written; 0 failed: the error dialog shows message 143 and the destination.
int copyFabricForSupport();
