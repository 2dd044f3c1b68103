// pictol's working directories: a private, uniquely named directory per
// running instance (undo files), and the clean-up at start of the ones that
// earlier runs left behind.
#pragma once

#include <QtCore/QString>

class QDate;

// The temporary folder: $TMPDIR when set, else "/tmp" (no trailing "/").
QString tempFolder();

// Makes base/prefixXXXXXX (mode 0700) and marks it as in use for the life of
// this process; `path` gets the new directory with a trailing "/".
bool createUniqueTempDir(const char *base, const char *prefix, QString &path);
// Removes every file of the directory (hidden ones too), then the directory;
// a subdirectory keeps it in place.
void removeTempDir(const QString &dir);
// Removes the "pictol*" directories of finished runs from the temporary
// folder, printing "<path> deleted..." for each: at once those whose mark
// nobody holds, by their date those without a mark.
void removeStaleTempDirectories();
// True when a directory last changed on `d` counts as stale on `today`.
bool isStaleDate(const QDate &today, const QDate &d);
// Removes the non-hidden files of the directory, then the directory; true
// when the directory itself went.
bool removeDirectoryFiles(const QString &dir);
