// Where the paint program finds its icons: "../common/icons/NAME.png" from
// the program's folder, its working directory.
#pragma once

#include <QtCore/QString>

// The icon's path; prints "missing icon PATH" on standard output when there
// is no such file (the path is still returned); empty for a path longer
// than 4095 characters.
QString iconFilePath(const char *name);
