// The two path helpers of the paint program: the last component of a path
// and the path without it (split at the directory separator, empty parts
// kept).
#pragma once

#include <QtCore/QString>

// The last component ("" when the path ends in the separator).
QString lastPathComponent(const QString &path);
// The path without its last component.
QString parentPath(const QString &path);
