// The names mantel's file dialog works with, without X: the name a save
// takes, the export name with its format's suffix, folder and file parts.
#pragma once

#include <string>

// The folder part of a path ("." without "/", "/" for a root entry) and the
// file part.
std::string drapeFolderPart(const std::string &path);
std::string drapeFilePart(const std::string &path);

// The name a save of the given kind takes from the dialog's choice: empty
// gives the dialog's folder with the no-name text; a project (kind 4) gets
// ".drape" unless the name holds it. False (error message 147) for a name
// ending in "/".
bool drapeSaveName(int kind, const std::string &chosen, const std::string &dialogFolder, const std::string &noName,
                   std::string &name);

// The export path: the folder part of the export folder buffer and the
// project's base name (without ".drape" and its own suffix) with the format's
// suffix ("jpg", "png", "tif").
std::string drapeExportPath(const std::string &exportFolderBuffer, const std::string &project, int format);

// A name given the format's suffix in place of its own.
std::string drapeWithSuffix(const std::string &path, int format);
