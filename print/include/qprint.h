/* libQprint: raster output through one registry of 116 printer slots.
 *
 * A program selects a slot (setPrinterFunctions), asks it for its
 * capabilities (the printerInfo callback), registers where the output goes
 * (setEnqueuePrintFile), and then pushes the image band by band through the
 * slot's initPrint, printBand and endPrint callbacks. Slots 0-6 write raster
 * files (PNG, GIF, JPEG, PbmPlus, PostScript, TIFF, BMP), slots 7-24 drive
 * Stylus printers through the library's own ESC/P2 driver and slots 25-115
 * hand a job file to one of the two outside printing programs.
 *
 * Callback selection, the software name, the repeat multipliers and the
 * bidirectional flag are kept per thread; destination, print command, remove
 * flag, writer switches and the matrix directory per process.
 */
#ifndef QPRINT_H
#define QPRINT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QPRINT_BUILDING)
#define QPRINT_API __attribute__((visibility("default")))
#else
#define QPRINT_API
#endif

/* Pixel types of jobs and bands. */
enum PrintPixelType {
    PRINT_BILEVEL = 0, /* 1 bit per pixel, most significant first; a set bit is ink */
    PRINT_INDEXED = 1, /* 1 byte per pixel, with a 768-byte palette */
    PRINT_COLOUR = 2,  /* file writers: 3-byte RGB; own ESC/P2 driver: 1-byte index */
    PRINT_RGB = 3,     /* 3 bytes per pixel */
    PRINT_RGBA = 7,    /* 4 bytes per pixel, straight alpha */
    PRINT_LAB = 8      /* CIE L*a*b*: L* 0..255, a* and b* signed bytes (TIFF only) */
};

/* Result codes of the callbacks. */
enum PrintResult {
    PRINT_OK = 0,
    PRINT_ERR_CREATE = 2, /* codec structure, encoder table or buffer cannot be made */
    PRINT_ERR_WRITE = 3,  /* temporary file, write, or print command failed */
    PRINT_ERR_DATA = 4,   /* no memory, no data, unwritable job type, failed copy */
    PRINT_ERR_TYPE = 6    /* band type above the job's, or a refused job type */
};

/* One entry of a resolution list. */
typedef struct PrinterResolution {
    int maxDots; /* largest extent in dots accepted at this resolution */
    int dpi1000; /* dots per inch times 1000 */
} PrinterResolution;

/* The per-thread state block that the register functions return. */
typedef struct PrintThreadState PrintThreadState;

/* printerInfo: bandTypes (at least 5 entries), their count, horizontal and
 * vertical resolution lists (at least 7 entries each) with their counts, the
 * three page margins in millimetres, whether the caller asks for a file
 * name, the display name, and the colour profile name (NULL for the file
 * writers). */
typedef void (*PrinterInfoFunc)(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
                                PrinterResolution *resY, int *nResY, int *marginA, int *marginB,
                                int *marginC, int *isFileOutput, const char **name,
                                const char **colorProfileName);
typedef int (*InitPrintFunc)(int type, int microWeave, int width, int height, int dpiX1000,
                             int dpiY1000, int pageOffsetX, int pageOffsetY);
/* The band and palette may be changed by the writer (TIFF: the band's bytes,
 * GIF: the palette's first two entries). */
typedef int (*PrintBandFunc)(int width, unsigned char *data, int bytesPerRow, int firstRow,
                             int rowCount, int type, unsigned char *palette);
typedef int (*EndPrintFunc)(int cancel);

/* ---- Set-up ---- */

/* Stores the pointer to the dither matrix directory (not copied) and
 * returns 115, the highest slot number. */
QPRINT_API int initPrintLib(const char *matrixDirectory);
QPRINT_API extern const char *matrixPath;

QPRINT_API void setSoftwareNamePlib(const char *name); /* pointer kept, not copied */
QPRINT_API const char *getSoftwareNamePlib(void);     /* "Velmor" when none is set */
QPRINT_API void setSystemPlib(int mulX, int mulY);
QPRINT_API int getSystemPlibX(void);
QPRINT_API int getSystemPlibY(void);
QPRINT_API void setBidirectionalPrinting(int flag);
QPRINT_API int getBidirectionalPrinting(void);
QPRINT_API int setTiffLZW(int flag);
QPRINT_API int setPNGcompression(int level);
// The PNG level set last (-1 before any call), for a writer that sets its own
// level for one file and puts the program's back.
QPRINT_API int getPNGcompression(void);
QPRINT_API void setPNGfilter(int allFilters);

/* ---- Slot selection ---- */

/* Selects a slot for the calling thread. Returns the address of the
 * thread's state block; a slot outside 0..115 changes nothing and returns
 * the slot number itself. */
QPRINT_API intptr_t setPrinterFunctions(int slot);
QPRINT_API PrintThreadState *registerPrinter(PrinterInfoFunc printerInfo, InitPrintFunc initPrint,
                                             PrintBandFunc printBand, EndPrintFunc endPrint);
QPRINT_API PrinterInfoFunc getPrinterInfo(void);
QPRINT_API InitPrintFunc getInitPrint(void);
QPRINT_API PrintBandFunc getPrintBand(void);
QPRINT_API EndPrintFunc getEndPrint(void);

/* The register function of each slot, in slot order. */
#define QPRINT_SLOTS(X) \
    X(0, registerPNG) \
    X(1, registerGIF) \
    X(2, registerJPEG) \
    X(3, registerPbmPlus) \
    X(4, registerPostScript) \
    X(5, registerTIFF) \
    X(6, registerBMP) \
    X(7, registerStylus) \
    X(8, registerStylusPro) \
    X(9, registerStylusProXL) \
    X(10, registerStylus800) \
    X(11, registerStylus850) \
    X(12, registerStylus1520) \
    X(13, registerStylus3000) \
    X(14, registerStylusPhoto) \
    X(15, registerStylusPhoto700) \
    X(16, registerStylusPhotoEX) \
    X(17, registerStylus5000) \
    X(18, registerStylusPhoto750) \
    X(19, registerStylusPhoto1200) \
    X(20, registerStylusPhoto870) \
    X(21, registerStylusPhoto1270) \
    X(22, registerStylusPhoto790) \
    X(23, registerStylusPhoto890) \
    X(24, registerStylusPhoto1290) \
    X(25, registerStylusPhotoEX3GutP) \
    X(26, registerHPDeskJet850CGP) \
    X(27, registerHPDeskJet1100CGP) \
    X(28, registerHPDeskJet1120CGP) \
    X(29, registerHPDeskJet1220CGP) \
    X(30, registerHPCP1700CGP) \
    X(31, registerPIXMAiP4000GutP) \
    X(32, registerPIXMAiP4100GutP) \
    X(33, registerPIXMAiP4200GutP) \
    X(34, registerPIXMAiP4300GutP) \
    X(35, registerPIXMAiP4500GutP) \
    X(36, registerPIXMAiP5000GutP) \
    X(37, registerPIXMAiP5200GutP) \
    X(38, registerPIXMAiP5300GutP) \
    X(39, registerPIXMAiP6000DGutP) \
    X(40, registerPIXMAiP6700GutP) \
    X(41, registerPIXMAiP8500GutP) \
    X(42, registerPIXMAiX5000GutP) \
    X(43, registerPIXMAPro9500GutP) \
    X(44, registerPIXMAMP150GutP) \
    X(45, registerPIXMAMP160GutP) \
    X(46, registerPIXMAMP170GutP) \
    X(47, registerPIXMAMP180GutP) \
    X(48, registerPIXMAMP500GutP) \
    X(49, registerPIXMAMP520GutP) \
    X(50, registerPIXMAMP610GutP) \
    X(51, registerPIXMAMP700GutP) \
    X(52, registerPIXMAMP710GutP) \
    X(53, registerPIXMAMP730GutP) \
    X(54, registerPIXMAMP740GutP) \
    X(55, registerPIXMAMP750GutP) \
    X(56, registerPIXMAMP760GutP) \
    X(57, registerPIXMAMP770GutP) \
    X(58, registerPIXMAMP780GutP) \
    X(59, registerPIXMAMP790GutP) \
    X(60, registerPIXMAMP830GutP) \
    X(61, registerStylusProXLGP) \
    X(62, registerStylus3000GP) \
    X(63, registerStylusPro5500GP) \
    X(64, registerStylus9000GP) \
    X(65, registerStylusC70GP) \
    X(66, registerStylusC80GP) \
    X(67, registerStylus880GP) \
    X(68, registerStylusC64GP) \
    X(69, registerStylusC82GP) \
    X(70, registerStylusC88GutP) \
    X(71, registerStylus670GP) \
    X(72, registerStylus1160GP) \
    X(73, registerStylusCX3200GP) \
    X(74, registerStylusPhoto870GP) \
    X(75, registerStylusPhoto1270GP) \
    X(76, registerStylusPhoto890GP) \
    X(77, registerStylusPhoto1290GP) \
    X(78, registerStylusPhoto830GP) \
    X(79, registerStylusPhoto935GP) \
    X(80, registerStylusPhoto950GP) \
    X(81, registerStylusPhoto2100GP) \
    X(82, registerStylusPhoto2200GP) \
    X(83, registerStylusR200GP) \
    X(84, registerStylusR300GP) \
    X(85, registerStylusRX500GP) \
    X(86, registerStylusRX600GP) \
    X(87, registerStylusCX6600GutP) \
    X(88, registerStylusR200GutP) \
    X(89, registerStylusR230GutP) \
    X(90, registerStylusR270GutP) \
    X(91, registerStylusR285GutP) \
    X(92, registerStylusR290GutP) \
    X(93, registerStylusR350GutP) \
    X(94, registerStylusR360GutP) \
    X(95, registerStylusR390GutP) \
    X(96, registerStylusD68GutP) \
    X(97, registerStylusDX3850GutP) \
    X(98, registerStylusDX8400GutP) \
    X(99, registerStylusR800GutP) \
    X(100, registerStylusB300GutP) \
    X(101, registerStylusB500DNGutP) \
    X(102, registerStylusPhoto1290GutP) \
    X(103, registerStylusPhotoP50GutP) \
    X(104, registerStylusPhotoT60GutP) \
    X(105, registerStylusPhotoL1800GutP) \
    X(106, registerStylus1400GutP) \
    X(107, registerStylusR1800GutP) \
    X(108, registerStylusR1900GutP) \
    X(109, registerStylusR2000GutP) \
    X(110, registerStylusR2400GutP) \
    X(111, registerStylusR3000GutP) \
    X(112, registerStylusD120GutP) \
    X(113, registerStylusME300GutP) \
    X(114, registerPS2A4GutP) \
    X(115, registerPS2A3GutP) \
    /* end */

#define QPRINT_DECLARE_REGISTER(slot, fn) QPRINT_API PrintThreadState *fn(void);
QPRINT_SLOTS(QPRINT_DECLARE_REGISTER)
#undef QPRINT_DECLARE_REGISTER

/* ---- Destination and hand-over ---- */

/* Stores copies of destination and command (NULL clears either) and the
 * remove flag, and forgets the last hand-over's failure; returns the flag. */
QPRINT_API int setEnqueuePrintFile(const char *destination, const char *command, int doRemove);
/* Arguments that the print command receives before the spool path (a
 * queue option and its name, a job title), copied; NULL or 0 clears them.
 * setEnqueuePrintFile clears them too. */
QPRINT_API void setEnqueuePrintArguments(const char *const *args, int count);
/* Whether handed-over files are made writable for everybody (the programs'
 * FIX_WRITE_PERMISSIONS setting; 0, the default, follows the umask); returns
 * the flag. */
QPRINT_API int setFixWritePermissionsPlib(int flag);
QPRINT_API const char *getRegistredDstFile(void);
QPRINT_API const char *getRegistredCommandStr(void);
QPRINT_API int getRegistredDoRemove(void);

/* Hands a finished temporary file on: renames or copies it to the
 * registered destination, or runs the print command on it. Returns 0, 3
 * (the command failed) or 4 (no file, no destination, copy failed). */
QPRINT_API int enqueuePrintFile(const char *tempPath);
/* Why the print command of the last hand-over failed, in words: how it
 * ended and what it wrote on its standard error (which also goes on to the
 * program's own); "" when it did not fail. Valid until the next hand-over. */
QPRINT_API const char *getPrintCommandFailure(void);
/* The system's words for why the file of the last job could not be written
 * or handed over ("No space left on device"): the job's first failure; ""
 * when the file went well. Forgotten by setEnqueuePrintFile and when a job
 * starts its file. */
QPRINT_API const char *getPrintFileFailure(void);
/* What the print system says of `queue` once a job was handed to it: 1
 * the printer is stopped (its jobs wait in the queue), 0 it takes them, -1
 * not known (no queue named, no such queue, no print system answering).
 * Asks the print system's lpstat, at most 10 s. */
QPRINT_API int getPrintQueueStopped(const char *queue);
/* Removes from this user's print job folder the files of jobs whose
 * printing program has ended (nobody holds them any more); files a running
 * job uses stay. Each job does it first; the programs do it at their start.
 * Returns the number of files removed. */
QPRINT_API int sweepPrintJobFolder(void);
/* What the print command of the last hand-over wrote on its standard output
 * (a queue's "request id is ..."), its last kilobyte without the final line
 * break, whether it failed or not; "" when it wrote nothing or no command
 * ran. Valid until the next hand-over. */
QPRINT_API const char *getPrintCommandOutput(void);
/* Removes the file when the remove flag is set and either no destination
 * is registered or `force` is non-zero; always frees the malloc'ed path. */
QPRINT_API void removeFileFreeFilename(char *path, int force);
/* Copies src to dst (through a temporary file beside dst and a rename);
 * returns 1 on success, 0 on failure. */
QPRINT_API int copyMoveFile(const char *src, const char *dst, int removeSource, int makeWritable);

/* ---- Utilities ---- */

QPRINT_API const char *getPrintFileSuffix(int slot);
QPRINT_API void fixFilenameSuffix(char *name, char separator, const char *suffix);
QPRINT_API void antialiasImage(const unsigned char *src, int srcStride, unsigned char *dst,
                               int dstStride, const unsigned char *palette, int width, int height);

#ifdef __cplusplus
}
#endif

#endif /* QPRINT_H */
