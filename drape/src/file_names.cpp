// The names of mantel's file dialog (see drape/file_names.h).
#include "drape/file_names.h"

#include "drape_engine/drape_files.h"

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
    std::string folder = path.find('/') == std::string::npos ? "" : drapeFolderPart(path);
    std::string base = drapeFilePart(path);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    std::string named = base + "." + imageFormatSuffix(format);
    return folder.empty() ? named : folder == "/" ? "/" + named : folder + "/" + named;
}

std::string drapeExportPath(const std::string &exportFolderBuffer, const std::string &project, int format)
{
    std::string base = drapeFilePart(project);
    size_t drape = base.find(".drape");
    if (drape != std::string::npos && drape > 0) base.erase(drape);
    return drapeWithSuffix(drapeFolderPart(exportFolderBuffer) + "/" + base, format);
}
