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

// What the image browser is set up with for loads of kind 3 (textures),
// 4 (projects) or 5 (models): the load type its hook uses, the folder it
// lists, its title message, its icon folder, mode flag, loader filter (39:
// drape projects only) and start folder. False for any other kind.
struct DrapeBrowseSetup {
    int loadType = 0;
    std::string path;
    int titleMessage = 0;
    const char *iconFolder = "";
    int mode = 0;
    int loaderFilter = 0;
    std::string start;
};
bool drapeBrowseSetup(int kind, DrapeBrowseSetup &out);

// The project icon's size for an icon side s and a w x h image: the smaller
// scale of s/w and s/h, the products truncated, each 1..s.
void drapeProjectIconSize(int side, int width, int height, int *iconWidth, int *iconHeight);

// The name an icon record keeps of a path: its base name, at most 255 bytes
// (the record holds its length in a byte), never cut inside a UTF-8 letter.
std::string drapeIconName(const std::string &path);

// The folder of a texture file: from its relative reference (two digits of
// folder levels, then the rest) and the default texture folder, else the
// folder part of the textures folder buffer. Its print alternative is the
// hidden file "<folder>/.<name>.<print base name>".
std::string drapeTextureFolder(const char *relativeRef, const std::string &defaultTextureFolder,
                               const std::string &texturesFolderBuffer);
std::string drapeTextureAlternative(const std::string &folder, const std::string &name, const std::string &printBase);

// The thumbnail of a recent-file entry: the icon enlarged by the whole
// factor f = min(120 / width, 120 / height) (at least 1) into the middle of a
// 120-pixel square on the background colour (0xRRGGBB), then reduced by the
// reduction setting (rounded: (f x side + r / 2) / r, at least 1). The
// picture is centred horizontally (column) when the reduction is 1; reduced,
// it starts at the square's left edge, where the icon is moved before the
// reduction, so a narrow icon is never cut off.
struct DrapeThumbnail {
    int factor = 1, row = 0, column = 0, width = 0, height = 0;
};
DrapeThumbnail drapeRecentThumbnail(int iconWidth, int iconHeight, int reduction);
// Renders the packed icon of an image record (icon, packed length, type,
// size, palette) as above into out (bytesPerPixel 2, 3 or 4; bytesPerLine a
// row). False when the record has no icon or it cannot be drawn.
struct BrowseImageRecord;
bool renderDrapeRecentThumbnail(const BrowseImageRecord &record, const unsigned char *palette, int reduction,
                                unsigned background, unsigned char *out, int bytesPerPixel, int bytesPerLine,
                                DrapeThumbnail *geometry);
