// Stand-ins: Project and image loading and saving. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

int loadDrapeFile(const char *, int) { return 0; }
void setDrapeIconFolders(const std::string &, const std::string &, const std::string &) {}
void switchOffPrintResolutionTextures() {}
void loadCB(Widget, XtPointer, XtPointer) {}
void saveCB(Widget, XtPointer, XtPointer) {}
void savePreviousCB(Widget, XtPointer, XtPointer) {}
void doSaveCB(Widget, XtPointer, XtPointer) {}
void setFilePathCB(Widget, XtPointer, XtPointer) {}
void loadProjectCB(Widget, XtPointer, XtPointer) {}
void setImageTypeCB(Widget, XtPointer, XtPointer) {}
void setImageSizeCB(Widget, XtPointer, XtPointer) {}
void setBrowseLoadCB(Widget, XtPointer, XtPointer) {}
void quickSaveCB(Widget, XtPointer, XtPointer) {}
void setFSBtitleCB(Widget, XtPointer, XtPointer) {}
void loadRecentCB(Widget, XtPointer, XtPointer) {}
void fsbNewDirCB(Widget, XtPointer, XtPointer) {}
