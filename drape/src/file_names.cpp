// The names of mantel's file dialog (see drape/file_names.h).
#include "drape/file_names.h"

#include "drape/configuration.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"
#include "iconio/qiconio.h"
#include "qprint.h"

#include <algorithm>
#include <cstring>
#include <vector>

std::string drapeFolderPart(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string drapeFilePart(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool drapeSaveName(int kind, const std::string &chosen, const std::string &dialogFolder, const std::string &noName,
                   std::string &name)
{
    if (!chosen.empty() && chosen.back() == '/') return false;
    name = chosen.empty() ? (dialogFolder.empty() || dialogFolder.back() == '/' ? dialogFolder : dialogFolder + "/") + noName
                          : chosen;
    if (kind == 4 && name.find(".drape") == std::string::npos) name += ".drape";
    return true;
}

std::string drapeWithSuffix(const std::string &path, int format)
{
    // The print library's suffix rule (an extension of 2 to 4 characters,
    // not all digits, is replaced; any other name keeps its own and gets the
    // suffix after it), on the file part alone. Mend: on the whole path a
    // dot in a folder's name ("/e/a.b/x") would cut the folder away, and a
    // hidden name of a short word (".abcd") would lose the whole name.
    std::string folder = path.find('/') == std::string::npos ? "" : drapeFolderPart(path);
    std::string base = drapeFilePart(path);
    const std::string lead = !base.empty() && base[0] == '.' ? "." : "";
    const char *suffix = imageFormatSuffix(format);
    std::vector<char> name(base.size() + std::strlen(suffix) + 2, '\0');
    std::memcpy(name.data(), base.c_str() + lead.size(), base.size() - lead.size());
    fixFilenameSuffix(name.data(), '.', suffix);
    std::string named = lead + name.data();
    return folder.empty() ? named : folder == "/" ? "/" + named : folder + "/" + named;
}

std::string drapeExportPath(const std::string &exportFolderBuffer, const std::string &project, int format)
{
    std::string base = drapeFilePart(project);
    size_t drape = base.find(".drape");
    if (drape != std::string::npos && drape > 0) base.erase(drape);
    return drapeWithSuffix(drapeFolderPart(exportFolderBuffer) + "/" + base, format);
}

bool drapeBrowseSetup(int kind, DrapeBrowseSetup &out)
{
    const DrapeSettings &s = drapeSettings();
    const DrapeFolderCopies &c = drapeFolderCopies();
    switch (kind) {
    case 4: out = {kLoadProject, s.projectsFolder, 1045, "drape", 0, 39, c.projectBrowseStart}; return true;
    case 5: out = {kLoadModel, s.modelsFolder, 1080, "history", 0, 0, c.models}; return true;
    case 3: out = {kLoadTexture, s.texturesFolder, 1015, "texture", 1, 0, getFileTexturesDefault()}; return true;
    default: return false;
    }
}

void drapeProjectIconSize(int side, int width, int height, int *iconWidth, int *iconHeight)
{
    // In integers: the scale s/w (or s/h) applied exactly, then truncated.
    long long w = std::max(width, 1), h = std::max(height, 1), s = std::max(side, 1);
    long long iw = w >= h ? s : w * s / h;
    long long ih = w >= h ? h * s / w : s;
    *iconWidth = int(std::clamp(iw, 1LL, s));
    *iconHeight = int(std::clamp(ih, 1LL, s));
}

std::string drapeIconName(const std::string &path)
{
    std::string name = drapeFilePart(path);
    if (name.size() <= 255) return name;
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut--;
    return name.substr(0, cut);
}

std::string drapeTextureFolder(const char *relativeRef, const std::string &defaultTextureFolder,
                               const std::string &texturesFolderBuffer)
{
    if (relativeRef && *relativeRef) {
        std::string folder = textureRefFolder(relativeRef, defaultTextureFolder);
        if (!folder.empty()) return folder;
    }
    return drapeFolderPart(texturesFolderBuffer);
}

std::string drapeTextureAlternative(const std::string &folder, const std::string &name, const std::string &printBase)
{
    return folder + "/." + name + "." + printBase;
}

DrapeThumbnail drapeRecentThumbnail(int iconWidth, int iconHeight, int reduction)
{
    constexpr int kEdge = 120;
    DrapeThumbnail t;
    const int r = std::max(1, reduction);
    if (iconWidth > 0 && iconHeight > 0) t.factor = std::max(1, std::min(kEdge / iconWidth, kEdge / iconHeight));
    const int w = std::max(0, t.factor * iconWidth), h = std::max(0, t.factor * iconHeight);
    t.row = std::max(0, (kEdge - h) / 2);
    // centred horizontally when the reduction is 1; reduced, the picture
    // starts at the square's left edge (renderDrapeRecentThumbnail draws it
    // there)
    t.column = r == 1 ? std::max(0, (kEdge - w) / 2) : 0;
    t.width = std::max(1, (w + r / 2) / r);
    t.height = std::max(1, (h + r / 2) / r);
    return t;
}

bool renderDrapeRecentThumbnail(const BrowseImageRecord &record, const unsigned char *palette, int reduction,
                                unsigned background, unsigned char *out, int bytesPerPixel, int bytesPerLine,
                                DrapeThumbnail *geometry)
{
    constexpr int kEdge = 120, kBpl = 3 * kEdge;
    const DrapeThumbnail t = drapeRecentThumbnail(record.iconWidth, record.iconHeight, reduction);
    if (geometry) *geometry = t;
    if (!record.icon || record.iconWidth == 0 || record.iconHeight == 0 || !out) return false;
    std::vector<unsigned char> rgb(size_t(kBpl) * kEdge);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = static_cast<unsigned char>(background >> 16);
        rgb[i + 1] = static_cast<unsigned char>(background >> 8);
        rgb[i + 2] = static_cast<unsigned char>(background);
    }
    if (!renderBrowseIconImage(record.icon, record.packedLength, record.iconType, record.iconWidth,
                               record.iconHeight, palette ? palette : record.iconPalette, kEdge, t.factor, kEdge, 1,
                               3, rgb.data(), kBpl))
        return false;
    // The square holds the icon in its middle; a reduced thumbnail starts at
    // the square's left edge, so the icon is moved there first (taken from
    // the left edge as it was drawn, it would show as background with its
    // left part at most).
    const int drawn = std::max(0, (kEdge - t.factor * record.iconWidth) / 2);
    if (t.column == 0 && drawn > 0)
        for (int y = 0; y < kEdge; ++y) {
            unsigned char *row = rgb.data() + size_t(y) * kBpl;
            std::memmove(row, row + 3 * drawn, size_t(kBpl - 3 * drawn));
        }
    return reduceIconByFactor(rgb.data(), kEdge, kEdge, kBpl, t.row, t.column, t.factor * record.iconWidth,
                              t.factor * record.iconHeight, std::max(1, reduction), background, out, bytesPerPixel,
                              bytesPerLine) != 0;
}
