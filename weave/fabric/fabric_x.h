// Connects the fabric model to the program's windows (X side): the titles,
// the property spin entries and the card-name fields.
#pragma once

// Titles are built from the program state and set on the shell of the mode's
// window; `programTitle` begins the main window's title.
void installWindowTitleSink(const char *programTitle);
