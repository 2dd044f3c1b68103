// Print producers and the print job.
#include "printproducer.h"

#include "imageio.h"
#include "settings.h"

#include "qbase/tempdir.h"
#include "qprint.h"

#include <QtCore/QtDebug>

#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

// Cuts a print job into horizontal bands and feeds them to the print library. A producer owns one
// band buffer, sized in initData from width, row count and pixel type; produceNextBand moves
// bandStart_ and bandEnd_ on, fills the buffer and reports through error_ and done_. printFile
// picks a file or a printer command, opens the job, lets printProducers pull the strips and closes
// the job. The strips land one below the other, and the status in printError_ decides whether the
// next band is asked for.
PrintDataProducer::PrintDataProducer(int width, int height, int bandRows, int type, bool rotate)
    : rotate_(rotate), width_(width), height_(height), bandRows_(bandRows), type_(static_cast<signed char>(type))
{
    initData();
}

PrintDataProducer::~PrintDataProducer() = default;

void PrintDataProducer::initData()
{
    done_ = false;
    bandStart_ = bandEnd_ = 0;
    // Type 0 packs eight pixels to a byte, rounded up: a width of 10 needs (10 + 7) / 8 = 2 bytes.
    // Type 3 and any other value share the default of three bytes a pixel.
    switch (type_) {
    case 0:
        bitsPerPixel_ = 1;
        bytesPerPixel_ = 1;
        bytesPerLine_ = (width_ + 7) / 8;
        break;
    case 1:
        bitsPerPixel_ = 8;
        bytesPerPixel_ = 1;
        bytesPerLine_ = width_;
        break;
    default:
        bitsPerPixel_ = 24;
        bytesPerPixel_ = 3;
        bytesPerLine_ = 3 * width_;
        break;
    }
    band_.reset();
    // The product is taken in 64 bits because rows times line length can pass the int range before
    // the size is checked.
    const std::int64_t bytes = std::int64_t(bandRows_) * bytesPerLine_;
    if (width_ > 0 && bandRows_ > 0 && bytes > 0)
        band_.reset(new (std::nothrow) uint8[size_t(bytes)]);
    // A failed allocation and an empty size both end here. With done_ set printProducers skips the
    // strip, and with bandRows_ at 0 a second initData fails again.
    if (!band_) {
        qDebug("PrintDataProducer::initData() > pointer NULL!");
        done_ = true;
        bandRows_ = 0;
        return;
    }
    // An old status is cleared only once a buffer exists.
    error_ = 0;
}

// The base answers stand for a strip without a colour table; a subclass with indexed pixels
// overrides them.
const uchar *PrintDataProducer::palette() { return nullptr; }
const QRgb *PrintDataProducer::colorTable() { return nullptr; }
int PrintDataProducer::colorCount() { return 0; }
void PrintDataProducer::produceNextBand() {}

// --- the image producer ---

PrintDataProducerImage::PrintDataProducerImage(const PictolImage &image, int width, int height,
                                               int tileWidth, int tileHeight, int bandRows, int type,
                                               bool rotate)
    : PrintDataProducer(width, height, bandRows, type, rotate), image_(image), tileWidth_(tileWidth),
      tileHeight_(tileHeight)
{
}

const uchar *PrintDataProducerImage::palette()
{
    if (image_.type() != kIndexed) return nullptr;
    // The byte palette is filled from the colour table before its pointer is handed out, so the
    // two agree.
    image_.syncPaletteFromTable();
    return image_.rgbPalette();
}

const QRgb *PrintDataProducerImage::colorTable()
{
    return image_.type() == kIndexed ? image_.colorTable() : nullptr;
}

int PrintDataProducerImage::colorCount()
{
    return image_.type() == kIndexed ? image_.colorTableCount() : 0;
}

std::vector<int> PrintDataProducerImage::columnTable(int n, int tile, int imageWidth)
{
    std::vector<int> t(size_t(std::max(n, 0)));
    // The position within the tile is scaled to the image and rounded down, so the result stays
    // below imageWidth. With a tile of 4 and an image 2 wide, outputs 0 to 5 read columns 0, 0, 1,
    // 1, 0, 0. The tile must be at least 1; produceNextBand checks that first.
    for (int i = 0; i < n; ++i) t[size_t(i)] = int(std::int64_t(i % tile) * imageWidth / tile);
    return t;
}

std::vector<int> PrintDataProducerImage::rotatedRowTable(int width, int tileWidth, int imageHeight)
{
    std::vector<int> t(size_t(std::max(width, 0)));
    // Counts from the tile's right edge, which makes the turn clockwise: with tileWidth 4 and
    // imageHeight 8, columns 0 to 3 read rows 6, 4, 2, 0.
    for (int x = 0; x < width; ++x)
        t[size_t(x)] = int(std::int64_t(tileWidth - 1 - x % tileWidth) * imageHeight / tileWidth);
    return t;
}

int PrintDataProducerImage::sourceRow(int y, int tileHeight, int imageHeight)
{
    return int(std::int64_t(y % tileHeight) * imageHeight / tileHeight);
}

void PrintDataProducerImage::produceNextBand()
{
    // An image without pixels, or a tile without extent, stops the job.
    if (image_.isNull() || image_.width() < 1 || image_.height() < 1 || tileWidth_ < 1 ||
        tileHeight_ < 1) {
        error_ = PRINT_ERR_DATA;
        done_ = true;
        return;
    }
    // A finished producer keeps its last band and its status when asked again.
    if (done_) return;
    // A true-colour image has no table to give indexed or bilevel rows.
    if (image_.type() == kRgb && type_ != 3) {
        error_ = PRINT_ERR_TYPE;
        done_ = true;
        return;
    }
    // Bands are half open and follow one another without a gap; the last may be shorter. A height
    // of 100 with 40 rows a band gives 0-40, 40-80 and 80-100.
    bandStart_ = bandEnd_;
    bandEnd_ = std::min(bandStart_ + bandRows_, height_);

    const int bpp = image_.type() == kRgb ? 3 : 1;
    std::vector<int> columns;
    std::vector<int> rows;
    try {
        // Rotated, output rows run through the image columns and output
        // columns through its rows, from the bottom up.
        columns = columnTable(rotate_ ? height_ : width_, rotate_ ? tileHeight_ : tileWidth_,
                              image_.width());
        if (rotate_) rows = rotatedRowTable(width_, tileWidth_, image_.height());
    } catch (const std::bad_alloc &) {
        done_ = true;
        return;
    }
    // Turns pixel columns into byte offsets once, so the pixel loop only adds them. When rotated,
    // this table is indexed by the output row.
    for (int &c : columns) c *= bpp;
    // Bilevel pixels are only ORed in below, so dots of the band before would remain without this.
    if (type_ == 0) std::memset(band_.get(), 0, size_t(std::int64_t(bandRows_) * bytesPerLine_));
    const QRgb *table = image_.colorTable();
    for (int y = bandStart_; y < bandEnd_; ++y) {
        uint8 *dst = band_.get() + std::int64_t(y - bandStart_) * bytesPerLine_;
        // Unrotated, one source row serves the whole output row. Rotated, each output column reads
        // another source row, so the line is looked up per pixel.
        const uint8 *srcRow = rotate_ ? nullptr : image_.scanLine(sourceRow(y, tileHeight_, image_.height()));
        for (int x = 0; x < width_; ++x) {
            const uint8 *p = rotate_ ? image_.scanLine(rows[size_t(x)]) + columns[size_t(y)]
                                     : srcRow + columns[size_t(x)];
            if (type_ == 1) {
                dst[x] = *p;
            } else if (type_ == 0) {
                const QRgb c = table[*p];
                // Dark pixels set a bit, leftmost pixel in the highest bit: x = 10 sets 0x20 in
                // byte 1. A grey of 127 sums to exactly 381 and stays unset.
                if (qRed(c) + qGreen(c) + qBlue(c) < 381) dst[x / 8] |= uint8(0x80 >> (x & 7));
            } else if (bpp == 3) {
                dst[3 * x] = p[0];
                dst[3 * x + 1] = p[1];
                dst[3 * x + 2] = p[2];
            } else {
                const QRgb c = table[*p];
                dst[3 * x] = uint8(qRed(c));
                dst[3 * x + 1] = uint8(qGreen(c));
                dst[3 * x + 2] = uint8(qBlue(c));
            }
        }
    }
    if (bandEnd_ == height_) done_ = true;
    // Sent when the band fields are final. printProducers reads error() afterwards, so a status
    // set by a directly connected slot keeps this band from being sent.
    emit setProgress(this);
}

// --- the job ---

void PictolImageIO::printProducers(const PrintProducerList &producers)
{
    // With an error already recorded no band is asked for; the job is only closed with that error.
    if (printError_ != 0) {
        if (EndPrintFunc end = getEndPrint()) printError_ = end(printError_);
        return;
    }
    PrintBandFunc band = getPrintBand();
    int offset = 0;
    for (const auto &p : producers) {
        if (!p->done()) {
            while (printError_ == 0) {
                p->produceNextBand();
                printError_ = p->error();
                // A band without rows is not sent. Row numbers passed on are those of the whole
                // page, hence the offset.
                if (printError_ == 0 && p->bandEnd() > p->bandStart()) {
                    printError_ = band ? band(p->width(), const_cast<uint8 *>(p->band()), p->bytesPerLine(),
                                              p->bandStart() + offset, p->bandEnd() - p->bandStart(),
                                              p->type(), const_cast<uchar *>(p->palette()))
                                       : PRINT_ERR_DATA;
                }
                if (p->done()) break;
            }
        }
        // Advances by the rows really delivered: after a strip of 100 rows, rows 0-40 of the next
        // go out as 100-140.
        offset += p->bandEnd();
    }
}

QString buildPrintCommand(const QString &printer, const QString &slotName, int copies, int dpiX1000,
                          int dpiY1000, int left, int top)
{
    // A printer name the command cannot carry gives no command at all, never
    // the command of the earlier queue.
    QString cmd = getPrintCommand(printer);
    if (cmd.isEmpty()) return QString();
    // Only "%d" is filled in, as text; any other "%" stays as the user wrote it.
    cmd.replace(QLatin1String("%d"), QString::number(copies));
    if (slotName.contains(QLatin1String("PostScript")) || slotName.contains(QLatin1String("TIFF"))) {
        const int at = cmd.indexOf(QLatin1String("-o raw"));
        // Six spaces for six characters, so the rest of the command keeps its place. Only the
        // first occurrence is blanked.
        if (at >= 0) cmd.replace(at, 6, QLatin1String("      "));
    }
    if (slotName.contains(QLatin1String("TIFF")) && dpiX1000 > 0 && dpiY1000 > 0) {
        // Offsets are in device pixels and resolutions in thousandths of a dpi, which gives points
        // of 1/72 inch: 600 pixels at 600000 make 600 * 72000 / 600000 = 72. The leading space
        // separates the options from the user's command.
        cmd += QStringLiteral(" -o position=top-left -o page-left=%1 -o page-top=%2 -o ppi=%3 ")
                   .arg(std::int64_t(left) * 72000 / dpiX1000)
                   .arg(std::int64_t(top) * 72000 / dpiY1000)
                   .arg(dpiX1000 / 1000);
    }
    return cmd;
}

bool printFile(PictolImageIO &io, int slot, const PrintProducerList &producers, int copies,
               int dpiX1000, int dpiY1000, int left, int top)
{
    if (producers.empty()) return false;
    int total = 0;
    for (const auto &p : producers) total += p->height();
    // The last producer speaks for the whole job: file target, pixel type and width are taken from
    // it, while the height is the sum over the strips.
    const PrintDataProducer &last = *producers.back();
    std::string reserved;
    // Files printed are writable for everybody when the setting asks.
    setFixWritePermissionsPlib(getFixWritePermissions() ? 1 : 0);
    if (last.toFile()) {
        if (last.fileName().isEmpty()) {
            qDebug("PictolImageIO::printFile: NULL pointer");
            return false;
        }
        setEnqueuePrintFile(last.fileName().toLocal8Bit().constData(), nullptr, 0);
    } else {
        // in the process's private folder and removed after the job (asked
        // for), not a name in the shared /tmp left behind
        reserved = qbase::makeTempFile("pictol");
        if (reserved.empty()) {
            qDebug("PictolImageIO::printFile: Can't create temporary file");
            return false;
        }
        // The slot is selected before systemPrinter() and printerName() are read for the command.
        // The selection after this branch also serves the print-to-file case.
        io.selectPrinter(slot);
        const char *name = io.printerName(slot);
        const QString cmd = buildPrintCommand(io.systemPrinter(), QString::fromLatin1(name ? name : ""),
                                              copies, dpiX1000, dpiY1000, left, top);
        if (cmd.isEmpty()) {
            std::printf("printFile: the printer name \"%s\" is refused\n",
                        io.systemPrinter().toLocal8Bit().constData());
            unlink(reserved.c_str());
            return false;
        }
        setEnqueuePrintFile(nullptr, cmd.toLocal8Bit().constData(), 1);
    }
    io.selectPrinter(slot);
    InitPrintFunc init = getInitPrint();
    EndPrintFunc end = getEndPrint();
    io.printError_ = init ? init(last.type(), 0, last.width(), total, dpiX1000, dpiY1000, left, top)
                          : PRINT_ERR_DATA;
    // Producers run only after a successful start, so the early end call in printProducers is not
    // taken from here. The end function below is called even when the start failed, and its result
    // is the final status.
    if (io.printError_ == 0) io.printProducers(producers);
    io.printError_ = end ? end(io.printError_) : PRINT_ERR_DATA;
    if (!reserved.empty()) unlink(reserved.c_str());
    return io.printError_ == 0;
}
