// Settings handed to the loader and print libraries at start-up.
#include "shell/config.h"
#include "shell/setupkeys.h"

#if defined(Q_HAVE_QLOAD)
#include "qload.h"
#endif
#if defined(Q_HAVE_QPRINT)
#include "qprint.h"
#endif

// The print library's share of the start-up settings: its writer options,
// and (from main, once the product name is known) the software name.
void handSettingsToPrintLibrary() {
#if defined(Q_HAVE_QPRINT)
    setTiffLZW(setupInt(SK_TIFF_LZW));
    setPNGcompression(setupInt(SK_COMPRESS_LEVEL_PNG));
    setPNGfilter(setupInt(SK_FILTER_PNG));
    setFixWritePermissionsPlib(setupInt(SK_FIX_WRITE_PERMISSIONS));
#endif
}

void handSoftwareNameToPrintLibrary() {
#if defined(Q_HAVE_QPRINT)
    setSoftwareNamePlib(softwareName);
#endif
}

void handSettingsToLibraries() {
#if defined(Q_HAVE_QLOAD)
    llibSetTmpDir(tmpDir.c_str());
    llibSetGzipCommand(setupStr(SK_GZIP_COMMAND));
    llibSetUnzipCommand(setupStr(SK_UNZIP_COMMAND));
    llibSetMsExpandCommand(setupStr(SK_MSEXPAND_COMMAND));
    llibSetVectorPreviewCommand(setupStr(SK_VECTOR_PREVIEW_COMMAND));
#endif
    handSettingsToPrintLibrary();
}
