// The image browser's listing and icon making: see image_browse_io.h.
#include "image_browser/image_browse_io.h"

#include <algorithm>
#include <cstdlib>

#include "image_browser/image_browse.h"

namespace {

std::string joinPath(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

int listImageBrowseFolder(const std::string &folder) {
    ImageBrowseState &b = imageBrowse;
    clearImageBrowseListing();
    b.listedFolder = folder;
    // The icon library lists: records with the icons its cache holds (each
    // record keeps its own icon palette), the folder cells, the sub-folders.
    setImageBrowseIncludeSubDir(b.includeSubFolders);
    // The icon view's pass makes the missing icons and with them the
    // records' sizes; in the list view a record without a cached icon gets
    // them when its row is selected and its icon made.
    setImageBrowseReadInPass(1);
    BrowseImageRecord *records = nullptr;
    BrowseFolderList *folders = nullptr;
    int count = 0;
    const int listed = loadImageIcons(folder.c_str(), &records, &count, &folders, nullptr, b.display);
    setImageBrowseReadInPass(0);
    if (listed < 0) {
        freeImageIcons(records, count);
        freeBrowseFolderList(folders);
        return -1;
    }
    b.records.assign(records, records + count);
    for (BrowseImageRecord &r : b.records) r.visible = 1;
    std::free(records);  // the names and icons now belong to b.records
    if (folders)
        for (int i = 0; i < folders->count; ++i)
            b.folders.push_back({folders->folders[i].name ? folders->folders[i].name : "", folders->folders[i].files,
                                 folders->folders[i].images});
    freeBrowseFolderList(folders);
    b.subFolders.assign(1, std::string());
    for (int i = 1; i < getImageSubDirNum(); ++i) b.subFolders.push_back(getImageSubDir(i));
    sortImagePositionMap();
    return int(b.records.size());
}

int makeImageBrowseIcon(int record, int flag) {
    ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size())) return 0;
    BrowseImageRecord &r = b.records[size_t(record)];
    std::string folder = b.listedFolder;
    if (r.subFolder && r.subFolder < b.subFolders.size()) folder = joinPath(folder, b.subFolders[r.subFolder]);
    setBrowsePath(folder.c_str());
    // The browse path names the record's own folder already.
    const uint16_t sub = r.subFolder;
    r.subFolder = 0;
    const int ok = loadImageMakeIcon(&r, nullptr, nullptr, flag);
    r.subFolder = sub;
    if (ok <= 0) r.iconType = kStatusUnreadable;
    return ok;
}

int reloadImageBrowseIcon(int record) {
    ImageBrowseState &b = imageBrowse;
    if (record < 0 || record >= int(b.records.size())) return 0;
    BrowseImageRecord &r = b.records[size_t(record)];
    return loadImageI(imageRecordPath(record).c_str(), &r, 0);
}

namespace {
void (*gDrawn)(int record) = nullptr;
}

int runImageBrowseIconPass(void (*drawn)(int), IconPassStats *stats) {
    ImageBrowseState &b = imageBrowse;
    if (b.records.empty()) return 0;
    std::string folder = b.listedFolder;
    setBrowsePath(folder.c_str());
    IconPassView view{};
    view.records = b.records.data();
    view.recordCount = int(b.records.size());
    view.order = b.positionMap.data();
    view.visible = b.visibleCount;
    view.folders = int(b.folders.size());
    view.firstRow = b.firstRow;
    view.rows = b.rows;
    view.columns = b.columns;
    view.workers = std::max(1, b.workers);
    view.displayMode = b.display;
    gDrawn = drawn;
    view.drawRecord = [](void *, int record) {
        if (record < 0 || record >= int(imageBrowse.records.size())) return;
        if (gDrawn) gDrawn(record);
    };
    IconPassStats own{};
    const int overflowed = runIconPass(&view, stats ? stats : &own);
    gDrawn = nullptr;
    return overflowed;
}
