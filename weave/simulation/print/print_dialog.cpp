#include "simulation/print/print_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/profiles.h"
#include "fabric/name_templates.h"
#include "fabric/fabric_state.h"
#include "qbase/safefile.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_job.h"
#include "simulation/print/print_preview.h"
#include "printcap/printcap.h"
#include "qbase/process.h"

std::vector<std::string> printQueueNames;
int selectedQueue = 0;
std::vector<std::string> printcapFiles;
PrintDialogUi printDialogUi;
int printImageWidth = 0, printImageHeight = 0, printLeftOffset = 0, printTopOffset = 0;
std::string printProfilePath;
std::string customProfileName;
int customProfileDpiX = 0, customProfileDpiY = 0;

namespace {

bool printDialogStarted = false;  // initPrintDialog has run

// Placeholders of the command form; replaced as text, never through printf.
constexpr const char *kQueueMark = "\x01Q";
constexpr const char *kCopiesMark = "\x01C";
constexpr const char *kLeftMark = "\x01L";
constexpr const char *kTopMark = "\x01T";
constexpr const char *kPpiMark = "\x01P";
constexpr const char *kTitleMark = "\x01N";

void replaceAll(std::string &s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

bool nameHas(const char *what) {
    const char *n = printSettings.printerName;
    return n && std::strstr(n, what);
}

std::string fileNamePart(const char *path) {
    if (!path) return {};
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string directoryOf(const char *path) {
    std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string withoutSuffix(std::string name) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The title's file name: the file of the job's kind.
std::string titleFileName() {
    SetupKey key = SK_PATH_FABRIC;
    switch (printSettings.printKind) {
    case 2: key = SK_PATH_COLORS; break;
    case 1: key = SK_PATH_WEAVES; break;
    case 20: key = SK_PATH_IMAGES; break;
    default: break;
    }
    const std::string name = fileNamePart(setupPath(key));
    return printSettings.printKind == 20 ? name : hideFileExtension(name);
}

int copiesNow() {
    const int n = printDialogUi.copies ? printDialogUi.copies() : 1;
    return std::max(1, n);
}

// The folder of a destination kind: 1 the desktop, 2 the temporary folder,
// 3 the folder of PRINT_OTHER_DST=, 5 the USB medium; empty for the others
// (and a missing medium).
std::string destinationDir(int kind) {
    switch (kind) {
    case 1:
        return desktopDir.empty() ? std::string(getenv("HOME") ? getenv("HOME") : "") + "/Desktop" : desktopDir;
    case 2:
        return tmpDir.empty() ? "/tmp" : tmpDir;
    case 3:
        return directoryOf(setupPath(SK_PRINT_OTHER_DST));
    case 5: {
        const char *usb = findUsbMediaDir();
        return usb ? usb : "";
    }
    default:
        return {};
    }
}


int lastMatching(const std::vector<PrinterResolution> &list, int dpi) {
    int found = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].dpi1000 == dpi) found = int(i);
    return found;
}

}  // namespace

void readPrinterInfo(PrintSettings &ps) {
    PrinterInfoFunc info = getPrinterInfo();
    if (!info) return;
    int types[8] = {}, nTypes = 0, nx = 0, ny = 0;
    PrinterResolution rx[16] = {}, ry[16] = {};
    const char *profile = nullptr;
    info(types, &nTypes, rx, &nx, ry, &ny, &ps.printMarginTop, &ps.printMarginBottom, &ps.printMarginLeft,
         &ps.isFileOutput, &ps.printerName, &profile);
    ps.printerProfileName = profile;
    ps.acceptedPixelTypes.assign(types, types + std::clamp(nTypes, 0, 8));
    ps.resolutionListX.assign(rx, rx + std::clamp(nx, 0, 16));
    ps.resolutionListY.assign(ry, ry + std::clamp(ny, 0, 16));
}

void readPrintcap(const std::vector<std::string> &files) {
    printQueueNames = printcapQueues(files.empty() ? printcapFiles : files, 20);
    if (selectedQueue >= int(printQueueNames.size())) selectedQueue = 0;
}

std::vector<std::string> printServerQueues() {
    std::vector<std::string> queues;
    std::string out;
    // A machine without the client programs, or a server that does not
    // answer, names no queue: the printcap's stay. A server far away is
    // given a few seconds, so that the dialog does not hang on it.
    if (!qbase::runProgramCapturing({"timeout", "5", "lpstat", "-e"}, &out, 64 * 1024).ok()) return queues;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string name = out.substr(at, end - at);
        at = end + 1;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.pop_back();
        // A queue's name is one word; anything else is a remark of the program.
        if (name.empty() || name.find_first_of(" \t:") != std::string::npos) continue;
        queues.push_back(name);
    }
    return queues;
}

std::string printServerDefault;

std::string printServerDefaultQueue() {
    std::string out;
    if (!qbase::runProgramCapturing({"timeout", "5", "env", "LC_ALL=C", "lpstat", "-d"}, &out, 64 * 1024).ok())
        return {};
    // "system default destination: NAME"; "no system default destination"
    // names none.
    static const std::string kLead = "system default destination:";
    const size_t at = out.find(kLead);
    if (at == std::string::npos) return {};
    std::string name = out.substr(at + kLead.size());
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    name.erase(0, first);
    const size_t end = name.find_first_of(" \t\r\n");
    if (end != std::string::npos) name.resize(end);
    return name;
}

void refreshPrintQueues(bool server) {
    readPrintcap();
    if (!server) return;
    printServerDefault = printServerDefaultQueue();
    for (const std::string &q : printServerQueues()) {
        if (printQueueNames.size() >= 20) break;
        if (std::find(printQueueNames.begin(), printQueueNames.end(), q) == printQueueNames.end())
            printQueueNames.push_back(q);
    }
}

std::string initialQueueName(const std::vector<std::string> &queues, const char *setupName,
                             const std::string &serverDefault) {
    const std::string wanted = setupName ? setupName : "";
    if (!wanted.empty() && std::find(queues.begin(), queues.end(), wanted) != queues.end()) return wanted;
    // The built-in "lp" names no queue the user chose: on a machine without
    // it, every print would end with "does not exist".
    if (!wanted.empty() && wanted != "lp") return wanted;
    // Where the user chose none, the print server's default is the queue
    // the user's other programs print to: not the first of the list.
    if (!serverDefault.empty() && std::find(queues.begin(), queues.end(), serverDefault) != queues.end())
        return serverDefault;
    return queues.empty() ? std::string() : queues.front();
}

std::string printCommandFromTemplate(const char *templ) {
    std::string t = templ ? templ : "";
    std::string out;
    // The queue option is a word of its own: "-P" or "-d" inside a program's
    // path (/opt/my-drivers/lpr) is not one.
    auto findOption = [&t](const char *name) {
        for (size_t at = t.find(name); at != std::string::npos; at = t.find(name, at + 1))
            if (at == 0 || t[at - 1] == ' ' || t[at - 1] == '\t') return at;
        return std::string::npos;
    };
    size_t option = findOption("-P");
    if (option == std::string::npos) option = findOption("-d");
    if (option != std::string::npos) {
        out = t.substr(0, option + 2) + "\"" + kQueueMark + "\"";
        size_t rest = option + 2;
        while (rest < t.size() && t[rest] != ' ' && t[rest] != '\t' && t[rest] != '\n') ++rest;
        out += t.substr(rest);
    } else {
        out = t;  // no queue option: the template as it stands, no queue added
    }
    // The copies: the template's own "%d".
    const size_t copies = out.find("%d");
    if (copies != std::string::npos) out.replace(copies, 2, kCopiesMark);
    if (nameHas("PostScript") || nameHas("TIFF")) replaceAll(out, "-o raw", "      ");
    if (nameHas("TIFF")) {
        out += std::string(" -o position=top-left -o page-left=") + kLeftMark + " -o page-top=" + kTopMark +
               " -o ppi=" + kPpiMark + " ";
        out += " -o nofitplot ";
    }
    out += std::string(" -T \"") + kTitleMark + "\" ";
    return out;
}

PrintCommand fillPrintCommand(const std::string &form, const char *queue, int copies, double leftBorderMm,
                              double topBorderMm, int dpiX1000) {
    PrintCommand c;
    c.queue = queue ? queue : "";
    c.title = std::string(productName[0] ? productName : "Quillmark") + ": " + titleFileName();
    c.tiffPositions = form.find(kLeftMark) != std::string::npos;
    std::string numbers = form;
    replaceAll(numbers, kCopiesMark, std::to_string(copies));
    replaceAll(numbers, kLeftMark, std::to_string(int(leftBorderMm / 0.35277777777777775)));
    replaceAll(numbers, kTopMark, std::to_string(int(topBorderMm / 0.35277777777777775)));
    replaceAll(numbers, kPpiMark, std::to_string(dpiX1000 / 1000));
    c.shown = c.command = numbers;
    replaceAll(c.shown, kQueueMark, c.queue);
    replaceAll(c.shown, kTitleMark, c.title);
    replaceAll(c.command, kQueueMark, "$QUILLO_PRINT_QUEUE");
    replaceAll(c.command, kTitleMark, "$QUILLO_PRINT_TITLE");
    return c;
}

const char *currentPrinterName() {
    if (printDialogUi.queueField) {
        static std::string typed;
        const char *field = printDialogUi.queueField();
        typed = field ? field : "";
        // A name typed with blanks around it is the same name.
        while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.pop_back();
        typed.erase(0, typed.find_first_not_of(" \t") == std::string::npos ? typed.size() : typed.find_first_not_of(" \t"));
        if (!typed.empty()) return typed.c_str();
    }
    if (printQueueNames.empty()) return nullptr;
    return printQueueNames[size_t(std::clamp(selectedQueue, 0, int(printQueueNames.size()) - 1))].c_str();
}

PrintCommand currentPrintCommand() {
    const char *templ = setupStr(SK_PRINT_COMMAND) ? setupStr(SK_PRINT_COMMAND) : "";
    const char *queue = currentPrinterName();
    if (!queue) {
        // No queue: the command itself with the copies only.
        std::string form = templ;
        const size_t copies = form.find("%d");
        if (copies != std::string::npos) form.replace(copies, 2, kCopiesMark);
        PrintCommand c = fillPrintCommand(form, nullptr, copiesNow(), 0, 0, 0);
        return c;
    }
    return fillPrintCommand(printCommandFromTemplate(templ), queue, copiesNow(), setupReal(SK_PRINT_LEFT_BORDER),
                            setupReal(SK_PRINT_UPPER_BORDER), printSettings.printResolutionX);
}

bool buildPrintCommand() {
    PrintSettings &ps = printSettings;
    ps.destination.clear();
    ps.destinationError.clear();
    ps.jobQueue.clear();
    const bool exporting = ps.imageExportActive || ps.renderedExportActive;
    if (ps.previewActive) {
        setEnqueuePrintFile(nullptr, nullptr, 0);
        return true;
    }
    if (setupInt(SK_PRINT_TO_FILE) || exporting) {
        const int kind = exporting ? ps.exportOutputType : setupInt(SK_PRINT_FILE_DST);
        const std::string name = exporting ? fileNamePart(ps.exportFileName.c_str()) : ps.printFileName;
        if (kind == 0) {
            // The floppy: the copy command takes the page and "a:NAME".
            ps.destination = "a:" + name;
            const char *copy = setupStr(SK_COPY_TO_DOS_COMMAND);
            setEnqueuePrintFile(ps.destination.c_str(), copy, copy && *copy ? 1 : 0);
            return true;
        }
        if (kind >= 4 && kind != 5) {
            setEnqueuePrintFile(nullptr, nullptr, 0);
            return true;
        }
        if (exporting && kind == 3) {
            ps.destination = ps.exportFileName;
        } else {
            const std::string dir = destinationDir(kind);
            if (dir.empty()) return false;  // no USB medium
            // A fresh home has no Desktop yet: the page would be rendered and
            // then lost. The folder is made; when it cannot be, the user is
            // told which.
            if (!qbase::makeFolders(dir, 0755)) {
                ps.destinationError = std::string(message(9)) + "\n" + dir + ": " + std::strerror(errno);
                return false;
            }
            ps.destination = dir + "/" + name;
        }
        setEnqueuePrintFile(ps.destination.c_str(), nullptr, 0);
        return true;
    }
    const PrintCommand c = currentPrintCommand();
    // The queue printed to is the one the setup keeps, typed or chosen.
    if (!c.queue.empty()) setSetupStr(SK_PRINTER_NAME_PRINTCAP, c.queue.c_str());
    std::printf("print command: %s\n", c.shown.c_str());
    std::fflush(stdout);
    // The queue and the title are outside text: the command refers to them.
    setenv("QUILLO_PRINT_QUEUE", c.queue.c_str(), 1);
    setenv("QUILLO_PRINT_TITLE", c.title.c_str(), 1);
    setEnqueuePrintFile(nullptr, c.command.c_str(), 1);
    ps.jobQueue = c.queue;
    return true;
}

const char *pixelTypeName(int type) {
    switch (type) {
    case 0: return message(227);
    case 1: return message(235);
    case 2: return message(228);
    case 3: return message(229);
    case 7: return message(266);
    case 8: return message(534);
    default: return "";
    }
}

int pixelTypePosition() {
    const PrintSettings &ps = printSettings;
    int found = 0;
    for (size_t i = 1; i < ps.acceptedPixelTypes.size(); ++i)
        if (ps.acceptedPixelTypes[i] == ps.printPixelType) found = int(i);
    return found;
}

void selectPrinter(int slot, int fill) {
    PrintSettings &ps = printSettings;
    if (slot < 0 || slot >= ps.printerSlotCount) return;
    if (ps.previewActive) {
        registerPreviewPrinter();
    } else if (setPrinterFunctions(slot) == intptr_t(slot) && slot != 0) {
        return;
    }
    readPrinterInfo(ps);
    if (fill == 0 || ps.imageExportActive || ps.renderedExportActive) return;
    ps.selectedPrinterSlot = slot;
    // The current pixel type when the printer takes it, else its first.
    ps.printPixelTypeIndex = pixelTypePosition();
    if (ps.printPixelTypeIndex < int(ps.acceptedPixelTypes.size()) &&
        ps.acceptedPixelTypes[size_t(ps.printPixelTypeIndex)] != ps.printPixelType)
        ps.printPixelTypeIndex = 0;
    ps.printPixelType = ps.acceptedPixelTypes.empty() ? 0 : ps.acceptedPixelTypes[size_t(ps.printPixelTypeIndex)];
    if (!ps.isFileOutput || ps.previewActive) {
        selectPrintResolutionX(lastMatching(ps.resolutionListX, ps.printResolutionX));
        selectPrintResolutionY(lastMatching(ps.resolutionListY, ps.printResolutionY));
    } else {
        // A file writer takes any resolution: the extents of its list.
        if (!ps.resolutionListX.empty()) ps.printableWidth = ps.resolutionListX.front().maxDots;
        if (!ps.resolutionListY.empty()) ps.printableHeight = ps.resolutionListY.front().maxDots;
        if (ps.printResolutionX < 10000) selectPrintResolutionX(0);
        if (ps.printResolutionY < 10000) selectPrintResolutionY(0);
    }
    if (!ps.previewActive && !nameHas("PostScript") && !nameHas("TIFF") &&
        setupInt(SK_PRINT_TO_FILE) != ps.isFileOutput) {
        setSetupInt(SK_PRINT_TO_FILE, ps.isFileOutput);
        if (printDialogUi.showPrintToFile) printDialogUi.showPrintToFile();
    }
    if (printDialogUi.refreshLists) printDialogUi.refreshLists();
}

void selectPrintResolutionX(int i) {
    PrintSettings &ps = printSettings;
    if (i < 0 || i >= int(ps.resolutionListX.size())) return;
    ps.printResolutionX = ps.resolutionListX[size_t(i)].dpi1000;
    ps.printableWidth = ps.resolutionListX[size_t(i)].maxDots;
}

void selectPrintResolutionY(int i) {
    PrintSettings &ps = printSettings;
    if (i < 0 || i >= int(ps.resolutionListY.size())) return;
    ps.printResolutionY = ps.resolutionListY[size_t(i)].dpi1000;
    ps.printableHeight = ps.resolutionListY[size_t(i)].maxDots;
}

void selectPrintPixelType(int i) {
    PrintSettings &ps = printSettings;
    if (i < 0 || i >= int(ps.acceptedPixelTypes.size())) return;
    ps.printPixelType = ps.acceptedPixelTypes[size_t(i)];
    ps.printPixelTypeIndex = i;
    if (!ps.isFileOutput) {
        selectPrintResolutionX(lastMatching(ps.resolutionListX, ps.printResolutionX));
        selectPrintResolutionY(lastMatching(ps.resolutionListY, ps.printResolutionY));
    }
}

void initPrintDialog() {
    PrintSettings &ps = printSettings;
    setBidirectionalPrinting(1);
    ps.printerName = nullptr;
    readPrintcap();
    selectedQueue = 0;
    const char *wanted = setupStr(SK_PRINTER_NAME_PRINTCAP);
    for (size_t i = 0; wanted && i < printQueueNames.size(); ++i)
        if (printQueueNames[i] == wanted) selectedQueue = int(i);
    loadPrintResultTexts();
    // Every slot once (the window side lists their names), then the setup's.
    resetPrinterSelection();
    selectPrinterFromSetup();
    const int slot = printSettings.selectedPrinterSlot;
    ps.printResolutionX = 0;
    ps.printResolutionY = 0;
    selectPrinter(slot, 1);
    int x = setupInt(SK_PRINTER_XDPI), y = setupInt(SK_PRINTER_YDPI);
    if (ps.isFileOutput) {
        if (x >= 10000) ps.printResolutionX = x;
        if (y >= 10000) ps.printResolutionY = y;
    } else {
        selectPrintResolutionX(lastMatching(ps.resolutionListX, x));
        selectPrintResolutionY(lastMatching(ps.resolutionListY, y));
    }
    selectPrintPixelType(setupInt(SK_PRINT_MODE));
    selectPrintColorProfile();
    applyPrintGeometry();
    printDialogStarted = true;
}

void keepPrintChoicesInSetup() {
    if (!printDialogStarted) return;
    // The print queue chosen; none when the printcap file names none.
    const char *queue = currentPrinterName();
    setSetupStr(SK_PRINTER_NAME_PRINTCAP, queue ? queue : "");
    // The printer, its resolution and output type, unless a preview or an
    // export holds another printer for the moment.
    const PrintSettings &ps = printSettings;
    if (ps.previewActive || ps.imageExportActive || ps.renderedExportActive || !ps.printerName) return;
    setSetupStr(SK_PRINTER_TYPE, ps.printerName);
    if (ps.printResolutionX > 0) setSetupInt(SK_PRINTER_XDPI, ps.printResolutionX);
    if (ps.printResolutionY > 0) setSetupInt(SK_PRINTER_YDPI, ps.printResolutionY);
    setSetupInt(SK_PRINT_MODE, ps.printPixelTypeIndex);
}

// The word a print of this kind adds to the fabric's name.
const char *printKindNamePart(int kind) {
    switch (kind) {
    case 1:
    case 5:
    case 27:
    case 46: return "_draft";
    case 2: return "_colours";
    case 20: return "_design";
    default: return "";
    }
}

std::string printOutputName() {
    const PrintSettings &ps = printSettings;
    // The output name: the dialog's file-name field, else the fabric's name.
    std::string name;
    if (printDialogUi.fileNameField) {
        const char *field = printDialogUi.fileNameField();
        name = field ? field : "";
    }
    // The fabric's name: a fabric not saved yet carries the placeholder
    // name, and the name it was given in its data, when it has one, says more.
    std::string fabric = withoutSuffix(fileNamePart(setupPath(SK_PATH_FABRIC)));
    if ((fabric.empty() || fabric == message(195)) && !fabricProperties.fabricName.empty()) {
        fabric = fabricProperties.fabricName;
        for (char &c : fabric)
            if (c == '/' || c == '\n') c = '_';
    }
    // A name the user typed is used as typed. Kept as asked before for a
    // field the user did not type (empty, at the placeholder name or at the
    // name the dialog filled in): the fabric's name, and for what is not the
    // fabric itself a word for it, so that the draft printed to a file does
    // not replace the fabric printed to one.
    const bool typed = printDialogUi.fileNameTyped && printDialogUi.fileNameTyped() && !name.empty();
    bool fabricNamed = false;
    for (const char *part : {"", "_draft", "_colours", "_design"})
        fabricNamed = fabricNamed || withoutSuffix(name) == fabric + part;
    if (!typed && (name.empty() || withoutSuffix(name) == message(195) || fabricNamed)) {
        name = fabric;
        if (!name.empty() && name != message(195)) name += printKindNamePart(ps.printKind);
    }
    // Mend: a '/' in the name would write into another folder.
    for (char &c : name)
        if (c == '/') c = '_';
    if (name.empty()) name = message(195);
    // The file carries the suffix of what is written into it: the file
    // writers' own and the PostScript printer's ".ps".
    if (ps.selectedPrinterSlot >= 0 && getPrintFileSuffix(ps.selectedPrinterSlot)) {
        std::vector<char> buffer(name.size() + 16);
        std::memcpy(buffer.data(), name.c_str(), name.size() + 1);
        fixFilenameSuffix(buffer.data(), '.', getPrintFileSuffix(ps.selectedPrinterSlot));
        name = buffer.data();
    }
    return name;
}

void updatePrintInfoText() {
    PrintSettings &ps = printSettings;
    const std::string name = printOutputName();
    if (setupInt(SK_PRINT_TO_FILE)) ps.printFileName = name;
    char line[1200];
    std::snprintf(line, sizeof line, "%s: %s\n%s: %s\n%s: %d x %d dpi\n", message(223),
                  ps.printerName ? ps.printerName : "", message(224), pixelTypeName(ps.printPixelType), message(63),
                  ps.printResolutionX / 1000, ps.printResolutionY / 1000);
    std::string text = line;
    if (setupInt(SK_PRINT_TO_FILE)) {
        const int kind = setupInt(SK_PRINT_FILE_DST);
        text += std::string(message(230)) + "\n";
        if (kind == 0)
            text += "A:";
        else
            text += destinationDir(kind);
        // Destination 4 writes no file: "/name" would name one in the root.
        if (kind != 4) text += "/" + name;
        if (ps.isFileOutput) {
            std::snprintf(line, sizeof line, "\n%d x %d",
                          int(ps.printResolutionX * setupReal(SK_PRINT_WIDTH) / 25400 + 0.5),
                          int(ps.printResolutionY * setupReal(SK_PRINT_HEIGHT) / 25400 + 0.5));
            text += line;
        }
    } else {
        text += message(31);
    }
    text += std::string("\n") + message(1211) + ": " +
            (printProfilePath.empty() ? std::string(message(760)) : fileNamePart(printProfilePath.c_str()));
    ps.infoText = text;
    if (printDialogUi.showInfoText) printDialogUi.showInfoText(text.c_str());
}

PrintGeometry correctPrintGeometry(double left, double top, double width, double height, int printableWidth,
                                   int printableHeight, int dpiX, int dpiY, int marginLeft, int marginTop) {
    PrintGeometry g;
    g.left = left;
    g.top = top;
    g.width = width;
    g.height = height;
    if (dpiX <= 0 || dpiY <= 0) return g;
    const int pageW = int((long long)printableWidth * 25400 / dpiX);
    const int pageH = int((long long)printableHeight * 25400 / dpiY);
    const double want[4] = {std::max(left, double(marginLeft)), std::max(top, double(marginTop)),
                            std::min(std::max(width, 0.0), double(pageW)), std::min(std::max(height, 0.0), double(pageH))};
    double *value[4] = {&g.left, &g.top, &g.width, &g.height};
    for (int i = 0; i < 4; ++i) {
        // Up to a millimetre off is left as typed (inch fields round to
        // tenths, and a driver takes that much of its margin).
        if (std::fabs(*value[i] - want[i]) <= 1.0) continue;
        *value[i] = want[i];
        g.changed |= 1 << i;
        if (i < 2) ++g.beeps;
    }
    const int L = int(g.left), T = int(g.top);
    if (L + g.width > pageW) {
        g.width = std::min(std::max(pageW - L, 0), pageW);
        g.changed |= 4;
        ++g.beeps;
    }
    if (T + g.height > pageH) {
        g.height = std::min(std::max(pageH - T, 0), pageH);
        g.changed |= 8;
        ++g.beeps;
    }
    g.imageWidth = std::min(65520, int(dpiX * g.width / 25400 + 0.5));
    g.imageHeight = int(dpiY * g.height / 25400 + 0.5);
    g.leftOffset = int((long long)L * dpiX / 25400);
    g.topOffset = int((long long)T * dpiY / 25400);
    return g;
}

PrintGeometry applyPrintGeometry() {
    const PrintSettings &ps = printSettings;
    updatePrintInfoText();
    PrintGeometry g =
        correctPrintGeometry(setupReal(SK_PRINT_LEFT_BORDER), setupReal(SK_PRINT_UPPER_BORDER), setupReal(SK_PRINT_WIDTH),
                             setupReal(SK_PRINT_HEIGHT), ps.printableWidth, ps.printableHeight, ps.printResolutionX,
                             ps.printResolutionY, ps.printMarginLeft, ps.printMarginTop);
    setupValues[SK_PRINT_LEFT_BORDER].r[0] = g.left;
    setupValues[SK_PRINT_UPPER_BORDER].r[0] = g.top;
    setupValues[SK_PRINT_WIDTH].r[0] = g.width;
    setupValues[SK_PRINT_HEIGHT].r[0] = g.height;
    printImageWidth = g.imageWidth;
    printImageHeight = g.imageHeight;
    printLeftOffset = g.leftOffset;
    printTopOffset = g.topOffset;
    if (g.changed) updatePrintInfoText();
    return g;
}

void fullPagePrint() {
    const PrintSettings &ps = printSettings;
    setupValues[SK_PRINT_LEFT_BORDER].r[0] = ps.printMarginLeft;
    setupValues[SK_PRINT_UPPER_BORDER].r[0] = ps.printMarginTop;
    if (ps.printResolutionX > 0) setupValues[SK_PRINT_WIDTH].r[0] = int((long long)ps.printableWidth * 25400 / ps.printResolutionX);
    if (ps.printResolutionY > 0)
        setupValues[SK_PRINT_HEIGHT].r[0] = int((long long)ps.printableHeight * 25400 / ps.printResolutionY);
}

std::string findPrintColorProfile(const char *name, int dpiX, int dpiY) {
    const std::string profiles = commonDir + "/profile/";
    const std::string colours = directoryOf(setupPath(SK_PATH_COLORS));
    auto readable = [](const std::string &p) { return access(p.c_str(), R_OK) == 0; };
    std::vector<std::string> tries;
    if (name && *name) {
        tries.push_back(profiles + name + "." + std::to_string(dpiX / 1000) + "." + std::to_string(dpiY / 1000));
        tries.push_back(profiles + name);
    }
    const char *queue = currentPrinterName();
    if (queue && (nameHas("PostScript") || nameHas("TIFF"))) {
        tries.push_back(profiles + queue);
        tries.push_back(profiles + "TIFF");
        tries.push_back(colours + "/" + queue);
        tries.push_back(colours + "/TIFF");
    }
    if (nameHas("PNG")) {
        tries.push_back(profiles + "PNG");
        tries.push_back(colours + "/PNG");
    }
    for (const std::string &t : tries)
        if (readable(t)) return t;
    return profiles + "screen";
}

void selectPrintColorProfile() {
    const PrintSettings &ps = printSettings;
    const bool custom = !customProfileName.empty();
    const char *name = custom ? customProfileName.c_str() : ps.printerProfileName;
    const int dx = custom ? customProfileDpiX : ps.printResolutionX, dy = custom ? customProfileDpiY : ps.printResolutionY;
    const std::string path = findPrintColorProfile(name, dx, dy);
    const char *selected = selectColorProfile(name && *name ? name : "screen", dx, dy);
    printProfilePath = selected && *selected ? selected : (access(path.c_str(), R_OK) == 0 ? path : "");
}

int yarnLegendMode() {
    const int warp = setupInt(SK_PRINT_YARNS_WARP_WEFT, 0), weft = setupInt(SK_PRINT_YARNS_WARP_WEFT, 1);
    if (warp && weft) return 1;
    if (warp) return 2;
    if (weft) return 3;
    return 0;
}

const char *orientationIconName() {
    const bool landscape = setupInt(SK_LANDSCAPE_PRINT), mirrored = setupInt(SK_VERTICAL_MIRROR_PRINT);
    if (landscape) return mirrored ? "go-previous" : "go-next";
    return mirrored ? "go-up" : "go-down";
}

const char *printProfileOutputName() {
    static std::string name;
    const PrintSettings &ps = printSettings;
    if (!ps.printerProfileName || !*ps.printerProfileName) return nullptr;
    name = fileNamePart(findPrintColorProfile(ps.printerProfileName, ps.printResolutionX, ps.printResolutionY).c_str());
    return name.c_str();
}
