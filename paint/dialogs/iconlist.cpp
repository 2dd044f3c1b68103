/*
 * Reads a folder through the browse library and turns its pictures and subfolders into a grid of
 * cells that can be sorted, filtered, hit-tested, renamed and deleted. setDirectory fills records_
 * and folders_, rebuildOrder sorts pointers to the records into order_, the filter sets the
 * visible flag of each record, and layoutGrid joins these into entries_, folders first. The
 * entries borrow their record and folder pointers from the list and reach back through owner for
 * the folder path and for page pictures. Any change of order, visibility or cell size therefore
 * has to end in a new layout, and the records must outlive the entries.
 */
#include "iconlist.h"

#include "iconpath.h"
#include "messages.h"
#include "screenbuffer.h"
#include "settings.h"

#include "iconio/qiconio.h"
#include "qload.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

// The format number that stands for vector pictures here: pagePicture stores it in the record, and
// infoText and iconReady test for it.
constexpr int kVector = 59;

// Shared by all lists. While it is null, pagePicture counts each page file it is asked for as
// unreadable and marks the record so, hence it has to be set before the first page icon is wanted.
IconList::PageReader gPageReader = nullptr;

// The icon library is not asked to render page documents through an outside
// converter: while the list reads a folder, the library's vector preview
// command is off, and the list makes those icons itself.
class NoVectorPreviewCommand {
public:
    NoVectorPreviewCommand()
    {
        const char *c = llibGetVectorPreviewCommand();
        // The text is copied before the command is replaced, so the restore does not depend on
        // what the library does with its own buffer. A null command is kept as an empty one.
        saved_ = c ? c : "";
        llibSetVectorPreviewCommand("");
    }
    ~NoVectorPreviewCommand() { llibSetVectorPreviewCommand(saved_.c_str()); }
    // A copy would restore the command a second time, possibly while another guard still needs it
    // off.
    NoVectorPreviewCommand(const NoVectorPreviewCommand &) = delete;
    NoVectorPreviewCommand &operator=(const NoVectorPreviewCommand &) = delete;

private:
    std::string saved_;
};

// A colour byte of 0 sorts after every counted one, whatever the type.
int colourSortValue(const BrowseImageRecord *r) { return r->colours ? r->colours : 300; }

// Negative when a is the larger, so larger values sort first. It compares instead of subtracting,
// because a difference of unsigned values would wrap round.
template <typename T> int descending(T a, T b) { return a > b ? -1 : a < b ? 1 : 0; }

// Record names are 8-bit strings in the local encoding. A null name becomes an empty string.
QString localName(const char *s) { return QString::fromLocal8Bit(s ? s : ""); }

}  // namespace

// ---- imageInfo ----

QString imageInfo::name() const
{
    if (kind == Image && record) return localName(record->name);
    if (kind == Folder && folder) return localName(folder->name);
    return QString();
}

QString IconList::groupDigits(long long n)
{
    // Groups of three are split off by division and each later group is padded with zeros: 1234567
    // gives 1, 234 and 567, so "1.234.567", and 1005 gives "1.005". Negative numbers take this
    // first branch and stay ungrouped.
    if (n < 1000) return QString::number(n);
    if (n < 1000000) return QString::asprintf("%lld.%03lld", n / 1000, n % 1000);
    if (n < 1000000000) return QString::asprintf("%lld.%03lld.%03lld", n / 1000000, n / 1000 % 1000, n % 1000);
    return QString::asprintf("%lld.%03lld.%03lld.%03lld", n / 1000000000, n / 1000000 % 1000, n / 1000 % 1000,
                             n % 1000);
}

QString imageInfo::sizeText() const
{
    if (!isImage()) return QString();
    return IconList::groupDigits((long long)record->size) + QLatin1Char(' ') + messageText(840);
}

QString imageInfo::infoText(bool withFormat) const
{
    if (!isImage()) return QString();
    // A file that failed to load has no usable size or colours, so the message replaces the whole
    // line.
    if (unreadable()) return messageText(868);
    QString colours;
    switch (record->colourType) {
    // Only indexed pictures (colour type 1) show a number. It comes from colorCount, so a stored 0
    // reads as 256.
    case 1: colours = QString("%1 %2").arg(colorCount()).arg(messageText(610)); break;
    case 0: colours = messageText(139); break;
    case 7: colours = messageText(636); break;
    default: break;
    }
    if (withFormat) {
        // Vector pictures show their format name alone, without a pixel size.
        if (record->format == kVector) return QString("%1").arg(QString::fromUtf8(returnLoaderString(kVector)));
        // The last arg call takes both strings at once, so a percent sign in the format name
        // cannot be mistaken for the place of the colours.
        return QString("%1x%2 %3 %4")
            .arg(record->width)
            .arg(record->height)
            .arg(QString::fromUtf8(returnLoaderString(record->format)), colours);
    }
    return QString("%1x%2 %3").arg(record->width).arg(record->height).arg(colours);
}

QString imageInfo::dateText() const
{
    if (!isImage()) return QString();
    char buffer[40];
    const time_t t = record->time;
    struct tm parts;
    // Both calls can fail, localtime_r on a time it cannot represent and strftime on a buffer that
    // is too small; the text is then empty instead of built from unset data.
    if (!localtime_r(&t, &parts) || !strftime(buffer, sizeof buffer, "%d.%b.%Y %H:%M", &parts)) return QString();
    return QString::fromLocal8Bit(buffer);
}

int imageInfo::colorCount() const
{
    if (!isImage()) return 0;
    // A full palette of 256 does not fit in the colour byte and is stored as 0. For the other
    // colour types 0 is returned as it stands.
    if (record->colourType == 1 && record->colours == 0) return 256;
    return record->colours;
}

bool imageInfo::iconReady() const
{
    if (!isImage() || !record->icon) return false;
    // While display bit 0x200 (the vector preview) is on, a vector record with an icon but neither
    // preview is not ready, so loadIcon has the library make it again.
    return record->format != kVector || record->previewA || record->previewB ||
           !(getBrowseImageDisplay() & 0x200);
}

// Icon type 6 marks a file that could not be loaded. pagePicture sets it for page files, and the
// icon-making code skips records that carry it.
bool imageInfo::unreadable() const { return isImage() && record->iconType == 6; }

bool imageInfo::isPageFile() const
{
    if (!isImage()) return false;
    const QString suffix = name().section(QLatin1Char('.'), -1).toLower();
    // The test for a dot is needed because section returns the whole name when there is none: a
    // file called just "pdf" would otherwise count as a page document.
    return name().contains(QLatin1Char('.')) && (suffix == QLatin1String("svg") || suffix == QLatin1String("svgz") ||
                                                 suffix == QLatin1String("pdf") || suffix == QLatin1String("ps") ||
                                                 suffix == QLatin1String("eps"));
}

void imageInfo::loadIcon()
{
    if (!isImage()) return;
    // a file that did not load is not tried again on every repaint
    if (record->iconType == 6) return;
    if (isPageFile()) {
        // A page document is drawn through the page reader only with the
        // vector preview on; without it its cell shows the "vector" picture.
        if (owner && (getBrowseImageDisplay() & 0x200)) owner->pagePicture(this);
        // Page files leave here in either case and never reach the icon library's loader below.
        return;
    }
    if (iconReady()) return;
    // The icon library reads the file in its browse folder, which the other
    // icon grid of the program may have moved: this list's folder is set
    // again first.
    if (owner) {
        QString dir = owner->directory();
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
        setBrowsePath(QFile::encodeName(dir).constData());
    }
    void *scratch = nullptr;
    // Lives until the function returns, so the command is off during the load and restored
    // afterwards.
    NoVectorPreviewCommand noConverter;
    loadImageMakeIcon(record, nullptr, &scratch, 1);
}

void imageInfo::renderIcon(unsigned char *bits, int bytesPerPixel, int bytesPerLine, bool single)
{
    loadIcon();
    // Tested after loadIcon because the load may have failed. The caller's pixels then stay as
    // they were, and page files also end here if they have no record icon.
    if (!isImage() || !record->icon) return;
    renderBrowseIconImage(record, cellWidth - 2, 1, cellWidth, single ? 1 : 0, bytesPerPixel, bits, bytesPerLine);
}

void imageInfo::countFolder()
{
    if (!isFolder()) return;
    // With display bit 0x100 the folder record already carries both counts. Otherwise the
    // directory is read from disk, which costs time for each folder.
    if (getBrowseImageDisplay() & 0x100) {
        count1 = folder->files;
        count2 = folder->images;
        return;
    }
    const QString path = (owner ? owner->directory() : QString()) + localName(folder->name);
    // The path is joined without a separator because setDirectory keeps directory_ ending in a
    // slash.
    countDirFiles(QFile::encodeName(path).constData(), &count1, &count2);
}

// ---- IconList ----

IconList::IconList(int columns, int cellWidth, int cellHeight)
    : columns_(columns), cellWidth_(cellWidth), cellHeight_(cellHeight), wantedColumns_(std::max(1, columns))
{
    sortKey_ = getBrowseImageSort();
    // The getter returns a pointer to the library's own setting, so the assignment changes the
    // library's value; a null pointer is skipped.
    if (int *days = getIconCacheDays()) *days = getClearIconCacheDays();
    initBrowseIO();
    setImageBrowseIncludeSubDir(0);
}

IconList::~IconList()
{
    // The records and folders belong to the list. entries_ and order_ only point into them and
    // free nothing.
    freeImageIcons(records_, iconCount_);
    freeBrowseFolderList(folders_);
}

void IconList::setPageReader(PageReader reader) { gPageReader = reader; }

// Returns the cached picture of a page file, reading it on first use, or null if there is none.
// The pointer leads into pages_, so it must not be kept across setDirectory, which clears that
// cache.
const QImage *IconList::pagePicture(imageInfo *e)
{
    if (!e || !e->isPageFile()) return nullptr;
    BrowseImageRecord *r = e->record;
    if (const auto it = pages_.find(r); it != pages_.end()) return &it->second;
    if (r->iconType == 6) return nullptr;
    QSize page;
    QString path = directory_;
    // A subFolder of 0 means the file lies directly in the listed folder; other values are looked
    // up as a subfolder name.
    if (r->subFolder) path += QString::fromLocal8Bit(getImageSubDir(r->subFolder)) + QLatin1Char('/');
    path += localName(r->name);
    const QImage picture =
        gPageReader ? gPageReader(path, std::max(1, std::max(e->cellWidth, e->cellHeight) - 2), &page) : QImage();
    if (picture.isNull()) {
        // The failure is kept in the record, so later repaints return at the test above instead of
        // calling the reader again.
        r->iconType = 6;
        r->width = r->height = 0;
        return nullptr;
    }
    // The record takes the page's own size, not that of the small picture, so the info texts,
    // sorting and size filters work with the real page.
    r->width = uint32_t(std::max(0, page.width()));
    r->height = uint32_t(std::max(0, page.height()));
    r->format = uint8_t(kVector);
    r->colourType = 2;
    return &(pages_[r] = picture);
}

const QImage &IconList::folderPixmap() const
{
    // Loaded from disk on the first call and then shared by all lists.
    static const QImage picture(iconFilePath("folder-32"));
    return picture;
}

const QImage &IconList::vectorPixmap() const
{
    static const QImage picture(iconFilePath("vector"));
    return picture;
}

imageInfo *IconList::entry(int i)
{
    // The test against entries_.size() matters besides entryCount_, because the count and the
    // vector are changed in separate steps.
    return valid_ && i >= 0 && i < entryCount_ && size_t(i) < entries_.size() ? &entries_[size_t(i)] : nullptr;
}

const imageInfo *IconList::entry(int i) const { return const_cast<IconList *>(this)->entry(i); }

void IconList::setCurrentIndex(int i)
{
    // An index out of range is ignored and the current entry stays.
    if (i >= 0 && i < count()) current_ = i;
}

// Replaces all entries with blank ones for entryCount_ cells, so earlier imageInfo pointers become
// invalid and a layout has to follow. If memory runs out the list is left empty and marked
// invalid.
bool IconList::allocateEntries()
{
    entries_.clear();
    try {
        entries_.resize(size_t(std::max(0, entryCount_)));
    } catch (const std::bad_alloc &) {
        entryCount_ = 0;
        valid_ = false;
        return false;
    }
    // Without the owner an entry could neither find its folder nor ask for a page picture.
    for (imageInfo &e : entries_) e.owner = this;
    return true;
}

int IconList::setDirectory(const QString &path, int lineHeight, bool includeFolders, bool keepCurrent)
{
    const int remembered = current_;
    current_ = 0;
    lineHeight_ = lineHeight;
    directory_ = path;
    // directory_ always ends in a slash so that names can be appended directly, while the library
    // gets the path without it. The root "/" is kept whole.
    if (!directory_.endsWith(QLatin1Char('/'))) directory_ += QLatin1Char('/');
    QString bare = directory_;
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/'))) bare.chop(1);
    const QByteArray encoded = QFile::encodeName(bare);
    setBrowsePath(encoded.constData());
    // the brush folder names its PNG files without a suffix
    setImageBrowseUnsuffixedPng(brushMode_ ? 1 : 0);
    // The cache is keyed by record address, and the load below replaces the records, so old
    // pictures could otherwise turn up under new files.
    pages_.clear();
    NoVectorPreviewCommand noConverter;
    const int listed =
        loadImageIcons(encoded.constData(), &records_, &iconCount_, &folders_, palette_, getBrowseImageDisplay());
    // Set back right after the load, since the setting is global to the library and would also
    // affect other folder reads.
    setImageBrowseUnsuffixedPng(0);
    // After a failed read no pictures are listed, but folders may still be shown; the return value
    // of 0 reports the failure.
    if (listed < 0) iconCount_ = 0;
    folderCount_ = includeFolders && folders_ ? folders_->count : 0;
    entryCount_ = folderCount_ + iconCount_;
    order_.clear();
    if (!allocateEntries()) {
        // The sum is worked out again because allocateEntries has already set entryCount_ to 0.
        qDebug("IconList::setDirectory: no memory for %d entries", folderCount_ + iconCount_);
        return 0;
    }
    // Restored before the filter runs, so that applyFilter can pull it back in range: a remembered
    // index of 12 with only 5 entries left becomes 4.
    if (keepCurrent && remembered < entryCount_) current_ = remembered;
    setFilterOn(filterOn_);
    rebuildOrder();
    valid_ = true;
    // The layouts made during the filter step had an empty order_, so only this one, after sorting
    // and with valid_ set, places the pictures.
    relayoutKept();
    return listed < 0 ? 0 : 1;
}

// The colour count of an indexed picture is known once its icon is made:
// the sort by colours and a colours filter row make the missing ones.
void IconList::ensureColours()
{
    if (!records_ || iconCount_ == 0) return;
    QString dir = directory_;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    setBrowsePath(QFile::encodeName(dir).constData());
    NoVectorPreviewCommand noConverter;
    for (int i = 0; i < iconCount_; ++i) {
        BrowseImageRecord &r = records_[i];
        // Only indexed pictures without an icon need work, and failed files are skipped. The first
        // sort by colours in a large folder can therefore be slow, later ones are not.
        if (r.colourType == 1 && !r.icon && r.iconType != 6) {
            void *scratch = nullptr;
            loadImageMakeIcon(&r, nullptr, &scratch, 1);
        }
    }
}

void IconList::rebuildOrder()
{
    // The counts have to be there before the sort, or pictures without an icon yet would compare
    // by a missing value.
    if (sortKey_ == 7) ensureColours();
    order_.clear();
    order_.reserve(size_t(iconCount_));
    // Hidden records are sorted too and layoutGrid skips them, so a change of filter needs a new
    // layout but no new sort.
    for (int i = 0; i < iconCount_; ++i) order_.push_back(&records_[i]);
    const int key = sortKey_;
    // Stable, because the sorts by suffix and by subfolder return 0 for equal keys; such files
    // then keep their order in records_.
    std::stable_sort(order_.begin(), order_.end(), [key](const BrowseImageRecord *a, const BrowseImageRecord *b) {
        return compareRecords(a, b, key) < 0;
    });
}

int IconList::compareRecords(const BrowseImageRecord *a, const BrowseImageRecord *b, int key)
{
    // A byte comparison, so capital letters come before small ones. It also breaks ties for the
    // keys that leave the switch.
    const auto byName = [&] { return std::strcmp(a->name ? a->name : "", b->name ? b->name : ""); };
    int c = 0;
    switch (key) {
    case 0: return byName();
    case 1: {
        const QByteArray sa = lowerSuffix(localName(a->name)).toLocal8Bit();
        const QByteArray sb = lowerSuffix(localName(b->name)).toLocal8Bit();
        return std::strcmp(sa.constData(), sb.constData());
    }
    case 2: c = descending(uint32_t(a->size), uint32_t(b->size)); break;
    case 3: c = descending(a->time, b->time); break;
    case 4: c = descending(a->width, b->width); break;
    case 5: c = descending(a->height, b->height); break;
    case 6:
        // Width decides first and height only between equal widths: 800x600 comes before 640x900.
        c = descending(a->width, b->width);
        if (!c) c = descending(a->height, b->height);
        break;
    // The sign is turned round, so unlike the other number keys this one puts few colours first
    // and uncounted pictures, valued 300, last.
    case 7: c = -descending(colourSortValue(a), colourSortValue(b)); break;
    case 8: c = descending(a->dpiX, b->dpiX); break;
    case 9: c = descending(a->dpiY, b->dpiY); break;
    case 10: c = descending(int(a->stretchX) + a->stretchY, int(b->stretchX) + b->stretchY); break;
    case 11: return std::strcmp(getImageSubDir(a->subFolder), getImageSubDir(b->subFolder));
    default: break;
    }
    return c ? c : byName();
}

void IconList::layoutGrid(int columns, int cellW, int cellH)
{
    // The wanted number is kept apart from columns_, which shrinks to the entry count: with 8
    // wanted and 3 entries there are 3 columns, and 8 again once 20 entries are shown.
    wantedColumns_ = std::max(1, columns);
    cellWidth_ = cellW;
    cellHeight_ = cellH;
    rest_ = QRect();
    if (!valid_ || entryCount_ == 0) {
        columns_ = rows_ = 0;
        return;
    }
    columns_ = std::min(wantedColumns_, entryCount_);
    // Rounds up: 10 entries in 4 columns give 13 / 4 = 3 rows.
    rows_ = (entryCount_ + columns_ - 1) / columns_;
    int lines = 1;
    if (!brushMode_) {
        const int bits = getBrowseImageDisplay();
        // Each of the four display bits adds one line of text under the icon. With none set the
        // text box is still one pixel high.
        lines = !!(bits & 0x80) + !!(bits & 0x20) + !!(bits & 0x40) + !!(bits & 0x10);
    }
    textHeight_ = std::max(1, lines * lineHeight_);
    const int cellTotal = cellH + textHeight_;
    auto place = [&](imageInfo &e, int pos) {
        const int row = pos / columns_, column = pos % columns_;
        e.iconRect = QRect(column * cellW, row * cellTotal, cellW, cellH);
        e.textRect = QRect(column * cellW, cellH + row * cellTotal, cellW, textHeight_);
        e.cellWidth = cellW;
        e.cellHeight = cellH;
    };
    int pos = 0;
    // Folders fill the first folderCount_ places whatever the sort and filter. removeIconAndFile
    // and renameIconAndFile rely on this to refuse folders by index alone.
    for (int j = 0; j < folderCount_ && size_t(pos) < entries_.size(); ++j, ++pos) {
        imageInfo &e = entries_[size_t(pos)];
        e.kind = imageInfo::Folder;
        e.folder = &folders_->folders[j];
        e.record = nullptr;
        place(e, pos);
    }
    for (BrowseImageRecord *r : order_) {
        if (!r->visible) continue;
        if (size_t(pos) >= entries_.size()) break;
        imageInfo &e = entries_[size_t(pos)];
        e.kind = imageInfo::Image;
        e.record = r;
        e.folder = nullptr;
        place(e, pos);
        ++pos;
    }
    const int r = entryCount_ % columns_;
    // The blank end of the last row: 10 entries in 4 columns leave r = 2, so it starts at the
    // third column and is two cells wide. A full last row leaves it empty.
    if (r) rest_ = QRect(r * cellW, cellTotal * (rows_ - 1), (columns_ - r) * cellW, cellTotal);
}

void IconList::relayoutKept() { layoutGrid(wantedColumns_, cellWidth_, cellHeight_); }

bool IconList::isValidCell(int column, int row) const
{
    if (column < 0 || row < 0 || columns_ <= 0) return false;
    // The blank cells after the last entry are refused: with 10 entries in 4 columns, column 2 of
    // row 2 is index 10 and has no entry.
    const int i = column + row * columns_;
    return i >= 0 && i < count();
}

int IconList::hitTest(int x, int y) const
{
    const QPoint p(x, y);
    for (int i = 0; i < count(); ++i)
        if (entries_[size_t(i)].iconRect.contains(p)) return i;
    for (int i = 0; i < count(); ++i)
        if (entries_[size_t(i)].textRect.contains(p)) return i;
    return -1;
}

int IconList::findByFirstChar(char c) const
{
    const int n = count();
    if (n < 2) return 0;
    // The search starts after the current entry and wraps round, so repeated presses step through
    // the matches. With 5 entries and current 3 it tries 4, 0, 1, 2 and finally 3 itself.
    for (int k = 1; k <= n; ++k) {
        const int i = (current_ + k) % n;
        const imageInfo &e = entries_[size_t(i)];
        const char *name = e.kind == imageInfo::Image && e.record     ? e.record->name
                           : e.kind == imageInfo::Folder && e.folder ? e.folder->name
                                                                       : nullptr;
        // Compares one byte, so capital and small letters are different.
        if (name && name[0] == c) return i;
    }
    return -1;
}

QString IconList::filePath(int i) const
{
    const imageInfo *e = entry(i);
    if (!e) return QString();
    if (e->isFolder()) return directory_ + localName(e->folder->name);
    if (!e->isImage()) return QString();
    QString path = directory_;
    if (e->record->subFolder) path += QString::fromLocal8Bit(getImageSubDir(e->record->subFolder)) + QLatin1Char('/');
    return path + localName(e->record->name);
}

void IconList::setSortKey(int key)
{
    sortKey_ = key;
    rebuildOrder();
    relayoutKept();
}

void IconList::setFilterRow(int row, int attribute, int comparison, int value)
{
    // There are four rows, each holding attribute, comparison and value. A row set while the
    // filter is off is stored and takes effect when it is switched on.
    if (row < 0 || row > 3) return;
    filterRows_[row][0] = attribute;
    filterRows_[row][1] = comparison;
    filterRows_[row][2] = value;
    if (filterOn_) applyFilter();
}

void IconList::setFilterText(const QString &text)
{
    filterText_ = text;
    if (filterOn_) applyFilter();
}

void IconList::setFilterDepth(int type)
{
    filterDepth_ = type;
    if (filterOn_) applyFilter();
}

void IconList::setFilterFormat(int format)
{
    filterFormat_ = format;
    if (filterOn_) applyFilter();
}

void IconList::setFilterOn(bool on)
{
    filterOn_ = on;
    if (on)
        applyFilter();
    else
        showAll();
}

void IconList::showAll()
{
    // The flags have to be reset as well as the count, since layoutGrid goes by the flag of each
    // record.
    for (int i = 0; i < iconCount_; ++i) records_[i].visible = 1;
    entryCount_ = iconCount_ + folderCount_;
    relayoutKept();
}

// Sets the visible flag of each picture: all rows in use, the name text, the colour depth and the
// format must pass together. Folders are not filtered.
void IconList::applyFilter()
{
    for (const auto &row : filterRows_)
        if (row[0] == 5) {
            // Done before any record is tested, because a colours row needs counts that exist only
            // once the icons are made.
            ensureColours();
            break;
        }
    const long long now = std::time(nullptr);
    const QString text = filterText_.toLower();
    int shown = 0;
    for (int i = 0; i < iconCount_; ++i) {
        BrowseImageRecord &r = records_[i];
        bool pass = true;
        for (int row = 0; row < 4 && pass; ++row) {
            const int attribute = filterRows_[row][0], comparison = filterRows_[row][1];
            const long long value = filterRows_[row][2];
            // Attribute 0 marks an unused row, which lets everything through.
            if (attribute == 0) continue;
            const auto compare = [&](long long v) {
                switch (comparison) {
                case 0: return v > value;
                case 1: return v < value;
                case 2: return v == value;
                default: return true;
                }
            };
            switch (attribute) {
            case 1: pass = compare(r.width); break;
            case 2: pass = compare(r.height); break;
            // Both sides have to pass: "greater than 700" refuses 800x600 because of its height.
            case 3: pass = compare(r.width) && compare(r.height); break;
            // The age in whole days of 86400 seconds: a file 200000 seconds old counts as 2 days.
            case 4: pass = compare((now - r.time) / 86400); break;
            // A colour byte of 0 counts as 256 here, for true colour pictures too, while the sort
            // uses 300.
            case 5: pass = compare(r.colours ? r.colours : 256); break;
            default: break;
            }
        }
        // The text may stand anywhere in the name, and case is ignored on both sides.
        if (pass && !text.isEmpty()) pass = localName(r.name).toLower().contains(text);
        if (pass) {
            switch (filterDepth_) {
            // The choices 1 to 4 stand for colour types 0, 1, 2 and 7, so the number cannot be
            // compared directly. Other values leave the depth open.
            case 1: pass = r.colourType == 0; break;
            case 2: pass = r.colourType == 1; break;
            case 3: pass = r.colourType == 2; break;
            case 4: pass = r.colourType == 7; break;
            default: break;
            }
        }
        if (pass && filterFormat_ != 0) pass = r.format == filterFormat_;
        r.visible = pass ? 1 : 0;
        shown += pass;
    }
    entryCount_ = folderCount_ + shown;
    // Mend: the current index stays inside the new entry count; left past
    // it, Enter and the keys would act on an entry that is not shown (or
    // not there).
    if (current_ >= entryCount_) current_ = std::max(0, entryCount_ - 1);
    if (size_t(entryCount_) > entries_.size()) entryCount_ = int(entries_.size());
    relayoutKept();
}

void IconList::setBrushMode(bool on)
{
    brushMode_ = on;
    relayoutKept();
}

int IconList::removeIconAndFile(int i)
{
    if (i < folderCount_ || i >= count()) return 0;
    imageInfo *e = entry(i);
    if (!e || !e->isImage()) return 0;
    // The file goes first; if it cannot be deleted the list stays unchanged.
    if (!QFile::remove(filePath(i))) return 0;
    // The entry's own record leaves the array: the last record takes its
    // slot and the last slot is freed.
    BrowseImageRecord *gone = e->record;
    BrowseImageRecord *last = &records_[iconCount_ - 1];
    if (gone != last) swapImageIcon(gone, last);
    freeImageI(last);
    --iconCount_;
    // The full count, not the filtered one, so that the new entries_ has room for all pictures if
    // the filter is switched off later.
    entryCount_ = iconCount_ + folderCount_;
    if (current_ >= entryCount_) current_ = std::max(0, entryCount_ - 1);
    if (!allocateEntries()) {
        qDebug("IconList::removeIconAndFile: ptr NULL!\n");
        // The file is already deleted, so the result is still success although the list is now
        // empty.
        return 1;
    }
    setFilterOn(filterOn_);
    // order_ points to slots of records_, and the swap and the shorter array have changed what
    // those slots hold.
    rebuildOrder();
    valid_ = true;
    relayoutKept();
    if (current_ >= entryCount_) current_ = std::max(0, entryCount_ - 1);
    return 1;
}

int IconList::renameIconAndFile(int i, const QString &newName)
{
    imageInfo *e = entry(i);
    if (i < folderCount_ || !e || !e->isImage() || newName.isEmpty()) return 0;
    // a name, not a path: the file stays in its folder
    if (newName.contains(QLatin1Char('/')) || newName == QLatin1String(".") || newName == QLatin1String(".."))
        return 0;
    QString folder = directory_;
    if (e->record->subFolder)
        folder += QString::fromLocal8Bit(getImageSubDir(e->record->subFolder)) + QLatin1Char('/');
    const QString oldName = localName(e->record->name);
    if (oldName == newName) return 0;
    QDir dir(folder);
    // never over another file
    if (QFileInfo::exists(dir.filePath(newName)) || !dir.rename(oldName, newName)) return 0;
    // Copied with strdup because the record's name is released with free; the two must stay a
    // matching pair.
    char *copy = strdup(QFile::encodeName(newName).constData());
    if (!copy) return 0;
    std::free(e->record->name);
    e->record->name = copy;
    // The length field is one byte, so a longer name is recorded as 255 instead of wrapping round.
    e->record->nameLength = uint8_t(std::min<size_t>(std::strlen(copy), 255));
    return 1;
}

QString IconList::totalSizeText() const
{
    long long sum = 0;
    for (int i = 0; i < iconCount_; ++i)
        if (!filterOn_ || records_[i].visible) sum += (long long)records_[i].size;
    // the thousands keep their trailing blank before the unit's own
    QString digits = groupDigits(sum);
    if (sum >= 1000 && sum < 1000000) digits += QLatin1Char(' ');
    return digits + QLatin1Char(' ') + messageText(840);
}
