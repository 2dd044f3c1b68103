// Calls of the setup file into the browsers and the weave editor, which later
// issues build (weak stand-ins in setup_links.cpp, see pending.h).
#pragma once

// Browsers: the sort keys live in the browsers and are reached by pointer.
int *getImageBrowseSortRef();
int *getWeaveBrowseSortRef();
int *getFabricBrowseSortRef();
int getImageBrowseDisplay();
int getImageBrowseFilterFlag();
// Weave editor: rebuilds the weave menus (0: not the first call).
void updateWeaveMenus(int initial);

// Shell services of the settings issue (spin entries, font test), used by the
// start state and the setup writer.
void setSpinEntryInt(int n, int *value);
void setSpinEntryByte(int n, unsigned char *value);
int fontCoversTestCharacters(const char *family, int italic, int bold);
