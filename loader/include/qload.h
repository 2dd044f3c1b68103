/* libQload: the loader registry, the loader protocol and the shared helpers.
 *
 * Every export is a plain C function. State is kept per thread: one thread
 * runs one load at a time, different threads load independently. */
#ifndef QLOAD_H
#define QLOAD_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel layouts delivered by loadBand. */
enum {
    LOADER_BILEVEL = 0, /* 1 bit per pixel, most significant bit first, 1 = set (dark) */
    LOADER_INDEXED = 1, /* 1 byte per pixel, palette valid */
    LOADER_RGB = 2,     /* R, G, B */
    LOADER_RGBA = 7     /* R, G, B, A */
};

/* Result codes of tryLoad and loadBand. */
enum {
    LOADER_OK = 0,
    LOADER_NO_MEMORY = 2,     /* out of memory, or the decoder failed */
    LOADER_CANNOT_READ = 3,   /* cannot open or read; temporary file or outside step failed */
    LOADER_BUSY = 4,          /* nested load running; JPEG decoding error in loadBand */
    LOADER_UNSUPPORTED = 5,   /* a variant of the format that is not supported */
    LOADER_NOT_THIS = 6,      /* not this loader's format */
    LOADER_DAMAGED = 7,       /* damaged, truncated, or dimensions out of limits */
    LOADER_STOP = 8           /* never returned by a loader: callers stop trying */
};

#define LOADER_COUNT 70 /* returnLoaderFunctions returns this after registering */

typedef int (*TryLoadFn)(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY,
                         int *mulX, int *mulY, unsigned char palette[768], char *info, char *bottomUp,
                         int *firstPart, int mode);
typedef int (*LoadBandFn)(unsigned char *buffer, int rows, int stride);
typedef int (*EndLoadFn)(void);

/* Registry and detection. */
int returnLoaderFunctions(int index, const char *path);
void registerLoader(TryLoadFn tryLoad, LoadBandFn loadBand, EndLoadFn endLoad);
TryLoadFn getTryLoad(void);
LoadBandFn getLoadBand(void);
EndLoadFn getEndLoad(void);
const char *returnLoaderString(int index);
const char *returnLoaderStringNoLogo(int index);
const char *returnLoaderStringJustLogo(int index);
int validForDobbyExtraction(int index);
int isDrapeProject(int index);

/* Settings (per thread). A setter stores and returns a private copy. */
const char *llibSetTmpDir(const char *dir);
const char *llibGetTmpDir(void);
const char *llibSetGzipCommand(const char *cmd);
const char *llibGetGzipCommand(void);
const char *llibSetUnzipCommand(const char *cmd);
const char *llibGetUnzipCommand(void);
const char *llibSetMsExpandCommand(const char *cmd);
const char *llibGetMsExpandCommand(void);
const char *llibSetVectorPreviewCommand(const char *cmd);
const char *llibGetVectorPreviewCommand(void);
/* Why the vector-preview command failed the last time it ran on this
 * thread, in words: "PROGRAM ended with status N", "PROGRAM was ended by a
 * signal", "PROGRAM cannot be started" or "PROGRAM wrote no picture", then,
 * after ":\n", what it wrote on its output and error output (which never
 * goes to the terminal); "" when it last ran well or has not run. */
const char *llibGetConverterFailure(void);

/* Registration exports, one per loader. */
void registerLoadGIF(void);
void registerLoadPNG(void);
void registerLoadPCX(void);
void registerLoadJPEG(void);
void registerLoadTIFF(void);
void registerLoadSophisC(void);
void registerLoadSophisI(void);
void registerLoadBonas(void);
void registerLoadSchleicher(void);
void registerLoadWeave(void);
void registerLoadPBM(void);
void registerLoadStaubli(void);
void registerLoadStaubliJC3(void);
void registerLoadStaubliJC5(void);
void registerLoadStaubliJC4network(void);
void registerLoadStaubliJC4email(void);
void registerLoadTis(void);
void registerLoadGrosse(void);
void registerLoadEAT(void);
void registerLoad1858III(void);
void registerLoadWIF(void);
void registerLoadAVLJ1P(void);
void registerLoadBMP(void);
void registerLoadPUN(void);
void registerLoadQTE(void);
void registerLoadVaritexPAT(void);
void registerLoadIAMPAT(void);
void registerLoadIAMBBI(void);
void registerLoadTakemuraDAT(void);
void registerLoadSometDOP(void);
void registerLoadSometCOP(void);
void registerLoadSophisW(void);
void registerLoadVamatexPID(void);
void registerLoadVamatexPIW(void);
void registerLoadQTEMOT(void);
void registerLoadTongYuanDY(void);
void registerLoadPignoneARM(void);
void registerLoadUWF(void);
void registerLoadDrape(void);
void registerLoadFabric(void);
void registerLoadUPT(void);
void registerLoadStaubliZC5(void);
void registerLoadQTZ(void);
void registerLoadDoStyle(void);
void registerLoadSMIT(void);
void registerLoadAPF(void);
void registerLoadColorado(void);
void registerLoadNedgraphicsPAT(void);
void registerLoadDoWeaveDES(void);
void registerLoadTakemuraCGS(void);
void registerLoadNissan(void);
void registerLoadSometARM(void);
void registerLoadMotongPAT(void);
void registerLoadMotongSTI(void);
void registerLoadPanter(void);
void registerLoadDoTech(void);
void registerLoadMus(void);
void registerLoadNedgraphicsDES(void);
void registerLoadVectorPreview(void);
void registerLoadStaubliJC4loom(void);
void registerLoadWBF(void);
void registerLoadWB(void);
void registerLoadPAL(void);
void registerLoadDIS(void);
void registerLoadORG(void);
void registerLoadBonasCompressed(void);
void registerLoadPhotoshopACO(void);
void registerLoadPhotoshopACB(void);
void registerLoadTsudakomaDP5(void);

/* Keyword tables of the fabric and weave previews, built by the first
 * returnLoaderFunctions call of each thread. */
void initLoadFabric(void);
void initLoadWeave(void);

/* Helpers. */
char *fgetsDosMac(char *buf, int size, FILE *f);
char *removeHead(char *line);
char *removeLast(char *s);
unsigned long readCompressedData(const char *line, unsigned char *dst, unsigned long dstSize, FILE *f);
int skipCompressedData(const char *line, FILE *f);
void copyTableEqualY(unsigned char *rows, int rowBytes, int count, const int *table);
int tolowerAZ(int c);
void stringToLower(char *s);
const char *getRelativePath(const char *fromPath, const char *toPath);
int crcUWF(int crc, const unsigned char *data, int len);
void reverseNegateBytes(unsigned char *data, int len, int negate);
void setVerboseXML(int on);
char *parseOneLineTagXML(char *line, const char *tag);
const unsigned char *loadImgCheckHeader(const char *path);
int64_t loadImgLastFilesize(void);

/* The variant of its format that the reader refused `path` for (with
 * LOADER_UNSUPPORTED, or LOADER_NOT_THIS where that is the reader's code for
 * it), in words ("a BMP compressed with RLE8"), when the
 * reader named it; "" otherwise. Valid until the next registration of a
 * loader in the thread. */
const char *loaderUnsupportedVariant(const char *path);

/* Why a picture did not load, in words ("the file ends early", "not a
 * picture mantel reads", ...): the file at `path` is looked at first
 * (missing, not a regular file, empty, unreadable), then the loader's return
 * `code` (LOADER_NOT_THIS or any unknown code: not a picture `program` reads,
 * "the program" when `program` is null; LOADER_NOT_THIS on a file that
 * begins as a JPEG, PNG, GIF or TIFF picture: damaged or ends early). "" for LOADER_OK on a readable
 * file. The text stays valid until the next call in the thread. */
const char *loaderFailureReason(const char *path, int code, const char *program);

/* 1 when the picture the thread's last JPEG load read ended before its last
 * row: the decoder made the missing rows up (grey) and loadBand still
 * returned LOADER_OK. 0 otherwise; each JPEG probe clears it. */
int loadImageEndedEarly(void);

#ifdef __cplusplus
}
#endif

#endif
