// The paint program's entry: settings, catalogue, the main window, the file
// named last on the command line, the event loop and the tidying up.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class PictolApp;

// Runs the program. The file argument is made absolute first; then the
// working directory becomes `programDir` (the program's own folder when
// empty), so that "../common" resolves in the run tree. Uses the running
// application object when there is one. Returns the event loop's exit code,
// 0 when no message catalogue can be loaded.
int pictolEntry(int argc, char **argv, const QString &programDir = QString());

// The absolute path of the last argument; empty without arguments.
QString fileArgument(int argc, char **argv);
// The catalogue of MESSAGES_FILE's language, else the English one; false
// when neither loads.
bool loadCatalogues();
// The folder the file dialogs start in: the configured image folder as it
// is; with the built-in setting the user's image folder (~/velmor/data/img,
// else the desktop's picture folder, else the home folder), never the
// program's own.
QString startImageFolder(const QString &configured);
// The suite's own place for the settings Qt keeps (Velmor/pictol); the
// first time, what an earlier run kept under Qt's name for no organisation
// is taken over. Before anything is written, a settings file or recent-file
// list that cannot be read as one is kept aside (see keptsettings.h): the
// words to show in the window at start.
QStringList useSuiteSettings();
// Opens (a raster file) or imports (a vector file) a readable file; else,
// with OPEN_WITH_BROWSE, opens the image browser.
void openStartFile(PictolApp *window, const QString &file);
