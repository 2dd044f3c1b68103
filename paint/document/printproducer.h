// Print producers: objects that each deliver one image strip of fixed width,
// band after band, in the pixel type of the print job. PictolImageIO pulls
// them into a print-library slot (printFile).
#pragma once

#include "pictolimage.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <vector>

class PictolImageIO;

class PrintDataProducer : public QObject {
    Q_OBJECT
public:
    // type: 0 bilevel, 1 indexed, 3 RGB.
    PrintDataProducer(int width, int height, int bandRows, int type, bool rotate);
    ~PrintDataProducer() override;

    void initData();

    virtual const uchar *palette();
    virtual const QRgb *colorTable();
    virtual int colorCount();
    virtual void produceNextBand();

    const uint8 *band() const { return band_.get(); }
    bool done() const { return done_; }
    bool rotated() const { return rotate_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bandRows() const { return bandRows_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    int bytesPerPixel() const { return bytesPerPixel_; }
    int bytesPerLine() const { return bytesPerLine_; }
    int bandStart() const { return bandStart_; }
    int bandEnd() const { return bandEnd_; }
    int error() const { return error_; }
    signed char type() const { return type_; }
    const QString &fileName() const { return fileName_; }
    bool toFile() const { return toFile_; }
    // The job goes to this file instead of a printer.
    void setFileName(const QString &name, bool toFile)
    {
        fileName_ = name;
        toFile_ = toFile;
    }
    void setFileName(const QString &name) { fileName_ = name; }
    void setPrintToFile(bool on) { toFile_ = on; }
    // A non-zero status (1: cancelled) ends the job after the band in hand.
    void setStatus(int status) { error_ = status; }

signals:
    void setProgress(PrintDataProducer *producer);

protected:
    std::unique_ptr<uint8[]> band_;
    bool done_ = false;
    bool rotate_ = false;
    int width_ = 0;
    int height_ = 0;
    int bandRows_ = 0;
    int bitsPerPixel_ = 0;
    int bytesPerPixel_ = 0;
    int bytesPerLine_ = 0;
    int bandStart_ = 0;
    int bandEnd_ = 0;
    int error_ = 0;
    signed char type_ = 0;
    QString fileName_;
    bool toFile_ = false;
};

// An image scaled into the strip by nearest-neighbour index tables, one copy
// per tile of tileWidth x tileHeight output pixels, optionally turned by a
// quarter turn.
class PrintDataProducerImage : public PrintDataProducer {
    Q_OBJECT
public:
    PrintDataProducerImage(const PictolImage &image, int width, int height, int tileWidth,
                           int tileHeight, int bandRows, int type, bool rotate);

    const uchar *palette() override;
    const QRgb *colorTable() override;
    int colorCount() override;
    void produceNextBand() override;

    // The source column of output pixel i (in pixels; n = height when
    // rotated, else width) and, when rotated, the source row of output column x.
    static std::vector<int> columnTable(int n, int tile, int imageWidth);
    static std::vector<int> rotatedRowTable(int width, int tileWidth, int imageHeight);
    // The source row of output row y without rotation.
    static int sourceRow(int y, int tileHeight, int imageHeight);

private:
    PictolImage image_;
    int tileWidth_ = 0;
    int tileHeight_ = 0;
};

using PrintProducerList = std::vector<std::unique_ptr<PrintDataProducer>>;

// The print command for `copies` copies on a slot named `slotName`: "%d"
// replaced by the copy count, "-o raw" blanked for PostScript and TIFF, the
// page position appended for TIFF. Empty when the command cannot carry
// `printer` (printerNamePassable).
QString buildPrintCommand(const QString &printer, const QString &slotName, int copies, int dpiX1000,
                          int dpiY1000, int left, int top);

// Runs a whole print job through `slot`; true when the print library
// reported success.
bool printFile(PictolImageIO &io, int slot, const PrintProducerList &producers, int copies,
               int dpiX1000, int dpiY1000, int left, int top);
