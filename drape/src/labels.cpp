// The label overlay's placeholders and font size rule.
#include "drape/labels.h"


#include <cstdint>
#include <vector>

namespace {

// The name of the folder `levels` steps above a path's file ("/a/b/c.drape":
// 1 gives b, 2 gives a, 3 gives "": nothing above the root has a name).
std::string folderAbove(const std::string &path, int levels)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts.size() > size_t(levels) ? parts[parts.size() - 1 - levels] : std::string();
}

bool replaceFirst(std::string &text, const std::string &placeholder, const std::string &by)
{
    size_t at = text.find(placeholder);
    if (at == std::string::npos) return false;
    text.replace(at, placeholder.size(), by);
    return true;
}

}  // namespace

std::string labelProjectName(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 7 && name[name.size() - 6] == '.') name.erase(name.size() - 6);
    return name;
}

std::string labelTextureName(const std::string &fileName)
{
    std::string name = fileName;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.size() - dot >= 2 && name.size() - dot <= 6) name.erase(dot);
    size_t underscore = name.find('_');
    if (underscore != std::string::npos) name.erase(underscore);
    return name;
}

std::string expandLabelPlaceholders(const std::string &text, const LabelContext &c)
{
    std::string out = text;
    const bool project = !c.projectFile.empty();
    // $D is the name of the folder that holds the file, $E the one above it.
    replaceFirst(out, "$F", project ? labelProjectName(c.projectFile) : "");
    replaceFirst(out, "$D", project ? folderAbove(c.projectFile, 1) : "");
    replaceFirst(out, "$E", project ? folderAbove(c.projectFile, 2) : "");
    replaceFirst(out, "$X", std::to_string(c.width));
    replaceFirst(out, "$Y", std::to_string(c.height));
    replaceFirst(out, "$N", "\n");
    for (int i = 0; i < 6; i++)
        if (!c.textureFiles[i].empty())
            replaceFirst(out, "$T" + std::to_string(i + 1), labelTextureName(c.textureFiles[i]));
    return out;
}

int labelScaleSteps(int fontHeight, int x, int imageWidth, const std::function<int(int pixelSize)> &widthAt)
{
    int steps = 20;
    while (steps > 4 && int64_t(x) + widthAt(labelPixelSize(fontHeight, steps)) > imageWidth) steps--;
    return steps;
}
