// The image file bridge: every raster file pictol reads goes through the
// loader library, every raster file it writes through the print library's
// file-writer slots. One object per process, made on first use and kept
// until the process ends; one thread.
#pragma once

#include "pictolimage.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

// The widest and highest picture the loaders' results are taken from.
inline constexpr int kMaxPictureSide = 65519;

class PrintDataProducer;
class QPixmap;

// What one print-library slot can do, in the order of its printerInfo call.
struct PrinterResolutionEntry {
    int maxDots = 0;
    int dpi1000 = 0;
};

struct PrinterInfo {
    int bandTypes[5] = {};
    PrinterResolutionEntry xRes[20] = {};
    PrinterResolutionEntry yRes[20] = {};
    int bandTypeCount = 0;
    int xResCount = 0;
    int yResCount = 0;
    int marginA = 0, marginB = 0, marginC = 0;
    int fileOutput = 0;
    const char *name = nullptr;
    int extra = 0;
};

class PictolImageIO {
public:
    static PictolImageIO &instance();

    // Loading.
    bool loadFile(const char *path);
    const char *probeFile(const char *path, int *width, int *height, unsigned char *loaderIndex,
                          int *firstPart);
    int openAndLoad(const char *path, int preferredType, unsigned char *loaderIndex);
    void loadBands();
    bool loadPixmap(const QPixmap &pixmap, const char *path);

    // Saving.
    bool saveFile(const char *path, PictolImage &image);
    bool driverForFile(const char *path, char *driverName, int *neededType, int imageType);
    void selectPrinter(int slot);
    bool selectPrinterByName(const char *name);
    void printImageBand();
    // Pulls every band of every producer into the selected slot (printFile).
    void printProducers(const std::vector<std::unique_ptr<PrintDataProducer>> &producers);
    void setSystemPrinter(const QString &name) { systemPrinter_ = name; }
    const QString &systemPrinter() const { return systemPrinter_; }

    // The printer table, read-only.
    int printerCount() const { return printerCount_; }
    const int *bandTypes(int slot, int *count) const;
    const PrinterResolutionEntry *xResolutions(int slot, int *count) const;
    const PrinterResolutionEntry *yResolutions(int slot, int *count) const;
    const char *printerName(int slot) const;
    int bandType(int slot, int entry) const;
    int xResolution(int slot, int entry) const;
    int yResolution(int slot, int entry) const;
    // 0 for a slot outside the table.
    int marginC(int slot) const { return validSlot(slot) ? printers_[size_t(slot)].marginC : 0; }
    int marginA(int slot) const { return validSlot(slot) ? printers_[size_t(slot)].marginA : 0; }

    // State of the last operation.
    const PictolImage &workingImage() const { return image_; }
    int loadError() const { return loadError_; }
    // The first answer of the last probe other than "not this format": what
    // a loader that knew the file said about it (0 when none did).
    int probeError() const { return probeError_; }
    int printError() const { return printError_; }
    const char *infoText() const { return info_; }
    int outputType() const { return outputType_; }
    int loaderCount() const { return loaderCount_; }

    PictolImageIO(const PictolImageIO &) = delete;
    PictolImageIO &operator=(const PictolImageIO &) = delete;

private:
    friend bool printFile(PictolImageIO &io, int slot,
                          const std::vector<std::unique_ptr<PrintDataProducer>> &producers, int copies,
                          int dpiX1000, int dpiY1000, int left, int top);
    PictolImageIO();
    bool validSlot(int slot) const { return slot >= 0 && slot < printerCount_; }

    std::vector<PrinterInfo> printers_;
    int printerCount_ = 0;
    PictolImage image_;
    int zeroA_ = 0, zeroB_ = 0;
    int loadError_ = 0;
    int probeError_ = 0;
    int printError_ = 0;
    char info_[512] = {};
    char bottomUp_ = 0;
    int outputType_ = 0;
    int loaderCount_ = 0;
    QString systemPrinter_;
};

// File-name helpers of the save paths.
QString fileSuffix(const QString &path);
bool isBrushFile(const QString &path);
bool ensureImageSuffix(QString &path);
void replaceSuffix(QString &path, const QString &suffix);
