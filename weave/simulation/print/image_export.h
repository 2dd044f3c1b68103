// Image files through the print library's file writers: an image in memory
// (printImageToFile) or one a band renderer draws (printRenderedToFile), each
// as a print job whose settings are switched to the export and put back at
// its end. Also the image flip of the pattern editor and the loader.
#pragma once

#include "simulation/print/print_job.h"

struct _XImage;

// Writes `image` (depth 1, 8, 24 or 32) through the file-writer slot named
// `slotName` ("PNG", "JPEG", ...). 1 when the file was written, or when the
// job goes on in the background (its end shows the result); 0 when the job
// could not start or the file was not written (a full disk, a folder that
// cannot be written: lastExportStatus tells). With `ownsImage` the image
// is destroyed at the end.
int printImageToFile(const char *fileName, _XImage *image, const char *slotName, const unsigned char *palette,
                     int dpiX1000, int dpiY1000, int ownsImage, int outputType);
// Writes width x height packed RGB pixels (3 bytes each, rows top down)
// through the writer slot at 100 dpi: true when the file was written.
bool printRgbToFile(const char *fileName, unsigned char *rgb, int width, int height, const char *slotName);
// Writes what `renderer` draws at the caller's size, resolution, type and
// options; with a palette and type RGB the bands are mapped to it and the
// file is indexed. 1 as printImageToFile; 0 while a job or a rendered export
// runs, or when the file was not written.
int printRenderedToFile(const char *fileName, bandRenderer renderer, const char *slotName, int pixelType, int width,
                        int height, int dpiX1000, int dpiY1000, int outputType, int title, int legendMode, int cutMode,
                        int faceBack, const unsigned char *palette, int paletteCount, int quality,
                        const char *profileName, int profileDpiX1000, int profileDpiY1000);
// Set before printRenderedToFile: that export is drawn at natural size
// whatever the view's scale (cleared by the call). Textures take it: they
// hold a whole number of repeats at their resolution and must tile.
extern int renderedExportAtNaturalSize;
// The job status of the last export that ended or was refused (0 written,
// 3 the file could not be written, 4 the job did not start, ...).
int lastExportStatus();
// Sets lastExportStatus to -1 (no export since).
void forgetExportStatus();
// The words for an export's failed status: 3 and 4 (the file not written
// or not handed over: a full disk) message 143, the others the job's
// status text.
const char *exportFailureText(int status);
// For a file destination: 1 when `name` can be written (a file made to find
// out is removed again); 0 with message 161 otherwise.
int ensureOutputFileWritable(const char *name);
// The band renderer of printImageToFile: the image as one band.
int exportImageBandRenderer(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                            unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette);
void setImageExportMode(int on, const char *slotName, int dpiX1000, int dpiY1000);
void setRenderedExportMode(int on);
// The end of an export job (the job's status): permissions, the image, the
// settings back.
void endExportModes(int status);

// An image of the loader: pixels, size, bytes per row and pixel type (1 one
// byte, 2 RGB, 7 RGBA).
struct LoaderImageInfo {
    unsigned char *pixels = nullptr;
    int width = 0, height = 0, bytesPerRow = 0, pixelType = 1;
};
// Mode 1 turns the rows upside down; mode 0 reverses every row.
void flipImage(int mode, LoaderImageInfo *image);
