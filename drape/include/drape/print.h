// mantel's printing without widgets: the print command, the output file's
// place, the page's geometry, the page renderer and the band producer that
// feed libQprint. The X side (print_x.cpp) reads the dialog into the
// settings and the engine's print state, schedules the steps and shows the
// messages.
#pragma once

#include <string>
#include <vector>

// ---- the print command ----
// The command run on the spool file: the user's template (shell syntax
// allowed) without its queue option and name, "-o raw" blanked out for
// PostScript and TIFF printer types, the first "%d" replaced by the copy
// count, and for TIFF the position options appended; the queue (the
// template's own "-P" or "-d", then the name) and the job title ("-T",
// "<title>: <file>") go in as separate arguments before the spool path.
// Without a queue the template stays whole and no argument is added.
struct DrapePrintCommand {
    std::string command;
    std::vector<std::string> args;
    bool tiff = false;
};
DrapePrintCommand buildDrapePrintCommand(const std::string &templ, const std::string &queue,
                                         const std::string &printerType, int copies, const std::string &title,
                                         const std::string &fileName, int leftPoints, int topPoints, int ppi);

// ---- the output file ----
// The folder a print to a file goes to: 2 "/tmp", 1 the desktop folder, 3
// the print-to-file folder (setting 170), 5 the export folder (setting 139);
// other destinations use the name as it stands. The name gets the print
// library's suffix of the slot first. The settings' folders may end in a
// file's name (the export folder names the last export, or "noname"):
// drapePrintFolders gives the folders themselves.
struct DrapePrintFolders {
    std::string desktop, printFiles, exportFolder;
};
std::string drapePrintFilePath(int destination, const std::string &name, const DrapePrintFolders &folders);
// The current folders of the settings.
DrapePrintFolders drapePrintFolders();
// Hands the destination to libQprint: the file of drapePrintFilePath when
// printing to a file; for a queue the print command with the queue's
// options and the title, which libQprint runs on the page when the job ends
// (its output and errors caught); false when there is nowhere to go.
bool enqueuePrintOutput(const std::string &outputName, const std::string &queue, int copies);
// The file a print to a file writes for the output name (the slot's suffix,
// the destination's folder); empty when printing to a queue or without a
// name.
std::string drapePrintTargetFile(const std::string &outputName);
// What the print command said in the last job to a queue: how it ended
// and its errors when it failed, else its output.
const std::string &drapePrintCommandWords();
// Where the last job to a queue went, for the status line: message 1111 and
// the queue (1112 and the command without a queue), with the command's
// words; empty when it failed or it was no job to a queue.
const std::string &drapePrintQueueNote();

// ---- the page ----
// The horizontal multiplier of a resolution pair (dpi x 1000).
int drapePrintMultiplier(int dpiX, int dpiY);
// The header's rows: mm x dpiY / 25400, at most a quarter of the printed
// image's height.
int drapeHeaderRows(int mm, int dpiY, int printedHeight);
// Millimetres to printer pixels.
int drapePagePixels(double mm, int dpi);
// The print size fields' unit: "mm" or "in".
const char *drapeUnitName(bool metric);
// Size field n (1..4: left, top, width, height): its label "%s (%s)" with
// the field's message and the unit name, and a value in millimetres as the
// field shows it (1 decimal in millimetres, 3 in inches).
std::string drapePrintSizeLabel(int n, bool metric);
std::string drapePrintSizeText(double mm, bool metric);
// The page header's line: the text, the time and the date by their
// switches, the owner, and the web address, led by the program's title
// while the address is still the maker's.
struct DrapeHeaderTime {
    const char *hour, *minute, *day, *month, *year;
};
std::string drapePageHeaderLine(const std::string &text, const DrapeHeaderTime &t);

struct DrapePrintPage {
    int type = 3;                  // delivered to the print library: 3 RGB, 7 RGBA (an indexed type prints as 3)
    int printerType = 3;           // the printer's own type (1 indexed)
    int width = 0, height = 0;     // page pixels (after the multiplier)
    int dpiX = 720000, dpiY = 720000;
    int left = 0, top = 0;
    int multiplier = 1;
    int headerRows = 0;
    bool immediate = false;
    bool bigBands = false;         // 65000 rows a band
    double zoom = 1;
    std::string headerText;
};
// Rows of the bands after the header.
int drapeBandRows(const DrapePrintPage &page);
// The print dialog's large-band switch: the jobs and the preview that start
// while it is on render bands of up to 65000 rows in place of 500.
void setDrapeBigBands(bool on);
bool getDrapeBigBands();
// Fills the band that starts at the row: the header band first (when the
// page has one), then the print buffer at the print zoom on white. Sets the
// rows and the delivered type (1 indexed with the palette, 3 RGB); 0, or 2
// when the band cannot be allocated, 6 without a type.
int renderDrapePageBand(const DrapePrintPage &page, int firstRow, int *rows, int *type,
                        std::vector<unsigned char> &band, unsigned char palette[768]);
// The header's text: the header field with the label placeholders, or the
// project's name and the image size.
std::string drapeHeaderText(const std::string &field);
// Draws the header text black on white into one byte per pixel (1 ink);
// set by the X side, none headless.
extern void (*drapeHeaderPainter)(unsigned char *pixels, int width, int rows, const std::string &text);

// ---- the job ----
enum DrapeJobStart { kJobRunning = 0, kJobNothing = -1, kJobRefused = -2 };
// The printer type chosen in the dialog: noted as libQprint's current
// writer when it is chosen, made the current writer again before a job
// (other writes select their own writer in between).
void noteChosenPrinterType();
void useChosenPrinterType();
// The colour-profile name the chosen printer type reports (the print
// resolution texture alternatives and the calibration marks are named
// after it); the printer's queue name when it reports none.
std::string chosenPrinterProfileName();
// printToPrinterCB "1" without widgets: the page from the settings and the
// engine's state, the textures for print, the print buffer, the job's start
// (libQprint's init). kJobRunning when steps follow, kJobNothing or
// kJobRefused when nothing started, else libQprint's error or 221 without an
// image. Every path that does not run the job puts the normal textures back.
int printDrape(const std::string &outputName, const std::string &queue, int copies, const std::string &headerField);
// Why a print to a file was refused (kJobRefused): the file's path, message
// 143 and the cause (its folder could not be made, or cannot be written).
// Empty after a job that started.
const std::string &drapePrintRefusal();
// The file the last print to a file wrote (empty when it was no print to a
// file, or it failed).
const std::string &drapePrintFileWritten();
// One step of the band producer; true while steps remain. After the last
// (or an error) the job is ended: libQprint's end, the normal textures, the
// print type restored, printing marked finished.
bool drapePrintStep();
// The running job's progress (0..100), its rows, and the result of the last
// job that ended (0 or an error code).
int drapePrintProgress();
const DrapePrintPage &drapePrintJobPage();
int drapeLastPrintResult();
// The text that tells the user why a job or a preview failed: message 1118
// and the cause of the print library's error code (never a bare number).
std::string drapePrintErrorText(int code);
// Ends a running job now (cancel).
void cancelDrapePrint();

// ---- the preview ----
// The page as the job would print it, at a resolution lowered until its
// longer side is at most `maxSide` pixels. It holds no pixels: the rows a
// window shows are rendered when it shows them (renderDrapePreviewRows).
struct DrapePreviewPage {
    int width = 0, height = 0;
    int dpiX = 0, dpiY = 0;
    DrapePrintPage page;
};
// The preview's page and the print buffer its rows come from. 0, 221
// without an image or while a job runs, 2 when the buffer cannot be made.
int openDrapePreview(int maxSide, const std::string &headerField, DrapePreviewPage &out);
// Rows y .. y + rows - 1, columns x .. x + width - 1 of the preview page in
// RGB, 3 bytes a pixel, into dest (its first row and column): the header's
// part, the drape at the page's zoom, white around it. 0, 221 without a
// drape, or the page renderer's error (nothing written then).
int renderDrapePreviewRows(const DrapePreviewPage &page, int x, int y, int width, int rows, unsigned char *dest,
                           int destBytesPerRow);
// The preview closed: its print buffer goes (unless a job uses it).
void closeDrapePreview(DrapePreviewPage &page);

// ---- the print dialog's services ----
// The files readPrintcap reads; empty: the system's printcap files.
extern std::vector<std::string> drapePrintcapFiles;
// The queue names of the first printcap file that opens, at most 20.
std::vector<std::string> readPrintcap();
// The colour-profile file for the print settings, tried as
// "<profile folder><name>.<quality mode / 1000>.<resolution / 1000>", then
// "<name>", then by the printer type's kind ("TIFF" for PostScript and TIFF,
// "PNG"); "screen" when none is readable. Its base name names the
// print-resolution texture alternatives.
const char *printProfilePath(const char *profileName, int qualityMode, int horizontalResolution);
