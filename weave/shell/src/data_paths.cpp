// The program's folders, apart from the set-up code that fills them, so that
// a module that only reads a folder does not bring the whole set-up (and its
// message table) into a program of its own.
#include "shell/config.h"

#include <string>

std::string commonDir = "../common";
std::string desktopDir, dataRoot, tmpDir = "/tmp", profileDir;
