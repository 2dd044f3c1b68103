// Weak stand-ins for the browser and weave-editor calls of the setup file.
#include "pending/setup_links.h"
#include "shell/setupkeys.h"

// Until the browsers exist their values are the settings themselves.
__attribute__((weak)) int *getImageBrowseSortRef() { return &setupValues[SK_BROWSE_IMAGE_SORT].i[0]; }
__attribute__((weak)) int *getWeaveBrowseSortRef() { return &setupValues[SK_BROWSE_WEAVE_SORT].i[0]; }
__attribute__((weak)) int *getFabricBrowseSortRef() { return &setupValues[SK_BROWSE_FABRIC_SORT].i[0]; }
__attribute__((weak)) int getImageBrowseDisplay() { return setupValues[SK_BROWSE_IMAGE_DISPLAY].i[0]; }
__attribute__((weak)) int getImageBrowseFilterFlag() { return setupValues[SK_BROWSE_WITH_FILTER].i[0]; }
__attribute__((weak)) void updateWeaveMenus(int) {}
__attribute__((weak)) void setSpinEntryInt(int, int *) {}
__attribute__((weak)) void setSpinEntryByte(int, unsigned char *) {}
__attribute__((weak)) int fontCoversTestCharacters(const char *, int, int) { return 1; }
