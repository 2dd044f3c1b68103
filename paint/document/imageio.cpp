// The image file bridge to the loader and print libraries.
#include "imageio.h"

#include "qload.h"
#include "qprint.h"
#include "settings.h"
#include "windowservices.h"
#include "workprogress.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bound is applied twice on a load: to the size a probe reports, and to the size the loader
// reports again before the pixel store is allocated.
constexpr int kMaxLoadSide = kMaxPictureSide;

// At least 8 bytes, a regular path not ending in the separator.
bool probeable(const char *path)
{
    // The empty path is turned away first because the separator test reads path[n - 1], which
    // needs at least one character.
    if (!path || !*path) return false;
    const size_t n = std::strlen(path);
    if (path[n - 1] == '/') return false;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while a directory, pipe or
    // device does not.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) return false;
    return access(path, R_OK) == 0;
}

}  // namespace

namespace {
constexpr int kPngLevel = 2;
}  // namespace

PictolImageIO &PictolImageIO::instance()
{
    // Never destroyed: the print library may still point into the table.
    static PictolImageIO *io = new PictolImageIO;
    return *io;
}

PictolImageIO::PictolImageIO()
{
    // initPrintLib returns the highest slot number: the table holds one
    // record more, so that the last slot is not lost.
    const int highest = initPrintLib("../common/");
    // A highest slot of 6 gives 7 records, for slots 0 to 6. A negative answer leaves the table
    // empty, and validSlot then refuses every slot.
    if (highest >= 0) {
        try {
            printers_.resize(size_t(highest) + 1);
            printerCount_ = highest + 1;
        } catch (...) {
            // Without memory for the table the object still comes up, with no slots: name lookups
            // fail and the table getters give null or 0.
            printerCount_ = 0;
        }
    }
    for (int i = 0; i < printerCount_; ++i) {
        // getPrinterInfo takes no slot number and answers for the slot set last, so this call has
        // to come first in each round.
        setPrinterFunctions(i);
        PrinterInfo &p = printers_[size_t(i)];
        if (PrinterInfoFunc info = getPrinterInfo()) {
            const char *profile = nullptr;
            info(p.bandTypes, &p.bandTypeCount, reinterpret_cast<PrinterResolution *>(p.xRes),
                 &p.xResCount, reinterpret_cast<PrinterResolution *>(p.yRes), &p.yResCount,
                 &p.marginA, &p.marginB, &p.marginC, &p.fileOutput, &p.name, &profile);
            // Just the presence of a profile is kept, as 1 or 0, not the pointer itself.
            p.extra = profile ? 1 : 0;
        }
    }
    // Asked with index -1 and no path, the loader library gives the count that bounds the search
    // loops in probeFile and openAndLoad.
    loaderCount_ = returnLoaderFunctions(-1, nullptr);
    // Asked for (a 12-megapixel save took 7.5 s; the save time is one of the
    // suite's held speed figures): zlib level 2 for the PNG files pictol
    // writes, not the print library's default: on a 12-megapixel photograph
    // a fifth of the default level's time for a file about an eighth larger
    // (level 1 was no quicker and a sixth larger).
    setPNGcompression(kPngLevel);
}

// The info calls write through casts into arrays of PrinterResolutionEntry. A size that differed
// from the library's struct would put the entries at wrong offsets, so it stops the build here.
static_assert(sizeof(PrinterResolutionEntry) == sizeof(PrinterResolution));

// ---- loading ----

const char *PictolImageIO::probeFile(const char *path, int *width, int *height,
                                     unsigned char *loaderIndex, int *firstPart)
{
    // Failure is reported as an empty text, never as null; loadFile tests the first character. The
    // static storage keeps the returned pointer valid after the call.
    static const char kEmpty[] = "";
    info_[0] = '\0';
    probeError_ = 0;
    if (!probeable(path)) return kEmpty;
    // Index 0 asks the library to detect the format. The answer is narrowed to a byte, so -1 would
    // become 255 and -2 would become 254: 254 ends the probe, 255 means that nothing was detected
    // and the loaders are tried in turn.
    const int detected = returnLoaderFunctions(0, path);
    *loaderIndex = static_cast<unsigned char>(detected);
    if (*loaderIndex == 254) return kEmpty;
    PictolImageData *d = image_.data();
    // Runs the loader that the latest returnLoaderFunctions call selected. The detection call
    // counts as such a call, which is why the detected loader can be probed without selecting it
    // again.
    auto probeWith = [&]() {
        TryLoadFn tryLoad = getTryLoad();
        if (!tryLoad) return -1;
        info_[0] = '\0';
        // The last argument 0 marks a probe, where openAndLoad passes 1. The size goes to the
        // caller's variables, not into the working image.
        const int r = tryLoad(path, &d->type, width, height, &d->dpiX, &d->dpiY, &d->mulX, &d->mulY,
                              &d->palette[0][0], info_, &bottomUp_, firstPart, 0);
        info_[sizeof info_ - 1] = '\0';
        // A loader that accepted the file is ended at once, since a probe reads no pixels.
        if (r == 0)
            if (EndLoadFn end = getEndLoad()) end();
        return r;
    };
    // The detected loader goes first. If it refuses the file without asking to stop, the search
    // still goes on through the others.
    if (*loaderIndex != 255) {
        const int r = probeWith();
        if (r == 0) return info_;
        if (r == LOADER_STOP) return kEmpty;
        if (r != LOADER_NOT_THIS) probeError_ = r;  // the detected format's loader refused it
    }
    // Slot 0 is the detection request, so the real loaders start at 1. The one already tried is
    // skipped, and the first that accepts the file becomes *loaderIndex.
    for (int i = 1; i < loaderCount_; ++i) {
        if (i == *loaderIndex) continue;
        if (returnLoaderFunctions(i, path) < 0) continue;
        const int r = probeWith();
        if (r == 0) {
            *loaderIndex = static_cast<unsigned char>(i);
            return info_;
        }
        if (r == LOADER_STOP) break;
    }
    // Clears what a refusing loader may have written, so that infoText() is empty after a failed
    // probe.
    info_[0] = '\0';
    return kEmpty;
}

bool PictolImageIO::loadFile(const char *path)
{
    // The probe writes type, resolution and palette into the working image, so it starts from a
    // fresh one instead of the previous picture's.
    image_ = PictolImage();
    int width = 0, height = 0, firstPart = 0;
    unsigned char index = 255;
    const char *info = probeFile(path, &width, &height, &index, &firstPart);
    if (!info[0]) return false;
    // A side of 65519 is still accepted, 65520 is refused, before any pixel memory is asked for.
    if (width < 1 || width > kMaxLoadSide || height < 1 || height > kMaxLoadSide) return false;
    return openAndLoad(path, kRgb, &index) == 0;
}

// Tries the loaders from *loaderIndex upwards, or from 1 when it is 255, and does not go back to
// lower ones. On acceptance *loaderIndex names the loader used; the result is 0 or an error code.
int PictolImageIO::openAndLoad(const char *path, int preferredType, unsigned char *loaderIndex)
{
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) return LOADER_STOP;
    loadError_ = 0;
    if (access(path, R_OK) != 0) return loadError_ = 3;
    if (loaderCount_ <= 1) return 0;
    PictolImageData *d = image_.data();
    const int first = *loaderIndex != 255 ? *loaderIndex : 1;
    for (int i = first; i < loaderCount_; ++i) {
        if (returnLoaderFunctions(i, path) < 0) continue;
        TryLoadFn tryLoad = getTryLoad();
        if (!tryLoad) continue;
        // The type is both request and answer: the loader may overwrite it, so the preference is
        // set again for each one tried.
        d->type = preferredType;
        int firstPart = 0;
        info_[0] = '\0';
        // The final 1 opens the file for loading. The loader then stays open until its end
        // function runs, here on failure or in loadBands.
        loadError_ = tryLoad(path, &d->type, &d->width, &d->height, &d->dpiX, &d->dpiY, &d->mulX,
                             &d->mulY, &d->palette[0][0], info_, &bottomUp_, &firstPart, 1);
        info_[sizeof info_ - 1] = '\0';
        if (loadError_ == 0) {
            *loaderIndex = static_cast<unsigned char>(i);
            // The loader's own size is checked again: the pixel store is
            // sized from it.
            if (d->width < 1 || d->width > kMaxLoadSide || d->height < 1 ||
                d->height > kMaxLoadSide)
                loadError_ = LOADER_DAMAGED;
            else
                loadError_ = image_.allocatePixels();
            // loadBands is not reached on this path, so the loader has to be ended here.
            if (loadError_ != 0) {
                if (EndLoadFn end = getEndLoad()) end();
                image_.normalizeLoaded(loadError_, false, false);
            } else {
                loadBands();
            }
            // Once a loader has accepted the file no other is tried, even if the size check, the
            // allocation or the reading failed.
            break;
        }
        if (loadError_ == LOADER_STOP) return LOADER_STOP;
    }
    d = image_.data();  // the normalisation may have made a new store
    if (d->dpiX < 0) d->dpiX = 0;
    if (d->dpiY < 0) d->dpiY = 0;
    // One missing resolution resets both: 300000 by 0 becomes 100000 by 100000, so that a gap in
    // the file does not read as a stretched picture.
    if (loadError_ == 0 && (d->dpiX == 0 || d->dpiY == 0)) d->dpiX = d->dpiY = 100000;
    return loadError_;
}

// Second half of openAndLoad: it needs the accepting loader still selected and the pixel store
// already allocated, and reads all rows in a single call.
void PictolImageIO::loadBands()
{
    PictolImageData *d = image_.data();
    if (loadError_ == 0) {
        LoadBandFn band = getLoadBand();
        // A loader without a band function counts as a damaged file.
        loadError_ = band ? band(image_.bits(), d->height, d->bytesPerLine) : LOADER_DAMAGED;
    }
    // The loader is ended whether or not the reading worked, and before the rows are normalised.
    if (EndLoadFn end = getEndLoad()) end();
    // The error goes in and the final result comes out, so a reading failure is passed through the
    // same step as a success.
    loadError_ = image_.normalizeLoaded(loadError_, bottomUp_ != 0,
                                        windowServices().keepOriginalCmap());
}

// The pixels come from the pixmap; the path is checked for readability but the file is not
// decoded.
bool PictolImageIO::loadPixmap(const QPixmap &pixmap, const char *path)
{
    image_ = PictolImage();
    loadError_ = 0;
    if (!path || access(path, R_OK) != 0) {
        loadError_ = 3;
        return false;
    }
    // RGB888 holds three bytes per pixel, which is what the 24-bit image and the row copy below
    // count on.
    const QImage q = pixmap.toImage().convertToFormat(QImage::Format_RGB888);
    image_.create(q.width(), q.height(), 24);
    bottomUp_ = 0;
    if (image_.isNull()) {
        loadError_ = 2;
        return false;
    }
    // Rows are copied singly because the two images may pad them differently: 5 pixels are 15
    // bytes, but a QImage row then takes 16.
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(image_.scanLine(y), q.constScanLine(y), size_t(q.width()) * 3);
    return true;
}

// ---- saving ----

bool PictolImageIO::driverForFile(const char *path, char *driverName, int *neededType,
                                  int imageType)
{
    if (!path || !*path) return false;
    const QString suffix = fileSuffix(QString::fromLocal8Bit(path));
    // kRgb is translated to the print library's own constant; other types are handed on with the
    // same value, as in printImageBand.
    const int sameType = imageType == kRgb ? PRINT_RGB : imageType;
    // PNG is also the fallback, so a path with an unknown suffix or none is written as PNG.
    const char *name = "PNG";
    // JPEG is written as RGB, so saveFile converts an indexed picture first. GIF goes the other
    // way and needs an indexed one.
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        name = "JPEG";
        outputType_ = PRINT_RGB;
        *neededType = kRgb;
    } else if (suffix == QLatin1String("gif")) {
        name = "GIF";
        outputType_ = PRINT_INDEXED;
        *neededType = kIndexed;
    } else {
        if (suffix == QLatin1String("bmp")) name = "BMP";
        else if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) name = "TIFF";
        outputType_ = sameType;
        *neededType = imageType;
    }
    // The caller's buffer must hold the longest name and its terminator, 5 bytes for "JPEG";
    // saveFile gives 16.
    std::strcpy(driverName, name);
    return true;
}

bool PictolImageIO::saveFile(const char *path, PictolImage &image)
{
    // The init function receives no path, so the file name has to be handed to the library before
    // the job starts.
    setEnqueuePrintFile(path, nullptr, 1);
    image_ = image;
    char driver[16];
    int needed = 0;
    if (!driverForFile(path, driver, &needed, image_.type())) return false;
    if (needed != image_.type()) {
        // The file gets the converted pixels; the caller's image keeps its
        // type (the layer and its undo state still describe it).
        PictolImage working = image.copy();
        if (working.isNull() || !working.convertTo(needed, nullptr, 256)) return false;
        working.syncPaletteFromTable();
        image_ = working;
    }
    // The init and end functions belong to the selected slot, so they are fetched after this call.
    if (!selectPrinterByName(driver)) return false;
    InitPrintFunc init = getInitPrint();
    EndPrintFunc end = getEndPrint();
    // Both are required before starting, since a job that was begun must also be ended.
    if (!init || !end) return false;
    printError_ = init(outputType_, 0, image_.width(), image_.height(), image_.dpiX(), image_.dpiY(),
                       zeroA_, zeroB_);
    if (printError_ == 0) printImageBand();
    // The end function runs even when init or a band failed. It is given that error, and its
    // answer becomes the final result.
    printError_ = end(printError_);
    // Mode 0666 lets owner, group and others read and write. A failed chmod prints a message but
    // the save still counts as done.
    if (printError_ == 0 && getFixWritePermissions() && chmod(path, 0666) != 0)
        std::printf("Pictolume: No write permissions %s\n", path);
    return printError_ == 0;
}

void PictolImageIO::printImageBand()
{
    if (printError_ != 0) {
        // A job that failed to start, or failed before, is ended with its error.
        if (EndPrintFunc end = getEndPrint()) printError_ = end(printError_);
        return;
    }
    PrintBandFunc band = getPrintBand();
    if (!band) {
        printError_ = PRINT_ERR_DATA;
        return;
    }
    const int type = image_.type() == kRgb ? PRINT_RGB : image_.type();
    unsigned char palette[768];
    std::memcpy(palette, image_.palette(), sizeof palette);
    // In bands of 256 rows, not as one band (asked for): the window can show
    // how far a long save is.
    WorkProgress work;
    constexpr int kRows = 256;
    const int height = image_.height();
    // The first error stops the loop. A picture of 600 rows goes out as bands at 0, 256 and 512
    // with 256, 256 and 88 rows.
    for (int y = 0; y < height && printError_ == 0; y += kRows) {
        const int rows = std::min(kRows, height - y);
        // The offset is computed in 64 bits: with 180000 bytes per row, row 12032 starts at byte
        // 2165760000, past the range of int.
        printError_ = band(image_.width(), image_.bits() + std::int64_t(y) * image_.bytesPerLine(),
                           image_.bytesPerLine(), y, rows, type, palette);
        WorkProgress::step(y + rows, height);
    }
}

// Makes the slot current in the library, then asks it for its abilities again, so the table record
// is refreshed on each selection.
void PictolImageIO::selectPrinter(int slot)
{
    setPrinterFunctions(slot);
    if (!validSlot(slot)) return;
    PrinterInfo &p = printers_[size_t(slot)];
    if (PrinterInfoFunc info = getPrinterInfo()) {
        const char *profile = nullptr;
        info(p.bandTypes, &p.bandTypeCount, reinterpret_cast<PrinterResolution *>(p.xRes),
             &p.xResCount, reinterpret_cast<PrinterResolution *>(p.yRes), &p.yResCount, &p.marginA,
             &p.marginB, &p.marginC, &p.fileOutput, &p.name, &profile);
        p.extra = profile ? 1 : 0;
    }
}

// The comparison ignores case, slots without a name are passed over, and the first match is
// selected as a side effect.
bool PictolImageIO::selectPrinterByName(const char *name)
{
    if (!name) return false;
    for (int i = 0; i < printerCount_; ++i) {
        const char *n = printers_[size_t(i)].name;
        if (n && strcasecmp(n, name) == 0) {
            selectPrinter(i);
            return true;
        }
    }
    return false;
}

// ---- the printer table ----

const int *PictolImageIO::bandTypes(int slot, int *count) const
{
    // On a bad slot *count is left unwritten, so callers must test the pointer before using the
    // count. The two resolution getters work the same way.
    if (!validSlot(slot)) return nullptr;
    *count = printers_[size_t(slot)].bandTypeCount;
    return printers_[size_t(slot)].bandTypes;
}

const PrinterResolutionEntry *PictolImageIO::xResolutions(int slot, int *count) const
{
    if (!validSlot(slot)) return nullptr;
    *count = printers_[size_t(slot)].xResCount;
    return printers_[size_t(slot)].xRes;
}

const PrinterResolutionEntry *PictolImageIO::yResolutions(int slot, int *count) const
{
    if (!validSlot(slot)) return nullptr;
    *count = printers_[size_t(slot)].yResCount;
    return printers_[size_t(slot)].yRes;
}

const char *PictolImageIO::printerName(int slot) const
{
    return validSlot(slot) ? printers_[size_t(slot)].name : nullptr;
}

int PictolImageIO::bandType(int slot, int entry) const
{
    if (!validSlot(slot)) return 0;
    const PrinterInfo &p = printers_[size_t(slot)];
    // The count was filled in by the library and could exceed the record's array, so the entry is
    // held against the array size of 5 as well.
    return entry >= 0 && entry < p.bandTypeCount && entry < 5 ? p.bandTypes[entry] : 0;
}

int PictolImageIO::xResolution(int slot, int entry) const
{
    if (!validSlot(slot)) return 0;
    const PrinterInfo &p = printers_[size_t(slot)];
    // Gives the dpi1000 part alone, with 0 for a slot or entry out of range; 20 is the record's
    // array size.
    return entry >= 0 && entry < p.xResCount && entry < 20 ? p.xRes[entry].dpi1000 : 0;
}

int PictolImageIO::yResolution(int slot, int entry) const
{
    if (!validSlot(slot)) return 0;
    const PrinterInfo &p = printers_[size_t(slot)];
    return entry >= 0 && entry < p.yResCount && entry < 20 ? p.yRes[entry].dpi1000 : 0;
}

// ---- the image handle's file operations ----

bool PictolImage::load(const QString &path)
{
    PictolImageIO &io = PictolImageIO::instance();
    const bool ok = io.loadFile(path.toLocal8Bit().constData());
    // A failed load leaves the pixels this image had before.
    if (ok) *this = io.workingImage();
    // The name is set on failure too, and after the assignment, which would otherwise replace it.
    setFileName(path);
    return ok;
}

bool PictolImage::loadPixmap(const QPixmap &pixmap, const QString &name)
{
    PictolImageIO &io = PictolImageIO::instance();
    const bool ok = io.loadPixmap(pixmap, name.toLocal8Bit().constData());
    if (ok) *this = io.workingImage();
    setFileName(name);
    return ok;
}

bool PictolImage::save(const QString &path)
{
    if (isNull()) return false;
    // The writer takes its colours from the palette, so changes in the colour table must be
    // carried over before saving.
    syncPaletteFromTable();
    if (!PictolImageIO::instance().saveFile(path.toLocal8Bit().constData(), *this)) return false;
    // Unlike load, a failed save keeps the old file name.
    setFileName(path);
    return true;
}

// ---- file names ----

QString fileSuffix(const QString &path)
{
    // "photo.old.TIF" gives "tif"; a path without a dot, or ending in one, gives an empty text.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

bool isBrushFile(const QString &path)
{
    // Both words must occur somewhere in the path, directories included, and in lower case.
    return path.contains(QLatin1String("brush")) && path.contains(QLatin1String("pictol"));
}

// True means that no known image suffix was found. "photo" becomes "photo.png", "photo.JPG" stays
// and gives false; a brush file gives true but keeps its name.
bool ensureImageSuffix(QString &path)
{
    static const char *const kImage[] = {"gif", "png", "bmp", "tif", "tiff", "jpg", "jpeg"};
    const QString suffix = fileSuffix(path);
    for (const char *s : kImage)
        if (suffix == QLatin1String(s)) return false;
    if (!isBrushFile(path)) path += QLatin1String(".png");
    return true;
}

void replaceSuffix(QString &path, const QString &suffix)
{
    QStringList pieces = path.split(QLatin1Char('.'));
    // A name without a dot has no suffix to replace and stays. Otherwise the last piece is
    // exchanged: "a.b.tif" with "png" gives "a.b.png".
    if (pieces.size() < 2) return;
    pieces.last() = suffix;
    path = pieces.join(QLatin1Char('.'));
}
