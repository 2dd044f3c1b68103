// One private temporary directory per process (mode 0700), made on first use
// under the configured base folder and removed with its contents at exit.
#pragma once
#include <string>

namespace qbase {

// Sets the folder under which the private directory is made (default: $TMPDIR
// or /tmp). Has no effect once the directory exists.
void setTempBase(const std::string &base);

// The folder the private directory goes into: the one set above, else
// $TMPDIR or /tmp.
std::string tempBase();

// The private directory, made on first use; empty when it cannot be made.
// Its name, "velmor-<pid>-XXXXXX", names the process that made it, and the
// process keeps it locked while it runs (see qbase/leftovers.h).
const std::string &privateTempDir();

// The private directory when it has been made, else empty (never makes it).
std::string privateTempDirIfMade();

// A fresh file name inside the private directory (the file is created empty,
// mode 0600, so the name cannot be taken by anyone else); empty on failure.
std::string makeTempFile(const std::string &stem, const std::string &suffix = "");

// A fresh file name, as makeTempFile, for a file that is to outlive the
// process (a print file that a print command may read after the program has
// ended): made in the user's own folder "velmor-kept-<uid>" under the base
// folder (mode 0700, owner checked, never through a link), which is neither
// removed at exit nor swept as another process's leftover. Empty on failure.
std::string makeKeptTempFile(const std::string &stem);

// Removes the private directory now (also done at exit by the process that
// made it; forked children never remove it).
void removePrivateTempDir();

// Removes a folder and everything below it, never following symbolic links.
bool removeTree(const std::string &path);

}  // namespace qbase
