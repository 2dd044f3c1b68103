// The print dialog's logic: the printer slots with their pixel types and
// resolutions, the print queues of the printcap file, the print command, the
// destination of printing to a file, the image geometry on the page and the
// colour profile of print colours. Logic only: the window side installs
// printDialogUi and shows what the settings hold.
#pragma once

#include <string>
#include <vector>

// The queues of the system (at most 20) and the chosen one.
extern std::vector<std::string> printQueueNames;
extern int selectedQueue;

// What the dialog's widgets hold and show. Each may stay null (headless).
struct PrintDialogUi {
    int (*copies)() = nullptr;                  // the copies field (slot 9)
    // The queue field: the name chosen from the system's queues or typed.
    const char *(*queueField)() = nullptr;
    const char *(*fileNameField)() = nullptr;   // the file-name field (slot 23)
    // True when the user typed the field's text (not filled by the dialog).
    bool (*fileNameTyped)() = nullptr;
    void (*refreshLists)() = nullptr;           // after selectPrinter with fill 1
    void (*showPrintToFile)() = nullptr;        // the rows that follow PRINT_TO_FILE=
    void (*showInfoText)(const char *text) = nullptr;
    void (*updateToggles)(bool init) = nullptr;  // the rows that follow the legend and title
    void (*updateOrientation)() = nullptr;       // the orientation button's arrow
    // DENSITY_TECH= changed (byUser: the toggle flipped it) or was read:
    // the toggle and the controls that follow it; `redisplay` the views too.
    void (*densityTechShown)(bool byUser, bool redisplay) = nullptr;
};
extern PrintDialogUi printDialogUi;

// Reads the queue names of the first printcap file that opens: `files`
// replaces the four system files (tests, qsim). Lines of up to 5000 bytes,
// '\' continues an entry, '#' lines are skipped, a name runs to the first
// '|' or ':'. At most 20 names.
void readPrintcap(const std::vector<std::string> &files = {});
// The files the start-up reads in place of the system's (empty: the system's).
extern std::vector<std::string> printcapFiles;
// The queues the print server names ("lpstat -e"), one a line; the queues of
// a private server (CUPS_SERVER) are in no printcap file of this machine.
// Empty when there is no such program or server.
std::vector<std::string> printServerQueues();
// The printcap's queues followed by those of the print server that the
// printcap does not name, at most 20; `server` false reads the printcap
// only (the start, which must not wait on a server).
void refreshPrintQueues(bool server);
// The name the queue field shows first: the setup's name when the system
// has that queue or the user gave it (it is not the built-in "lp"), else the
// print server's default queue when the list holds it, else the first queue
// of the system, else nothing.
std::string initialQueueName(const std::vector<std::string> &queues, const char *setupName,
                             const std::string &serverDefault = {});
// The print server's default queue ("lpstat -d"), empty when it names none.
std::string printServerDefaultQueue();
// The default the last refreshPrintQueues (true) found.
extern std::string printServerDefault;

// The print command made from a template: `shown` with the values filled in
// (the "print command:" line), `command` as it runs, the queue and the title
// referred to as the variables QUILLO_PRINT_QUEUE and QUILLO_PRINT_TITLE of
// the command's environment. Only the placeholders (queue, copies,
// page-left, page-top, ppi) are replaced; any other '%' stays.
struct PrintCommand {
    std::string shown, command, queue, title;
    bool tiffPositions = false;
};
// The template with the queue, title and TIFF placeholders, for the printer
// name and job kind of the settings.
std::string printCommandFromTemplate(const char *templ);
PrintCommand fillPrintCommand(const std::string &form, const char *queue, int copies, double leftBorderMm,
                              double topBorderMm, int dpiX1000);
// The command of a print to a printer now (PRINT_COMMAND=, the queue, the
// copies field); also what qsim print-command shows.
PrintCommand currentPrintCommand();

// The destination (or print command) of the job handed to the print library.
// False when the job cannot go there (destinationError says why when the
// folder cannot be made; the USB medium missing).
bool buildPrintCommand();

// The slot's capabilities into the settings; with fill 1 it becomes the
// selected slot and the lists are rebuilt. In preview the preview printer.
void selectPrinter(int slot, int fill);
struct PrintSettings;
// The current printer slot's pixel types, resolutions, margins, name and
// profile into `ps`.
void readPrinterInfo(PrintSettings &ps);
// The queue printed to: the queue field's name, else the chosen queue of
// the list; null when there is none.
const char *currentPrinterName();
void selectPrintResolutionX(int i);
void selectPrintResolutionY(int i);
void selectPrintPixelType(int i);
// The list position of the current pixel type (the last at 1 or later, else 0).
int pixelTypePosition();
const char *pixelTypeName(int type);
// The start-up set-up of the dialog's logic (queues, slots, setup values).
void initPrintDialog();
// The dialog's choices into the settings the setup file keeps: the print
// queue (empty when none is known), the printer type, its resolution and
// output type. Nothing before initPrintDialog has run.
void keepPrintChoicesInSetup();

// The information text: printer, type, resolution, destination and size in
// pixels or message 31 for a printer, the profile. Also names the output file.
// The name of the file that printing to a file writes: the file-name field,
// else (empty or the placeholder) the fabric's name, with the printer's suffix.
std::string printOutputName();
// What a print of this kind adds to the fabric's name ("_draft"; "" for the fabric).
const char *printKindNamePart(int kind);
void updatePrintInfoText();

// The image geometry on the page, in mm, checked against the printer.
struct PrintGeometry {
    double left = 0, top = 0, width = 0, height = 0;
    int beeps = 0;
    int changed = 0;  // bits 1, 2, 4, 8: left, top, width, height corrected
    int imageWidth = 0, imageHeight = 0, leftOffset = 0, topOffset = 0;  // pixels
};
PrintGeometry correctPrintGeometry(double left, double top, double width, double height, int printableWidth,
                                   int printableHeight, int dpiX1000, int dpiY1000, int marginLeft, int marginTop);
// The geometry of the settings (PRINT_LEFT_BORDER= ... PRINT_HEIGHT=) checked
// and stored back; the job size and offsets that printFabric passes.
PrintGeometry applyPrintGeometry();
extern int printImageWidth, printImageHeight, printLeftOffset, printTopOffset;
// The whole printable page as the print geometry.
void fullPagePrint();

// The colour profile file of a printer profile name at a resolution: the
// first readable of name.X.Y and name in the profile folder, the queue or
// "TIFF" for PostScript and TIFF printers, "PNG" for PNG, else "screen".
std::string findPrintColorProfile(const char *name, int dpiX1000, int dpiY1000);
// Makes the profile of the printer (or of a rendered export) current.
void selectPrintColorProfile();
extern std::string printProfilePath;
// The file-name part of the profile of the chosen print colour profile at
// the two print resolutions; null when no print profile is chosen.
const char *printProfileOutputName();
// A rendered export's own profile (empty: the printer's).
extern std::string customProfileName;
extern int customProfileDpiX, customProfileDpiY;

// The legend mode of PRINT_YARNS_WARP_WEFT= (0 none, 1 both, 2 warp, 3 weft).
int yarnLegendMode();
// The icon of the orientation button: "go-previous", "go-next", "go-up", "go-down".
const char *orientationIconName();
