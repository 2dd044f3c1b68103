/*
 * Keeps a folder's file paths in sorted order together with the index of the current one, for
 * callers that list, pick and delete files.
 */
#include "iconlist.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

IconList::IconList(int columns, int cellWidth, int cellHeight)
    : columns_(columns), cellWidth_(cellWidth), cellHeight_(cellHeight)
{
}

void IconList::setCurrentIndex(int i)
{
    if (i >= 0 && i < count()) current_ = i;
}

QString IconList::filePath(int i) const { return i >= 0 && i < count() ? paths_.at(i) : QString(); }

bool IconList::removeIconAndFile(int i)
{
    if (i < 0 || i >= count()) return false;
    // The file goes first: when it cannot be deleted, the entry stays and the list still matches
    // the folder.
    if (!QFile::remove(paths_.at(i))) return false;
    paths_.removeAt(i);
    // Removing the last of three entries while it is current moves current_ from 2 to 1.
    if (current_ >= count()) current_ = std::max(0, count() - 1);
    return true;
}

void IconList::loadDirectory(const QString &directory, int, bool, bool keepCurrent)
{
    const QString keep = keepCurrent ? filePath(currentIndex()) : QString();
    paths_.clear();
    current_ = 0;
    const QDir dir(directory);
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name))
        paths_.append(QDir::toNativeSeparators(fi.absoluteFilePath()));
    sortEntries();
    // Looked up after sorting, which moves entries; a file that is gone gives -1, raised to 0.
    if (!keep.isEmpty()) current_ = std::max(0, int(paths_.indexOf(keep)));
}

void IconList::setSortMode(int mode)
{
    sortMode_ = mode;
    sortEntries();
}

void IconList::sortEntries()
{
    if (sortMode_ != 3) {
        std::stable_sort(paths_.begin(), paths_.end());
        return;
    }
    std::vector<std::pair<qint64, QString>> keyed;
    // Each time is read once, before sorting, so the comparison works on fixed keys. Times 200,
    // 300, 200 for a, b, c give b, a, c.
    for (const QString &p : paths_) keyed.emplace_back(QFileInfo(p).lastModified().toMSecsSinceEpoch(), p);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    paths_.clear();
    for (auto &k : keyed) paths_.append(k.second);
}
