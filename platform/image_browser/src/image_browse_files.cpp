// The image browser's file operations that need no window: the visible list
// as a CSV file and opening an image in the paint program.
#include "image_browser/image_browse.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <sys/stat.h>
#include <utime.h>
#include <cstring>
#include <algorithm>

#include "qbase/process.h"
#include "qbase/safefile.h"
#include "qprint.h"

namespace {

std::string gPaintProgram;

// 1234567 -> "1.234.567", as the size texts group digits: at most four
// groups, the first taking what is above them (10^12 -> "1000.000.000.000").
std::string thousands(uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0 && digits.size() - i <= 9) out += '.';
        out += digits[i];
    }
    return out;
}

// One CSV field: quoted when it holds a comma, a quote or a line break.
// Mend: written plainly, such a file name would split into extra columns or
// rows and every later field of its line would land in the wrong column.
std::string field(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string imageColourText(const BrowseImageRecord &r) {
    switch (r.colourType) {
    case 0: return imageBrowseMessage(823);
    case 2: return imageBrowseMessage(825);
    case 7: return imageBrowseMessage(660);
    default: return std::to_string(r.colours ? r.colours : 256);
    }
}

std::string imageBrowseCsvText() {
    const ImageBrowseState &b = imageBrowse;
    // Sub-folders listed: every line has the column, empty for the listed folder.
    const bool subFolders = b.includeSubFolders != 0;
    std::string out;
    for (int k = 0; k < b.visibleCount && k < int(b.positionMap.size()); ++k) {
        const BrowseImageRecord &r = b.records[size_t(b.positionMap[size_t(k)])];
        out += field(r.name ? r.name : "") + ",";
        if (subFolders) out += field(r.subFolder < b.subFolders.size() ? b.subFolders[r.subFolder] : "") + ",";
        const char *format = imageBrowseTexts.formatName ? imageBrowseTexts.formatName(r.format) : nullptr;
        out += field(imageDateText(r.time)) + "," + field(format ? format : "") + "," + std::to_string(r.width) + "," +
               std::to_string(r.height) + "," + field(imageColourText(r)) + "," + std::to_string(r.dpiX) + "," +
               std::to_string(r.dpiY) + "," + thousands(r.size) + "\n";
    }
    return out;
}

std::string imageBrowseCsvPath() { return "/tmp/velmorBrowseImageList.csv"; }

bool writeImageBrowseCsv(const std::string &path) {
    const std::string text = imageBrowseCsvText();
    // A new file beside the name, renamed over it: a link planted at the
    // name is replaced, never followed; another user's file stays as it is.
    if (qbase::writeFileAtomically(path, text.data(), text.size(), 0600, qbase::ModeRule::Exact)) return true;
    std::printf("%s: %s\n", imageBrowseMessage(143).c_str(), path.c_str());
    std::fflush(stdout);
    return false;
}

void setImageBrowsePaintProgram(const char *path) { gPaintProgram = path ? path : ""; }

std::string paintProgramInFolder(const std::string &folder, int digit) {
    // The version digit chooses the paint program "pictol<digit>" where the
    // run tree has one; a tree with the one program takes "pictol".
    if (digit >= 0 && digit <= 9) {
        const std::string versioned = folder + "/pictol" + char('0' + digit);
        if (access(versioned.c_str(), X_OK) == 0) return versioned;
    }
    return folder + "/pictol";
}

std::string imageBrowsePaintProgram() {
    if (!gPaintProgram.empty()) return gPaintProgram;
    // The paint program beside the running program.
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "pictol";
    std::string folder(self, size_t(n));
    const size_t slash = folder.rfind('/');
    return paintProgramInFolder(slash == std::string::npos ? std::string(".") : folder.substr(0, slash),
                                imageBrowse.paintDigit);
}

int openImageInPaintProgram(const std::string &imagePath) {
    // The path is the program's one argument: no shell sees it.
    const qbase::ProcessResult r = qbase::runProgram({imageBrowsePaintProgram(), imagePath});
    if (!r.started) {
        std::fprintf(stderr, "%s: cannot start the paint program\n", imageBrowsePaintProgram().c_str());
        return -1;
    }
    if (r.signaled) return 0;
    return r.exitCode == 0 ? 1 : 0;
}

// ---- delete and new folder ----

void dropImageRecord(int record) {
    ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size())) return;
    const int folders = int(b.folders.size());
    const int old = b.cursor;
    const int last = int(b.records.size()) - 1;
    // The last record takes the place of the removed one.
    if (record != last) swapImageIcon(&b.records[size_t(record)], &b.records[size_t(last)]);
    freeImageI(&b.records[size_t(last)]);
    b.records.pop_back();
    sortImagePositionMap();
    const int k = std::max(0, std::min(old - folders, int(b.records.size()) - 1));
    b.cursor = b.records.empty() ? std::min(old, std::max(0, folders - 1)) : folders + k;
    if (b.records.empty() && folders == 0) b.cursor = 0;
    b.current = k < int(b.positionMap.size()) && !b.positionMap.empty() ? b.positionMap[size_t(k)] : 0;
}

int deleteImageBrowseFile(int record) {
    const std::string path = imageRecordPath(record);
    if (path.empty()) return -1;
    if (std::remove(path.c_str()) != 0) return 419;
    dropImageRecord(record);
    return 0;
}

int moveImageToFolder(int record, int folderPosition, std::string *path) {
    ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size()) || folderPosition < 0 ||
        folderPosition >= int(b.folders.size()))
        return -1;
    const std::string source = imageRecordPath(record);
    const std::string folder = (b.listedFolder == "/" ? std::string() : b.listedFolder) + "/" +
                               b.folders[size_t(folderPosition)].name;
    const std::string target = folder + "/" + (b.records[size_t(record)].name ? b.records[size_t(record)].name : "");
    if (access(folder.c_str(), W_OK) != 0) {
        if (path) *path = folder;
        return 157;
    }
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        if (path) *path = target;
        return 722;
    }
    // Moved: the file keeps its own bits.
    if (copyMoveFile(source.c_str(), target.c_str(), 1, 0) != 1) {
        if (path) *path = target;
        return 143;
    }
    dropImageRecord(record);
    return 0;
}

int deleteImageBrowseFolder(const std::string &name) {
    const ImageBrowseState &b = imageBrowse;
    const std::string path = (b.listedFolder == "/" ? std::string() : b.listedFolder) + "/" + name;
    if (name.empty() || access(path.c_str(), W_OK) != 0) return 157;
    int files = 0, images = 0;
    countDirFiles(path.c_str(), &files, &images);
    // A folder with anything in it is never removed.
    if (files > 0) return 719;
    return rmdir(path.c_str()) == 0 ? 0 : 157;
}

int makeImageBrowseFolder(const std::string &name) {
    const ImageBrowseState &b = imageBrowse;
    if (name.empty()) return -1;
    const std::string path = (b.listedFolder == "/" ? std::string() : b.listedFolder) + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return 722;
    if (mkdir(path.c_str(), 0777) != 0) {
        std::perror(path.c_str());
        return 9;  // "Cannot create the folder" (137 is the loader's "being loaded, or damaged")
    }
    // Shared folders: open to every user whatever the umask.
    if (b.sharedFolders) chmod(path.c_str(), 0777);
    return 0;
}

// ---- rename ----

int renameImageBrowseEntry(int position, const std::string &text, bool confirmed, std::string *path) {
    ImageBrowseState &b = imageBrowse;
    const int folders = int(b.folders.size());
    const std::string listed = b.listedFolder == "/" ? std::string() : b.listedFolder;
    std::string from, to;
    int record = -1;
    if (position >= 0 && position < folders) {
        from = listed + "/" + b.folders[size_t(position)].name;
        to = listed + "/" + text;
    } else {
        record = imageRecordAtPosition(position);
        if (record < 0) return -1;
        from = imageRecordPath(record);
        to = from.substr(0, from.rfind('/') + 1) + text;
    }
    // A new name holding "/" is refused with the bell: mended, since the
    // rename would move the file into another folder (outside text used as a
    // path).
    if (text.empty() || text.find('/') != std::string::npos) return -1;
    if (from == to) return 2;
    struct stat st;
    const bool exists = lstat(to.c_str(), &st) == 0;
    if (!confirmed) {
        if (access(from.c_str(), W_OK) != 0) {
            if (path) *path = from;
            return 157;
        }
        if (exists && access(to.c_str(), W_OK) != 0) {
            if (path) *path = to;
            return 157;
        }
        if (exists) {
            if (path) *path = to;
            return record < 0 ? 722 : 158;
        }
    }
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        if (path) *path = to;
        return 157;
    }
    utime(to.c_str(), nullptr);
    if (record < 0 || confirmed) return 1;
    // In place: the record's new name, sorted again, and current.
    BrowseImageRecord &r = b.records[size_t(record)];
    std::free(r.name);
    r.name = strdup(text.c_str());
    r.nameLength = uint8_t(std::min<size_t>(text.size(), 255));
    sortImagePositionMap();
    for (int k = 0; k < int(b.positionMap.size()); ++k)
        if (b.positionMap[size_t(k)] == record) {
            b.current = record;
            if (k < b.visibleCount) b.cursor = folders + k;
        }
    return 0;
}
