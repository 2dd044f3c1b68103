// File names given on a command line are the user's, relative to the folder
// the program was started in. The programs change to their own folder at
// start-up, so such names are made absolute before that.
#pragma once
#include <string>

namespace qbase {

// The current folder; empty when it cannot be found out.
std::string currentFolder();

// PATH taken relative to FOLDER: an absolute PATH, an empty one or an empty
// FOLDER is returned as it is. The folder part is resolved when it exists
// ("../a.png" becomes "/home/u/a.png"); the last name is kept as given, so a
// file that does not exist yet (an output) or a link keeps its own name.
std::string absoluteFrom(const std::string &folder, const std::string &path);

}  // namespace qbase
