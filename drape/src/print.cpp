// mantel's printing without widgets: the print command, the output file,
// the page's geometry, the page renderer and the band producer.
#include "drape/print.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "drape/configuration.h"
#include "drape/labels.h"
#include "drape/files.h"
#include "drape/file_names.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_print.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "qload_colour.h"
#include "qprint.h"
#include "printcap/printcap.h"
#include "qbase/safefile.h"

void (*drapeHeaderPainter)(unsigned char *, int, int, const std::string &) = nullptr;

namespace {

// Removes the first whole-word occurrence of `word` (and the blanks before
// it stay): "-o raw" becomes blanks of its length.
void blankOut(std::string &text, const std::string &word)
{
    size_t at = text.find(word);
    if (at != std::string::npos) text.replace(at, word.size(), std::string(word.size(), ' '));
}

// The position of a queue option token ("-P" or "-d") that starts a word.
size_t optionAt(const std::string &text, const char *option)
{
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1))
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t') return at;
    return std::string::npos;
}

struct Job {
    bool active = false;
    DrapePrintPage page;
    int row = 0;
    int restoreType = 3;
    bool quantise = false;
    std::vector<unsigned char> whole;  // the page in RGB for an indexed printer
    std::vector<unsigned char> band;
    unsigned char palette[768] = {};
};
Job gJob;
std::string gRefusal, gWritten, gJobFile;

// A job for a printer queue: libQprint runs the print command on the page
// when the job ends and keeps what the command said; the queue is kept here
// for the status line.
struct QueueJob {
    bool active = false;
    std::string command, queue;
};
QueueJob gQueueJob;
std::string gCommandWords;  // what the last print command said
std::string gQueueNote;     // where the last job to a queue went

void dropQueueJob() { gQueueJob = QueueJob{}; }

// The print command's words after the job: its failure (how it ended and
// its errors) when it failed, else its output.
void takeCommandWords(int result)
{
    const char *failure = getPrintCommandFailure();
    const char *output = getPrintCommandOutput();
    gCommandWords = result != 0 && failure && *failure ? failure : output ? output : "";
}
// The print dialog's large-band switch. Choice: a toggle of the dialog
// ("Large bands"), off at start and not kept in the settings.
bool gBigBands = false;
DrapePrintPage gLastPage;
int gLastResult = 0;
int gProgress = 0;

int typeRank(int type) { return type == 7 ? 3 : type == 3 || type == 2 ? 2 : 1; }

// The end of a job on every path: libQprint's end (cancelling after an
// error), the normal textures, the type, the buffer, the flag.
int finishJob(int status)
{
    int result = status;
    if (EndPrintFunc end = getEndPrint()) {
        int r = end(status ? 1 : 0);
        if (!status) result = r;
    }
    // A queue's job: the print command ran on the page written.
    if (gQueueJob.active) {
        takeCommandWords(result);
        gQueueNote = result == 0 ? (gQueueJob.queue.empty() ? std::string(drapeMessage(1112)) + " " + gQueueJob.command
                                                             : std::string(drapeMessage(1111)) + " " + gQueueJob.queue)
                                 : std::string();
        if (result == 0 && !gCommandWords.empty()) gQueueNote += ": " + gCommandWords;
        // A job that waits in a queue whose printer is stopped is said to
        // wait. (The words are the program's own: the drape message slots
        // below 1200 are all taken.)
        if (result == 0 && !gQueueJob.queue.empty() && getPrintQueueStopped(gQueueJob.queue.c_str()) == 1)
            gQueueNote += ". The printer is stopped: the job waits in the queue.";
        dropQueueJob();
    }
    resolveTexturePaths(false);
    setPrintType(gJob.restoreType);
    freePrintBuf();
    gLastPage = gJob.page;
    gJob = Job{};
    setNowPrinting(false);
    gLastResult = result;
    gWritten = result == 0 ? gJobFile : std::string();
    return result;
}

// Nothing started: the textures and the buffer as before the job.
int noJob(int code)
{
    dropQueueJob();
    resolveTexturePaths(false);
    freePrintBuf();
    return code;
}

}  // namespace

DrapePrintCommand buildDrapePrintCommand(const std::string &templ, const std::string &queue,
                                         const std::string &printerType, int copies, const std::string &title,
                                         const std::string &fileName, int leftPoints, int topPoints, int ppi)
{
    DrapePrintCommand c;
    std::string cmd = templ;
    if (!queue.empty()) {
        const char *option = "-P";
        size_t at = optionAt(cmd, "-P");
        if (at == std::string::npos && (at = optionAt(cmd, "-d")) != std::string::npos) option = "-d";
        if (at != std::string::npos) {
            // The old name runs to the next blank, attached ("-Plp") or after
            // blanks ("-P lp").
            size_t end = at + 2;
            if (end < cmd.size() && (cmd[end] == ' ' || cmd[end] == '\t')) {
                size_t word = cmd.find_first_not_of(" \t", end);
                if (word != std::string::npos && cmd[word] != '-') end = word;
            }
            end = cmd.find_first_of(" \t", end);
            if (end == std::string::npos) end = cmd.size();
            cmd.erase(at, end - at);
        }
        // Mend of unsafe input: the queue and the job title (a file's name)
        // go to the command as argument words of their own, never quoted
        // into the shell line as the template's "\"%s\"" would put them.
        c.args = {option, queue};
        if (printerType.find("PostScript") != std::string::npos || printerType.find("TIFF") != std::string::npos)
            blankOut(cmd, "-o raw");
    }
    size_t d = cmd.find("%d");
    if (d != std::string::npos) cmd.replace(d, 2, std::to_string(copies));
    if (!queue.empty()) {
        if (printerType.find("TIFF") != std::string::npos) {
            cmd += " -o position=top-left -o page-left=" + std::to_string(leftPoints) +
                   " -o page-top=" + std::to_string(topPoints) + " -o ppi=" + std::to_string(ppi) + " ";
            c.tiff = true;
        }
        c.args.push_back("-T");
        c.args.push_back(title + ": " + fileName);
    }
    c.command = cmd;
    return c;
}

std::string drapePrintFilePath(int destination, const std::string &name, const DrapePrintFolders &f)
{
    auto in = [&](const std::string &folder) {
        std::string base = folder;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return base == "/" ? "/" + name : base + "/" + name;
    };
    switch (destination) {
    case 1: return in(f.desktop);
    case 2: return "/tmp/" + name;
    case 3: return in(f.printFiles);
    case 5: return in(f.exportFolder);
    default: return name;
    }
}

DrapePrintFolders drapePrintFolders()
{
    const DrapeSettings &s = drapeSettings();
    const char *home = getenv("HOME");
    // The print-to-file folder as set, or the folder of the file it names.
    std::string printFiles = s.printFileFolder;
    struct stat st;
    if (!printFiles.empty() && printFiles.back() != '/' &&
        !(stat(printFiles.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        printFiles = drapeFolderPart(printFiles);
    // The setting's start value "/" is no folder a user can write: the home
    // folder serves in its place.
    if ((printFiles.empty() || printFiles == "/") && access("/", W_OK) != 0 && home && *home) printFiles = home;
    return DrapePrintFolders{std::string(home ? home : "") + "/Desktop", printFiles,
                             s.exportFolder.empty() ? std::string() : drapeFolderPart(s.exportFolder)};
}

const std::string &drapePrintRefusal() { return gRefusal; }
const std::string &drapePrintFileWritten() { return gWritten; }

bool enqueuePrintOutput(const std::string &outputName, const std::string &queue, int copies)
{
    const DrapeSettings &s = drapeSettings();
    // Files printed are writable for everybody when the setting asks.
    setFixWritePermissionsPlib(s.writeForAll);
    if (getPrintToFile()) {
        dropQueueJob();
        std::string path = drapePrintTargetFile(outputName);
        setEnqueuePrintFile(path.empty() ? nullptr : path.c_str(), nullptr, 1);
        return !path.empty();
    }
    std::string type;
    if (PrinterInfoFunc info = getPrinterInfo()) {
        int types[8], nTypes = 0, nx = 0, ny = 0, m1, m2, m3, isFile = 0;
        PrinterResolution rx[16], ry[16];
        const char *name = nullptr, *profile = nullptr;
        info(types, &nTypes, rx, &nx, ry, &ny, &m1, &m2, &m3, &isFile, &name, &profile);
        type = name ? name : "";
    }
    // The job's title names the current file whole: the project, or the
    // model shown without one.
    const std::string &current = drapeProjectFile().empty() ? drapeShownFile() : drapeProjectFile();
    std::string file = current.substr(current.rfind('/') == std::string::npos ? 0 : current.rfind('/') + 1);
    DrapePrintCommand c = buildDrapePrintCommand(
        s.printCommand, queue, type, copies, drapeTitleString(), file, static_cast<int>(s.printLeft * 72 / 25.4),
        static_cast<int>(s.printTop * 72 / 25.4), s.printerDpiX / 1000);
    // libQprint runs the command on its spool file when the job ends, the
    // queue's options and the title as the first arguments, and keeps its
    // words.
    dropQueueJob();
    if (c.command.empty()) return false;
    gQueueJob.active = true;
    gQueueJob.command = c.command;
    gQueueJob.queue = queue;
    setEnqueuePrintFile(nullptr, c.command.c_str(), 1);
    std::vector<const char *> args;
    for (const std::string &a : c.args) args.push_back(a.c_str());
    setEnqueuePrintArguments(args.data(), int(args.size()));
    return true;
}

std::string drapePrintTargetFile(const std::string &outputName)
{
    if (!getPrintToFile()) return "";
    std::string name = outputName;
    if (const char *suffix = getPrintFileSuffix(getSelectedPrinter())) {
        std::vector<char> buf(name.size() + std::strlen(suffix) + 4);
        std::memcpy(buf.data(), name.c_str(), name.size() + 1);
        fixFilenameSuffix(buf.data(), '.', suffix);
        name = buf.data();
    }
    return name.empty() ? name : drapePrintFilePath(getSelectedPrintDst(), name, drapePrintFolders());
}

const std::string &drapePrintCommandWords() { return gCommandWords; }
const std::string &drapePrintQueueNote() { return gQueueNote; }

int drapePrintMultiplier(int dpiX, int dpiY)
{
    if (dpiX == 1440000 && dpiY == 720000) return 2;
    if (dpiX == 2880000 && dpiY == 720000) return 4;
    if (dpiX == 2880000 && dpiY == 1440000) return 2;
    if (dpiX == 5760000 && dpiY == 2880000) return 2;
    return 1;
}

int drapeHeaderRows(int mm, int dpiY, int printedHeight)
{
    int rows = static_cast<int>(int64_t(mm) * dpiY / 25400);
    return std::max(0, std::min(rows, printedHeight / 4));
}

int drapePagePixels(double mm, int dpi) { return static_cast<int>(mm * dpi / 25400.0); }

const char *drapeUnitName(bool metric) { return metric ? "mm" : "in"; }

std::string drapePrintSizeLabel(int n, bool metric)
{
    return std::string(drapeMessage(216 + n)) + " (" + drapeUnitName(metric) + ")";
}

std::string drapePageHeaderLine(const std::string &text, const DrapeHeaderTime &t)
{
    const DrapeSettings &s = drapeSettings();
    std::string line = text;
    if (s.pageHeader[1]) line += std::string(" ") + t.hour + ":" + t.minute;
    if (s.pageHeader[2]) line += std::string(" ") + t.day + "." + t.month + "." + t.year;
    if (s.pageHeader[0] && !s.owner.empty()) line += " " + s.owner;
    line += "  ";
    if (s.webAddress == kDrapeMakerWebAddress) line += drapeTitleString() + "  ";
    return line + s.webAddress;
}

std::string drapePrintSizeText(double mm, bool metric)
{
    char buf[64];
    if (metric) snprintf(buf, sizeof buf, "%.1f", mm);
    else snprintf(buf, sizeof buf, "%.3f", mm / 25.4);
    return buf;
}

void setDrapeBigBands(bool on) { gBigBands = on; }
bool getDrapeBigBands() { return gBigBands; }

int drapeBandRows(const DrapePrintPage &p)
{
    int rows = p.bigBands ? 65000 : 500;
    if (p.headerRows > 0 && (p.type == 3 || p.type == 7) && p.dpiX < 250000 && p.dpiY < 250000) {
        rows = p.height - p.headerRows;
        if (!p.immediate) rows /= 20;
        rows = std::max(rows, 1);
    }
    return rows;
}

std::string drapeHeaderText(const std::string &field)
{
    if (!field.empty()) return expandLabelPlaceholders(field, drapeLabelContext());
    std::string name = drapeProjectFile().empty() ? std::string() : labelProjectName(drapeProjectFile());
    return name + " " + std::to_string(getImageX()) + "x" + std::to_string(getImageY());
}

int renderDrapePageBand(const DrapePrintPage &p, int firstRow, int *rows, int *type, std::vector<unsigned char> &band,
                        unsigned char palette[768])
{
    if (p.type <= 0) return 6;
    const int W = p.width;
    if (firstRow == 0 && p.headerRows > 0) {
        // The header: indexed, or drawn four times as large and reduced with
        // antialiasing into RGB.
        const int R = p.headerRows;
        std::memset(palette, 0, 768);
        if (const DrapePageLogo *logo = getPageLogo()) std::memcpy(palette, logo->palette, 768);
        std::memset(palette, 0, 6);
        palette[0] = palette[1] = palette[2] = 255;  // 0 white, 1 black, the logo's colours
        bool indexed = !(p.type == 3 || p.type == 7) || p.dpiX >= 250000 || p.dpiY >= 250000;
        try {
            if (indexed) {
                band.assign(size_t(W) * R, 0);
                if (drapeHeaderPainter) drapeHeaderPainter(band.data(), W, R, p.headerText);
                *type = 1;
            } else {
                std::vector<unsigned char> big(size_t(W) * 4 * R * 4, 0);
                if (drapeHeaderPainter) drapeHeaderPainter(big.data(), W * 4, R * 4, p.headerText);
                band.assign(size_t(W) * R * 3, 255);
                antialiasImage(big.data(), W * 4, band.data(), W * 3, palette, W, R);
                *type = 3;
            }
        } catch (const std::bad_alloc &) {
            return 2;
        }
        *rows = R;
        return 0;
    }
    const int n = std::min(drapeBandRows(p), p.height - firstRow);
    if (n <= 0) return 6;
    try {
        band.assign(size_t(W) * n * 3, 255);
    } catch (const std::bad_alloc &) {
        return 2;
    }
    *rows = n;
    *type = 3;
    const unsigned char *buf = getPrintBuf();
    const int bw = getPrintBufWidth(), bh = getPrintBufHeight();
    if (!buf || bw <= 0 || bh <= 0) return 0;
    const int imageRow = firstRow - p.headerRows;
    const int renderedW = std::min(W, static_cast<int>(std::floor(bw * p.zoom + 1e-9)));
    const int renderedH = std::min(p.height - p.headerRows, static_cast<int>(std::floor(bh * p.zoom + 1e-9)));
    if (renderedW <= 0 || imageRow >= renderedH) return 0;
    const bool filter = getFilterImage();
    const int order = getRenderByteOrder();
    if (!filter) setFilterImage(true);
    setRenderByteOrder(1);
    renderImage(band.data(), W * 3, 3, 0, imageRow, renderedW, n, renderedH, p.dpiX, p.dpiY, buf, bw * 3, bw, bh, 0,
                p.zoom, 0, 0);
    setRenderByteOrder(order);
    setFilterImage(filter);
    return 0;
}

namespace {
// The writer of the printer type the dialog chose.
struct ChosenWriter {
    bool noted = false;
    PrinterInfoFunc info = nullptr;
    InitPrintFunc init = nullptr;
    PrintBandFunc band = nullptr;
    EndPrintFunc end = nullptr;
};
ChosenWriter gChosenWriter;
}  // namespace

void noteChosenPrinterType()
{
    gChosenWriter = {true, getPrinterInfo(), getInitPrint(), getPrintBand(), getEndPrint()};
}

std::string chosenPrinterProfileName()
{
    const ChosenWriter &w = gChosenWriter;
    if (w.noted && w.info) {
        int types[8] = {}, nTypes = 0, nx = 0, ny = 0, m1 = 0, m2 = 0, m3 = 0, isFile = 0;
        PrinterResolution rx[16] = {}, ry[16] = {};
        const char *name = nullptr, *profile = nullptr;
        w.info(types, &nTypes, rx, &nx, ry, &ny, &m1, &m2, &m3, &isFile, &name, &profile);
        if (profile && *profile) return profile;
    }
    // Mend: a printer slot that reports no profile gives the queue's name
    // (tag 107), so the print file names built from it (the textures' print
    // alternatives, the calibration mark's companion) still name a printer;
    // with an empty name they would all end in the same bare dot, and one
    // printer's file would be taken for another's.
    return drapeSettings().printerName;
}

void useChosenPrinterType()
{
    // libQprint has one current writer, and the project's save and the
    // export select their own (PNG, the export's format) and leave it: the
    // job writes with the type the dialog shows and names the file by.
    const ChosenWriter &w = gChosenWriter;
    if (w.noted && (getPrinterInfo() != w.info || getInitPrint() != w.init || getPrintBand() != w.band ||
                    getEndPrint() != w.end))
        registerPrinter(w.info, w.init, w.band, w.end);
}

int printDrape(const std::string &outputName, const std::string &queue, int copies, const std::string &headerField)
{
    if (getNowPrinting() || gJob.active) return kJobNothing;  // one job at a time
    useChosenPrinterType();
    const DrapeSettings &s = drapeSettings();
    int imgW = getImageX(), imgH = getImageY();
    if (getLandscapePrint()) std::swap(imgW, imgH);
    const int dpiX = s.printerDpiX, dpiY = s.printerDpiY;
    const int a = drapePrintMultiplier(dpiX, dpiY);
    int pageW = drapePagePixels(s.printWidth, dpiX), pageH = drapePagePixels(s.printHeight, dpiY);
    int left = drapePagePixels(s.printLeft, dpiX), top = drapePagePixels(s.printTop, dpiY);
    if (!hasModel() || !getShowImageData() || imgW <= 0 || imgH <= 0 || getPrintType() < 0) return 221;
    double zoom = std::min(double(pageH) / imgH, double(pageW) / (double(imgW) * a));
    setPrintZoom(zoom);
    int header = 0;
    if (s.printTitle) header = drapeHeaderRows(s.printTitleMm > 0 ? s.printTitleMm : 5, dpiY, int(imgH * zoom));
    setPageSettings(pageW, pageH, s.printSetting171);
    resolveTexturePaths(true);
    if (!setupPrintBuf()) return noJob(2);

    // The job's start.
    if (int64_t(pageW) * pageH <= 0) return noJob(kJobNothing);
    Job job;
    job.restoreType = getPrintType();
    job.quantise = job.restoreType == 1;
    DrapePrintPage &p = job.page;
    p.printerType = job.restoreType;
    p.type = job.restoreType == 1 ? 3 : job.restoreType;
    setPrintType(p.type);
    if (!enqueuePrintOutput(outputName, queue, copies)) {
        setPrintType(job.restoreType);
        return noJob(kJobRefused);
    }
    gRefusal.clear();
    gJobFile.clear();
    gWritten.clear();
    gCommandWords.clear();
    gQueueNote.clear();
    if (getPrintToFile()) {
        const char *dst = getRegistredDstFile();
        if (dst && dst[0] == '/') {
            // A fresh home has no Desktop and no export folder yet: the
            // folder of a destination is made (the export folder, a data
            // folder, for the user alone; the Desktop and the print folder as
            // the weaving program makes its Desktop). A name typed whole
            // gets no folder made for it.
            const std::string folder = drapeFolderPart(dst);
            const int destination = getSelectedPrintDst();
            bool made = destination == 5   ? makeDrapeFolder(folder)
                        : destination == 1 || destination == 3 ? qbase::makeFolders(folder, 0755)
                                                                : true;
            if (!made && errno == 0) errno = EACCES;
            int why = made ? 0 : errno;
            if (made && !prtToFileOK(dst)) why = access(folder.c_str(), W_OK) == 0 ? EISDIR : errno;
            if (!made || why) {
                gRefusal = std::string(dst) + "\n" + drapeMessage(143);
                if (why) gRefusal += std::string(" (") + std::strerror(why) + ")";
                setPrintType(job.restoreType);
                return noJob(kJobRefused);
            }
        }
        if (dst) gJobFile = dst;
    }
    setNowPrinting(true);
    gProgress = 0;
    p.multiplier = a;
    p.width = pageW / a;
    p.height = pageH;
    p.left = left / a;
    p.top = top;
    p.dpiX = dpiX;
    p.dpiY = dpiY;
    p.zoom = zoom;
    p.headerRows = header;
    p.immediate = getImmediatePrint();
    p.bigBands = gBigBands;
    p.headerText = header ? drapeHeaderText(headerField) : std::string();
    // An indexed printer gets the quantised page as one indexed band: its
    // job is one of indexed pixels (a PostScript writer refuses RGB jobs).
    InitPrintFunc init = getInitPrint();
    int r = init ? init(job.quantise ? p.printerType : p.type, 1, p.width, p.height, dpiX, dpiY, p.left, p.top) : 4;
    gJob = std::move(job);
    gJob.active = true;
    if (r) return finishJob(r);
    return kJobRunning;
}

bool drapePrintStep()
{
    if (!gJob.active) return false;
    DrapePrintPage &p = gJob.page;
    int rows = 0, type = 0;
    int r = renderDrapePageBand(p, gJob.row, &rows, &type, gJob.band, gJob.palette);
    if (!r && typeRank(type) > typeRank(p.printerType) && !(type == 3 && p.printerType == 1)) r = 6;
    if (r) {
        finishJob(r);
        return false;
    }
    if (gJob.quantise) {
        // The whole page in RGB first, then one band of at most 256 colours.
        try {
            if (gJob.whole.empty()) gJob.whole.resize(size_t(p.width) * p.height * 3);
        } catch (const std::bad_alloc &) {
            finishJob(2);
            return false;
        }
        unsigned char *out = gJob.whole.data() + size_t(gJob.row) * p.width * 3;
        if (type == 1)
            for (size_t i = 0; i < size_t(p.width) * rows; i++) std::memcpy(out + 3 * i, gJob.palette + 3 * gJob.band[i], 3);
        else
            std::memcpy(out, gJob.band.data(), size_t(p.width) * rows * 3);
        gJob.row += rows;
        if (gJob.row >= p.height) {
            std::vector<unsigned char> index;
            try {
                index.resize(size_t(p.width) * p.height);
            } catch (const std::bad_alloc &) {
                finishJob(2);
                return false;
            }
            unsigned char pal[768] = {};
            int colours = 256;
            colorQuantize(gJob.whole.data(), p.width * 3, index.data(), p.width, p.width, p.height, pal, 0, &colours);
            PrintBandFunc band = getPrintBand();
            int b = band ? band(p.width, index.data(), p.width, 0, p.height, 1, pal) : 4;
            finishJob(b);
            gProgress = 100;
            return false;
        }
    } else {
        PrintBandFunc band = getPrintBand();
        int bpr = type == 1 ? p.width : p.width * 3;
        int b = band ? band(p.width, gJob.band.data(), bpr, gJob.row, rows, type, gJob.palette) : 4;
        if (b) {
            finishJob(b);
            return false;
        }
        gJob.row += rows;
    }
    gProgress = static_cast<int>(int64_t(gJob.row) * 100 / std::max(1, p.height));
    if (gJob.row >= p.height) {
        finishJob(0);
        return false;
    }
    return true;
}

int drapePrintProgress() { return gProgress; }
const DrapePrintPage &drapePrintJobPage() { return gJob.active ? gJob.page : gLastPage; }
int drapeLastPrintResult() { return gLastResult; }

// libQprint gives error codes, no text of its own: its message is this
// program's words for the code.
std::string drapePrintErrorText(int code)
{
    const char *cause = nullptr;
    switch (code) {
    case PRINT_ERR_CREATE: cause = "There is not enough memory for the page."; break;
    case PRINT_ERR_WRITE:
        if (getPrintToFile()) cause = "The file could not be written.";
        // The print command's own words say why (no such queue, a queue
        // that takes no jobs, no print program).
        else if (!gCommandWords.empty()) return std::string(drapeMessage(1118)) + "\n" + drapeMessage(1077) + "\n" + gCommandWords;
        else cause = "The print command failed (is the printer there?).";
        break;
    case PRINT_ERR_DATA: cause = "The page could not be made, or the file could not be put in its place."; break;
    case PRINT_ERR_TYPE: cause = "The printer type does not take the colours of the page."; break;
    default: cause = "The print library gave an unknown error."; break;
    }
    std::string text = std::string(drapeMessage(1118)) + "\n" + cause;
    // A print to a file names the file.
    if (getPrintToFile() && !gJobFile.empty() && (code == PRINT_ERR_WRITE || code == PRINT_ERR_DATA))
        text += "\n" + gJobFile;
    return text;
}

void cancelDrapePrint()
{
    if (gJob.active) finishJob(1);
}

int openDrapePreview(int maxSide, const std::string &headerField, DrapePreviewPage &out)
{
    out = DrapePreviewPage{};
    if (getNowPrinting() || gJob.active) return 221;
    const DrapeSettings &s = drapeSettings();
    int imgW = getImageX(), imgH = getImageY();
    if (getLandscapePrint()) std::swap(imgW, imgH);
    if (!hasModel() || !getShowImageData() || imgW <= 0 || imgH <= 0) return 221;
    // The paper as it comes out: a multiplied pair prints at the lower
    // horizontal resolution; the resolutions lowered until the page fits.
    const int a = drapePrintMultiplier(s.printerDpiX, s.printerDpiY);
    int dpiX = s.printerDpiX / a, dpiY = s.printerDpiY;
    const int fullW = drapePagePixels(s.printWidth, dpiX), fullH = drapePagePixels(s.printHeight, dpiY);
    if (fullW <= 0 || fullH <= 0) return 221;
    const double f = std::min(1.0, double(std::max(1, maxSide)) / std::max(fullW, fullH));
    dpiX = std::max(1, int(dpiX * f)), dpiY = std::max(1, int(dpiY * f));
    DrapePrintPage &p = out.page;
    p.type = p.printerType = 3;
    p.width = std::max(1, drapePagePixels(s.printWidth, dpiX));
    p.height = std::max(1, drapePagePixels(s.printHeight, dpiY));
    p.dpiX = dpiX, p.dpiY = dpiY;
    p.zoom = std::min(double(p.height) / imgH, double(p.width) / imgW);
    p.immediate = true;
    p.bigBands = gBigBands;
    if (s.printTitle) p.headerRows = drapeHeaderRows(s.printTitleMm > 0 ? s.printTitleMm : 5, dpiY, int(imgH * p.zoom));
    p.headerText = p.headerRows ? drapeHeaderText(headerField) : std::string();
    if (!setupPrintBuf()) {
        out = DrapePreviewPage{};
        return 2;
    }
    out.width = p.width, out.height = p.height, out.dpiX = dpiX, out.dpiY = dpiY;
    return 0;
}

int renderDrapePreviewRows(const DrapePreviewPage &preview, int x, int y, int width, int rows, unsigned char *dest,
                           int destBytesPerRow)
{
    const DrapePrintPage &p = preview.page;
    if (!dest || p.width <= 0 || x < 0 || y < 0 || width <= 0 || rows <= 0 || x + width > p.width ||
        y + rows > p.height)
        return 6;
    // A job that ended since the preview opened took the print buffer with
    // it: the rows come from the drape as it stands.
    if (!getPrintBuf() && !getNowPrinting() && !setupPrintBuf()) return 221;
    const unsigned char *buf = getPrintBuf();
    const int bw = getPrintBufWidth(), bh = getPrintBufHeight();
    if (!buf || bw <= 0 || bh <= 0) return 221;
    for (int r = 0; r < rows; r++) std::memset(dest + size_t(r) * destBytesPerRow, 255, size_t(width) * 3);
    int row = y;
    if (row < p.headerRows) {
        // The header band, drawn whole, gives the rows of it asked for.
        std::vector<unsigned char> band;
        unsigned char palette[768];
        int got = 0, type = 0;
        if (int r = renderDrapePageBand(p, 0, &got, &type, band, palette)) return r;
        const int end = std::min(y + rows, got);
        for (; row < end; row++) {
            unsigned char *o = dest + size_t(row - y) * destBytesPerRow;
            if (type == 1) {
                const unsigned char *in = band.data() + size_t(row) * p.width + x;
                for (int c = 0; c < width; c++) std::memcpy(o + 3 * c, palette + 3 * in[c], 3);
            } else {
                std::memcpy(o, band.data() + (size_t(row) * p.width + x) * 3, size_t(width) * 3);
            }
        }
        row = std::max(row, p.headerRows);
    }
    if (row >= y + rows) return 0;
    // The drape's rows at the page's zoom, as the page renderer's bands
    // hold them (white beyond the rendered drape).
    const int imageRow = row - p.headerRows;
    const int renderedW = std::min(p.width, static_cast<int>(std::floor(bw * p.zoom + 1e-9)));
    const int renderedH = std::min(p.height - p.headerRows, static_cast<int>(std::floor(bh * p.zoom + 1e-9)));
    if (x >= renderedW || imageRow >= renderedH) return 0;
    const bool filter = getFilterImage();
    const int order = getRenderByteOrder();
    if (!filter) setFilterImage(true);
    setRenderByteOrder(1);
    renderImage(dest + size_t(row - y) * destBytesPerRow, destBytesPerRow, 3, x, imageRow,
                std::min(width, renderedW - x), y + rows - row, renderedH, p.dpiX, p.dpiY, buf, bw * 3, bw, bh, 0,
                p.zoom, 0, 0);
    setRenderByteOrder(order);
    setFilterImage(filter);
    return 0;
}

void closeDrapePreview(DrapePreviewPage &preview)
{
    if (preview.width > 0 && !getNowPrinting()) freePrintBuf();
    preview = DrapePreviewPage{};
}

std::vector<std::string> drapePrintcapFiles;

std::vector<std::string> readPrintcap() { return printcapQueues(drapePrintcapFiles, 20); }

const char *printProfilePath(const char *profileName, int qualityMode, int horizontalResolution)
{
    static std::string path;
    const std::string folder = drapeCommonFolder() + "/profile/";
    std::vector<std::string> tries;
    if (profileName && *profileName) {
        tries.push_back(folder + profileName + "." + std::to_string(qualityMode / 1000) + "." +
                        std::to_string(horizontalResolution / 1000));
        tries.push_back(folder + profileName);
    }
    // By the kind of the printer type.
    const std::string &type = drapeSettings().printerType;
    if (type.find("PostScript") != std::string::npos || type.find("TIFF") != std::string::npos)
        tries.push_back(folder + "TIFF");
    if (type.find("PNG") != std::string::npos) tries.push_back(folder + "PNG");
    path = "screen";
    for (const std::string &t : tries)
        if (access(t.c_str(), R_OK) == 0) {
            path = t;
            break;
        }
    return path.c_str();
}
