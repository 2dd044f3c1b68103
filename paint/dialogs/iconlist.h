// The model behind the paint program's icon grids (the image browser and the
// brush library): the entries of one folder (its sub-folders first, then its
// image files in sort order, filtered), the icon library's record of every
// image, the cell geometry of the grid and the current entry. It knows no
// widget; IconListView draws and operates it.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <map>

#include <vector>

struct BrowseImageRecord;
struct BrowseFolderRecord;
struct BrowseFolderList;
class IconList;

// One cell of the grid.
class imageInfo {
public:
    enum Kind { None = 0, Image = 1, Folder = 2 };

    int kind = None;
    QRect iconRect;  // the icon area
    QRect textRect;  // the text band under it
    BrowseImageRecord *record = nullptr;   // kind Image
    BrowseFolderRecord *folder = nullptr;  // kind Folder
    int cellWidth = 0, cellHeight = 0;     // the icon area's size
    int count1 = 0, count2 = 0;            // a folder's entries and images (countFolder)
    IconList *owner = nullptr;

    bool isImage() const { return kind == Image && record; }
    bool isFolder() const { return kind == Folder && folder; }
    // The file or folder name (empty for kind None).
    QString name() const;
    // "1.234.567 bytes"; empty for non-images.
    QString sizeText() const;
    // "W x H format colours" (withFormat) or "W x H colours".
    QString infoText(bool withFormat) const;
    // "%d.%b.%Y %H:%M" of the local modification time.
    QString dateText() const;
    // Colours of an indexed picture (0 read as 256); the byte for others; 0
    // for folders.
    int colorCount() const;
    // The icon can be drawn as it is.
    bool iconReady() const;
    // Makes the icon through the icon library when it is not ready; a page
    // document's through the list's page reader.
    void loadIcon();
    // A drawing or page document (SVG, compressed SVG, PDF, PostScript,
    // EPS): its icon is the picture of its first page.
    bool isPageFile() const;
    // The file could not be read (no icon, no size).
    bool unreadable() const;
    // Draws the icon (once or tiled) into a pixel buffer whose top left is
    // the icon area's (bytesPerPixel 2, 3 or 4).
    void renderIcon(unsigned char *bits, int bytesPerPixel, int bytesPerLine, bool single);
    // Counts a folder's content into count1 and count2 (unless the listing
    // counted it already).
    void countFolder();
};

class IconList {
public:
    IconList(int columns, int cellWidth, int cellHeight);
    ~IconList();
    IconList(const IconList &) = delete;
    IconList &operator=(const IconList &) = delete;

    // Lists a folder; 1 when listed, 0 when the folder could not be read or
    // memory ran out (the list is then empty).
    int setDirectory(const QString &path, int lineHeight, bool includeFolders, bool keepCurrent);
    // Lays the entries out on a grid of at most `columns` columns.
    void layoutGrid(int columns, int cellWidth, int cellHeight);

    imageInfo *entry(int i);
    const imageInfo *entry(int i) const;
    int count() const { return valid_ ? entryCount_ : 0; }
    int currentIndex() const { return current_; }
    void setCurrentIndex(int i);
    int iconCount() const { return iconCount_; }
    int visibleIconCount() const { return entryCount_ - folderCount_; }
    int folderCount() const { return folderCount_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    int textHeight() const { return textHeight_; }
    int lineHeight() const { return lineHeight_; }
    int contentsWidth() const { return columns_ * cellWidth_; }
    int contentsHeight() const { return rows_ * (cellHeight_ + textHeight_); }
    QRect restRect() const { return rest_; }
    // The picture of a page document's first page, at most maxSide pixels
    // on a side, and the page's size at 72 dots per inch; a null picture
    // when the file cannot be read.
    using PageReader = QImage (*)(const QString &path, int maxSide, QSize *pageSize);
    static void setPageReader(PageReader reader);
    // Makes the first page's picture of entry e (once); null when it has none.
    const QImage *pagePicture(imageInfo *e);
    const QImage &folderPixmap() const;
    const QImage &vectorPixmap() const;
    bool isValid() const { return valid_; }
    // The listed folder, ending with the separator.
    const QString &directory() const { return directory_; }

    bool isValidCell(int column, int row) const;
    // The entry whose icon (else text) rectangle holds the contents point; -1.
    int hitTest(int x, int y) const;
    // Type-ahead: the next entry after the current one (wrapping) whose name
    // starts with c; -1 when none; 0 with fewer than two entries.
    int findByFirstChar(char c) const;
    QString filePath(int i) const;

    void setSortKey(int key);
    int sortKey() const { return sortKey_; }
    void setFilterRow(int row, int attribute, int comparison, int value);
    void setFilterText(const QString &text);
    void setFilterDepth(int type);
    void setFilterFormat(int format);
    void setFilterOn(bool on);
    bool filterOn() const { return filterOn_; }
    void showAll();
    void setBrushMode(bool on);
    bool brushMode() const { return brushMode_; }
    void setIncludeSubDirs(bool on) { includeSubDirs_ = on; }
    bool includeSubDirs() const { return includeSubDirs_; }

    // Deletes the file of image entry i; 1 when done.
    int removeIconAndFile(int i);
    // Renames the file of image entry i within its folder; 1 when done.
    int renameIconAndFile(int i, const QString &newName);
    // The sizes of the shown images added up, grouped as sizeText.
    QString totalSizeText() const;

    // The sort comparison of two records (< 0: a first); equal stays equal.
    static int compareRecords(const BrowseImageRecord *a, const BrowseImageRecord *b, int key);
    // Digits grouped by dots, "1.234.567".
    static QString groupDigits(long long n);

private:
    bool allocateEntries();
    void applyFilter();
    void rebuildOrder();
    void ensureColours();
    void relayoutKept();

    std::vector<imageInfo> entries_;
    std::map<const BrowseImageRecord *, QImage> pages_;  // the page documents' pictures made so far
    BrowseImageRecord *records_ = nullptr;
    BrowseFolderList *folders_ = nullptr;
    std::vector<BrowseImageRecord *> order_;
    int columns_ = 0, rows_ = 0, cellWidth_ = 0, cellHeight_ = 0, textHeight_ = 1;
    int wantedColumns_ = 1;
    int entryCount_ = 0, iconCount_ = 0, folderCount_ = 0;
    bool valid_ = false;
    // the icon library's palette buffer: 256 entries of R, G, B
    unsigned char palette_[256 * 3] = {};
    bool brushMode_ = false;
    int lineHeight_ = 0;
    QRect rest_;
    int current_ = 0;
    int sortKey_ = 0;
    int filterRows_[4][3] = {};
    int filterDepth_ = 0, filterFormat_ = 0;
    QString filterText_;
    bool filterOn_ = false;
    QString directory_;
    bool includeSubDirs_ = false;
};
