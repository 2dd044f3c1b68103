// Connects the fabric model to the program's windows (X side): the titles,
// the property spin entries and the card-name fields.
#pragma once

// Titles are built from the program state and set on the shell of the mode's
// window; `programTitle` begins the main window's title.
void installWindowTitleSink(const char *programTitle);

// The three-button question (slot 46) whether a modified fabric is saved
// before another replaces it: OK saves first (656), Cancel discards (657),
// Help (the given message) keeps both as they were.
void askSaveFabricFirst(int helpMessage);
