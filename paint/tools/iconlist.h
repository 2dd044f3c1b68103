// The list of picture files of one folder behind an icon grid: the entries
// in their sort order, the current entry and the grid's cell geometry.
//
// This holds what the brush library needs of it (the folder listing, the
// current entry, removal, the newest-first order of the brush list); the
// icons themselves, the filter and the other sort keys come with the image
// browser's icon grid.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class IconList {
public:
    // Grid of `columns` columns (recomputed from the entries by the view)
    // and cells of cellWidth x cellHeight pixels.
    IconList(int columns, int cellWidth, int cellHeight);

    int count() const { return int(paths_.size()); }
    // The current entry; -1 when the list is empty.
    int currentIndex() const { return paths_.isEmpty() ? -1 : current_; }
    void setCurrentIndex(int i);
    // The full path of entry i; empty outside the list.
    QString filePath(int i) const;
    // Removes entry i and deletes its file; false when nothing was removed.
    bool removeIconAndFile(int i);
    // Lists the files of `directory` (names starting with a dot are left
    // out). keepCurrent keeps the current entry's file current when it is
    // still there; otherwise the first entry becomes current.
    void loadDirectory(const QString &directory, int lineHeight, bool includeFolders, bool keepCurrent);
    void setSingleTextLine(bool on) { singleTextLine_ = on; }
    bool singleTextLine() const { return singleTextLine_; }
    // 3: modification time, newest first (then by name); any other key:
    // by name.
    void setSortMode(int mode);
    int sortMode() const { return sortMode_; }
    int columns() const { return columns_; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }

private:
    void sortEntries();

    int columns_;
    int cellWidth_;
    int cellHeight_;
    bool singleTextLine_ = false;
    int sortMode_ = 0;
    int current_ = 0;
    QStringList paths_;
};
