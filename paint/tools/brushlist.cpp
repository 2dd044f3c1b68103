/*
 * Keeps the user's brushes as picture and mask pairs in a per-user folder and serves the current
 * one from a small cache. The constructor decides once whether the folder may be used, and
 * directoryOk_ then gates the work that reads or writes brushes. New and transformed files go
 * through a temporary name and a rename, so a brush file is replaced whole or not at all. For use
 * on an indexed layer the order is checkMergeNeeded, which compares palettes and sets
 * mergePending_, then mergeIntoLayer, which acts only while that flag is set and refills
 * indexMap_.
 */
#include "brushlist.h"

#include "iconlist.h"
#include "layer.h"
#include "pathparts.h"
#include "windowservices.h"
#include "qbase/openfile.h"

#include <qbase/random.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands out the static pointer by reference, so that instance() can fill it and destroyInstance()
// can clear it.
PictolBrushList *&single()
{
    static PictolBrushList *list = nullptr;
    return list;
}

// A new empty file from the template (ending in XXXXXX), mode 0600; its
// name, or empty on failure.
QString makeUniqueFile(const QString &templ)
{
    // mkstemp writes the chosen characters over the X's in this buffer, so the final name is read
    // back from it. The empty file stays on disk after the close and keeps the name reserved.
    QByteArray name = QFile::encodeName(templ);
    const int fd = mkstemp(name.data());
    if (fd < 0) return QString();
    close(fd);
    return QFile::decodeName(name);
}

// True when path is a real folder (not a link) of this user that nobody
// else may read, write or enter.
bool privateFolder(const QByteArray &path)
{
    struct stat st;
    // lstat judges a link itself instead of its target, so a link to a private folder fails the
    // S_ISDIR test below. Mode 0700 passes the mask test (0700 & 077 is 0), while 0750 leaves 050
    // and is refused.
    if (lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

void removeFile(const QString &path)
{
    if (!path.isEmpty()) unlink(QFile::encodeName(path).constData());
}

}  // namespace

PictolBrushList *PictolBrushList::instance()
{
    if (!single()) single() = new PictolBrushList;
    return single();
}

PictolBrushList *PictolBrushList::existingInstance() { return single(); }

void PictolBrushList::destroyInstance()
{
    // Clearing the pointer makes existingInstance() return null afterwards and lets a later
    // instance() build a new list.
    delete single();
    single() = nullptr;
}

PictolBrushList::PictolBrushList() : QObject(nullptr)
{
    const char *user = std::getenv("USER");
    QString dir = QString("%1%2pictolBrushes_%3")
                      .arg(QDir::tempPath(), QString(QDir::separator()), QString::fromLocal8Bit(user ? user : ""));
    const QByteArray encoded = QFile::encodeName(dir);
    // A folder that exists already is no failure here, but it may have been made by someone else
    // or with other rights, so it has to pass privateFolder like a new one.
    if (mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        directoryOk_ = false;
    } else {
        directoryOk_ = privateFolder(encoded);
        if (!directoryOk_)
            std::printf("Pictolume: brush folder %s refused (not a private folder of this user)\n",
                        encoded.constData());
    }
    directory_ = QDir::toNativeSeparators(dir + QDir::separator());
    iconList_ = std::make_unique<IconList>(1, 100, 100);
    iconList_->setBrushMode(true);
    iconList_->setSortKey(3);
    // Starts as the identity, so that checkMergeNeeded compares brush colour i with layer colour i
    // until a merge has filled the map.
    for (int i = 0; i < 256; ++i) indexMap_[i] = i;
    // The main window enables its brush actions from this.
    if (auto *window = dynamic_cast<QObject *>(&windowServices()))
        if (window->metaObject()->indexOfSlot("hasBrushes(bool)") >= 0)
            connect(this, SIGNAL(hasBrushes(bool)), window, SLOT(hasBrushes(bool)));
}

// The folder and the brushes in it stay after the program ends; the next
// run reuses them.
PictolBrushList::~PictolBrushList() = default;

QString PictolBrushList::maskPathOf(const QString &brushPath)
{
    // "/" + parent + "/." + name, without doubling the root's separator
    const QString parent = parentPath(brushPath);
    // Both parts go in through one arg call, so a "%2" within the parent path is not taken for a
    // placeholder. A brush /tmp/b/brushAb12Cd gets the mask /tmp/b/.brushAb12Cd.
    return QString("%1/.%2").arg(parent.startsWith('/') ? parent : "/" + parent, lastPathComponent(brushPath));
}

bool PictolBrushList::brushAvailable() const { return directoryOk_ && iconList_->count() > 0; }

void PictolBrushList::loadIcons(int lineHeight, bool includeFolders, bool keepCurrent)
{
    if (directoryOk_) iconList_->setDirectory(directory_, lineHeight, includeFolders, keepCurrent);
}

// Clears the flag as well when the folder is refused or holds no brush, so a stamp left active
// earlier does not survive the call.
void PictolBrushList::startStamp() { stampActive_ = directoryOk_ && iconList_->count() > 0; }

bool PictolBrushList::saveImageFile(PictolImage &image, const QString &path)
{
    // The temporary file lies in the brush folder itself, which keeps the rename within one file
    // system, where it replaces the target in one step.
    const QString temp = makeUniqueFile(directory_ + QLatin1String(".newbrushXXXXXX"));
    if (temp.isEmpty()) return false;
    const QString keepName = image.fileName();
    const bool ok = image.save(temp) &&
                    rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) removeFile(temp);
    // The name is set after the save in both cases: the final path on success, the earlier name on
    // failure. currentBrushImage compares this name with the current path, so a temporary name
    // left here would force a reload.
    image.setFileName(ok ? path : keepName);
    return ok;
}

bool PictolBrushList::saveMaskFile(const QImage &mask, const QString &path)
{
    const QString temp = makeUniqueFile(directory_ + QLatin1String(".newmaskXXXXXX"));
    if (temp.isEmpty()) return false;
    // The format is given outright because the temporary name has no suffix from which Qt could
    // choose one.
    const bool ok = mask.save(temp, "PNG") &&
                    rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) removeFile(temp);
    return ok;
}

void PictolBrushList::addBrushFromLayer(Layer *layer)
{
    if (!directoryOk_ || !layer) return;
    // This empty file only reserves a free brush name; saveImageFile renames the finished picture
    // over it, and the mask name is derived from it.
    const QString name = makeUniqueFile(directory_ + QLatin1String("brushXXXXXX"));
    if (name.isEmpty()) return;
    const QString maskName = maskPathOf(name);
    const QImage layerMask = layer->mask();
    const PictolImage &src = layer->image();

    PictolImage image;
    image.create(src.width(), src.height(), src.depth());
    src.copyInfoTo(&image);
    // The new picture is filled with a background first, because the copy below leaves out pixels
    // that the layer's mask excludes. An indexed picture with room in its palette gets an extra
    // entry for this, so the background can be told from the layer's own colours.
    if (src.depth() == 8) {
        const int n = src.colorCount();
        if (n < 255) {
            // the colour farthest from every palette colour
            int bestR = 0, bestG = 0, bestB = 0;
            long best = 0;
            // Random search: each trial is scored by its weighted distance to the nearest palette
            // colour, and the highest score wins. With black and white in the palette, grey 128 is
            // 147456 from black and 145161 from white, so it scores 145161; a colour already in
            // the palette scores 0 and cannot win. With an empty palette nearest stays -1 and
            // black is kept.
            for (int trial = 0; trial < 500; ++trial) {
                const int r = int(qbase::qRandom() & 255);
                const int g = int(qbase::qRandom() & 255);
                const int b = int(qbase::qRandom() & 255);
                long nearest = -1;
                for (int i = 0; i < n; ++i) {
                    const QRgb p = src.color(i);
                    const long dr = qRed(p) - r, dg = qGreen(p) - g, db = qBlue(p) - b;
                    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (nearest < 0 || d < nearest) nearest = d;
                }
                if (nearest > best) {
                    best = nearest;
                    bestR = r, bestG = g, bestB = b;
                }
            }
            image.setColorCount(n + 1);
            image.setColor(n, qRgb(bestR, bestG, bestB));
            image.fill(unsigned(n));
        } else {
            image.fill(255);
        }
    } else if (src.depth() == 24) {
        image.fill(qRgb(255, 255, 255));
    }
    copyRect(image, 0, 0, src, 0, 0, src.width(), src.height(), true, layer->hasMask(), &layerMask,
             layer->protectedColors(), layer->transparentColors());

    QImage mask(image.width(), image.height(), QImage::Format_MonoLSB);
    mask.setColorCount(2);
    mask.setColor(0, qRgb(255, 255, 255));
    mask.setColor(1, qRgb(0, 0, 0));
    if (layer->hasMask()) {
        mask.fill(0);
        blitMaskImage(mask, 0, 0, layerMask, 0, 0, image.width(), image.height());
    } else {
        // In a 1-bit image only the lowest bit of the value counts, so 255 sets each pixel to 1
        // and the whole picture belongs to the brush.
        mask.fill(255);
    }
    // Both names are removed if either save fails, so no picture stays behind without its mask.
    // The reserved file exists even when the picture was never written.
    if (!saveImageFile(image, name) || !saveMaskFile(mask, maskName)) {
        removeFile(name);
        removeFile(maskName);
        return;
    }
    emit listIsChanged();
    emit hasBrushes(true);
}

void PictolBrushList::removeCurrentBrush()
{
    if (!directoryOk_ || iconList_->count() == 0) return;
    // Sent while the last brush is still listed, since the count is 0 only after the removal.
    if (iconList_->count() == 1) emit hasBrushes(false);
    const int current = iconList_->currentIndex();
    // Path and mask name are taken before the removal, after which the index may stand for another
    // brush or none. The mask goes only if the icon list really removed the picture.
    const QString path = iconList_->filePath(current);
    const QString mask = maskPathOf(path);
    if (iconList_->removeIconAndFile(current)) QFile::remove(mask);
    if (brushAvailable()) {
        // Called for its side effect: it loads the brush that is current now into brushImage_,
        // from which brushWidth() and brushHeight() read.
        currentBrushImage();
        brushRect_.setSize(QSize(brushWidth(), brushHeight()));
    }
}

QString PictolBrushList::currentBrushPath() const
{
    static QString path;
    path = iconList_->filePath(iconList_->currentIndex());
    return path;
}

PictolImage PictolBrushList::currentBrushImage()
{
    // The cache key is the file name held by the image. It is set after a failed load too, so an
    // unreadable file gives a null image without a new attempt on each call, until another brush
    // becomes current.
    const QString path = iconList_->filePath(iconList_->currentIndex());
    if (path.isEmpty() || iconList_->count() == 0) {
        brushImage_ = PictolImage();
    } else if (brushImage_.fileName() != path) {
        PictolImage fresh;
        if (fresh.load(path))
            brushImage_ = fresh;
        else
            brushImage_ = PictolImage();
        brushImage_.setFileName(path);
    }
    return brushImage_;
}

QImage PictolBrushList::currentBrushQImage()
{
    const QString path = iconList_->filePath(iconList_->currentIndex());
    if (path.isEmpty() || iconList_->count() == 0) return QImage();
    const QString mp = maskPathOf(path);
    // Cached by mask path, also when the mask is missing or unreadable; brushMask_ then stays
    // null. transformBrush relies on maskPath_ being up to date after this call.
    if (mp != maskPath_) {
        maskPath_ = mp;
        brushMask_ = QImage();
        // only a regular file: a FIFO named as the mask would hold the load
        if (qbase::readableRegularFile(QFile::encodeName(mp).toStdString())) brushMask_.load(mp, "PNG");
        // Qt's PNG reader delivers 1-bit pictures with the opposite bit order, so they are brought
        // back to the order in which addBrushFromLayer makes masks.
        if (!brushMask_.isNull() && brushMask_.format() != QImage::Format_MonoLSB)
            brushMask_ = brushMask_.convertToFormat(QImage::Format_MonoLSB);
    }
    return brushMask_.copy();
}

void PictolBrushList::checkMergeNeeded(int count, const QRgb *table)
{
    if (!directoryOk_ || iconList_->count() == 0) return;
    currentBrushImage();
    brushRect_ = QRect(0, 0, brushWidth(), brushHeight());
    mergePending_ = false;
    if (count == 0 || brushImage_.isNull()) return;
    if (brushImage_.depth() == 8) {
        // Colours are compared through indexMap_, so a brush merged before is not merged again: if
        // its colour 5 went to layer entry 40, table[40] is compared with it. One difference is
        // enough to ask for a merge.
        const int n = std::min(count, brushImage_.colorCount());
        for (int i = 0; i < n; ++i)
            if (table[indexMap_[i]] != brushImage_.color(i)) {
                mergePending_ = true;
                return;
            }
        return;
    }
    // a true-colour brush is turned into an indexed one of at most 30
    // colours, to be merged
    brushImage_.convertTo(1, nullptr, 30, 0, false);
    mergePending_ = true;
}

void PictolBrushList::checkLayerColors(int count, const QRgb *table) { checkMergeNeeded(count, table); }

void PictolBrushList::mergeIntoLayer(Layer *layer)
{
    if (!directoryOk_ || !layer || layer->image().depth() != 8 || !mergePending_) return;
    // The map of the previous layer must not leak into this merge. It also has to be the identity
    // for the remap branch, where the brush's pixels themselves take on the layer's indexes.
    for (int i = 0; i < 256; ++i) indexMap_[i] = i;
    currentBrushImage();
    if (brushImage_.isNull()) return;
    PictolImage &target = layer->image();
    // With 30 brush and 200 layer colours the sum is 230, so the layer's palette takes up the
    // brush's colours and indexMap_ tells where they went. With 30 and 240 the sum is 270, so the
    // brush in memory is fitted to the layer's palette instead; its file is not written.
    if (brushImage_.colorCount() + target.colorCount() < 256) {
        target.mergeColorTables(brushImage_, indexMap_);
        target.copyInfoTo(&layer->backup());
    } else {
        brushImage_.remapToPalette(target.colorTable(), target.colorCount());
    }
    mergePending_ = false;
}

void PictolBrushList::transformBrush(Transform t)
{
    if (!brushAvailable()) return;
    const QString path = iconList_->filePath(iconList_->currentIndex());
    PictolImage image = currentBrushImage();
    if (!image.isNull()) {
        bool changed = false;
        switch (t) {
        case Transform::FlipH: changed = image.flipHorizontal(); break;
        case Transform::FlipV: changed = image.flipVertical(); break;
        case Transform::Rotate: changed = image.rotated90(false); break;
        case Transform::Offset: changed = image.offsetHalf(); break;
        }
        // The cached picture changes only once the file has been written, so that memory and disk
        // agree after a failed save.
        if (changed && saveImageFile(image, path)) brushImage_ = image;
        if (t == Transform::Rotate || t == Transform::Offset)
            brushRect_.setSize(QSize(image.width(), image.height()));
    }
    // Loads the mask and also sets maskPath_, the target of the save below. A brush without a
    // readable mask has only its picture changed.
    const QImage mask = currentBrushQImage();
    if (!mask.isNull()) {
        QImage turned;
        // Rotation traced on a mask 3 wide and 2 high: the bottom left pixel (0,1) moves to (1,0)
        // by the diagonal mirror and to (0,0) by the flip across the new width of 2, the top left
        // corner, as a clockwise turn requires.
        switch (t) {
        case Transform::FlipH: turned = mask.mirrored(true, false); break;
        case Transform::FlipV: turned = mask.mirrored(false, true); break;
        // Mend: the mask kernel mirrors on the main diagonal; mirrored left
        // to right after it, the mask turns clockwise as the picture does
        // (as the layer turns its mask); alone it would no longer cover the
        // brush's pixels
        case Transform::Rotate: turned = rotateMaskImage90(mask).mirrored(true, false); break;
        case Transform::Offset: turned = offsetMaskImageHalf(mask); break;
        }
        if (saveMaskFile(turned, maskPath_)) brushMask_ = turned;
    }
    emit listIsChanged();
}

void PictolBrushList::flipBrushHorizontal() { transformBrush(Transform::FlipH); }
void PictolBrushList::flipBrushVertical() { transformBrush(Transform::FlipV); }
void PictolBrushList::rotateBrush90() { transformBrush(Transform::Rotate); }
void PictolBrushList::offsetBrushHalf() { transformBrush(Transform::Offset); }
