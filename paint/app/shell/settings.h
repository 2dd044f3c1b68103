// pictol's settings: 55 process-wide values with built-in defaults, read from
// and written back to ".velmor" in the home directory (a file the weaving and
// drape programs use for their own keys as well). Every part of the program
// reads them through the accessors below.
#pragma once

#include <QtCore/QString>

class QFont;

enum class SettingType { String, Int, Bool, Float, Pair, FontStatus, PrintStatus };

enum SettingKey {
#define SETTING(name, text, type, def, acc) SK_##name,
#include "settings_keys.inc"
#undef SETTING
    SK_COUNT
};

struct SettingKeyRow {
    const char *name;       // without "#" and "="
    const char *text;       // "#NAME=" as written in the file
    SettingType type;
    const char *defaultText;
    const char *accessors;  // blank separated; empty: none
};

// The key table in its fixed order (SK_COUNT rows).
const SettingKeyRow *settingsKeyTable();

// Gives the settings their built-in values; the screen resolution comes from
// the primary screen (a QGuiApplication should exist; else 96 dpi is assumed).
void setDefaultSettings();

// Every setting back to its value at program start (the table's defaults;
// the font weights 50 and 0) and no settings file remembered.
void restoreBuiltInSettings();

// The screen's physical resolution in thousandths of a dpi (x, y).
void measuredScreenDpi(int *x, int *y);

// --- reader and writer ---
// Reads the settings file; remembers the path for writeSettings also when the
// file cannot be opened. Hands the loader, print and icon library their
// settings in every case. True when the file was read.
bool readSettings(const QString &path);
// Rewrites the remembered settings file; `language` gives MESSAGES_FILE
// ("ita" -> "ita.txt"). Lines of other programs stay as they are. The file is
// replaced atomically (mode 0600); on any failure it stays as it was and
// false is returned.
bool writeSettings(const char *language);
const QString &settingsFilePath();

bool lineStartsWithKey(const QString &line, int key);
QString valueAfterKey(const QString &line, int key);

// --- accessors ---
QString &getPathImages();
QString &getMessagesFile();
int getFontNormalPointSize();
int getFontSmallPointSize();
QString getImageFormat();
int getClearIconCacheDays();
bool getRulerOn();
bool getHideSaveMenu();
int getScreenXDpi();
int getScreenYDpi();
QString getAcrobatCommand();
QString getWwwBrowserCommand();
bool getMetricSystem();
// PRINT_COMMAND with every "-P" option naming the printer, kept for later
// calls; empty (the setting unchanged) for a name the command cannot carry
// (see printerNamePassable).
QString getPrintCommand(const QString &printerName);
// Whether the print command can carry the printer name: false for a name
// with blanks or control characters.
bool printerNamePassable(const QString &printerName);
QString getPrinterNamePrintcap();
bool getFixWritePermissions();
QString getPrinterType();
bool getBrowseWithFilter();
bool getOpenWithBrowse();
QString getFontXft();
int getFontItalic();
int getFontWeight();
int getDefMainWidth();
int getDefMainHeight();
int getDefBrowseWidth();
int getDefBrowseHeight();
int getBrowseImageDisplay();
float getPrintLeftBorder();
float getPrintUpperBorder();
float getPrintWidth();
float getPrintHeight();
// The page and the queue the user confirmed in the print dialog, kept as
// these settings and written to the settings file (the language as it is):
// the next run's print dialog starts with them. False when the file could
// not be written.
bool keepPrintSetup(double leftMM, double upperMM, double widthMM, double heightMM, const QString &queue);
int getNumRecentFiles();
int getDivideRecentFilesIcon();
bool getRecentFileWithPath();
bool getShowRecentFilesDetail();
bool getShowRecentFilesDate();
bool getHideLoadRecent();
bool getHideLoadMenu();
bool getKeepColormap();
int getFirstPaletteColor();
bool getFilenamePathInWindowTitle();
QString getGhostscriptCommand();
int getInterfaceZoom();
bool getPaintPenPreview();
int getMultiProcessorSupport();
bool getDebugBrowse();
int getBrowseImageSort();
int getPrintFontItalic();
int getPrintFontWeight();
QString getFontPrintXft();
bool getPaintIntegerView();

// --- setters ---
void setBrowseImageDisplayFlag(int mask, bool on);
void setBrowseImageSort(int value);
void setBrowseWithFilter(int value);
// "PNG files (*.png)" -> IMAGE_FORMAT "png"; the filter is cut in place.
void setImageFormatFromFilter(QString &filter);

// Help document language: "IT", "TR" or "EN"; the full form also "CHI", "CHT".
QString docLanguageCode();
QString docLanguageCodeFull();

// The point size at which the font's ascent (height less descent) is closest
// to `height` pixels; the font keeps the last size tried.
int fontPointSizeForHeight(QFont &font, int height);

// The value the program uses for a key, as text: the accessor's value
// (booleans 0/1, floats with two decimals, pairs as two numbers, font status
// keys as "italic bold"); keys without accessor give their stored value.
QString settingValueText(int key);
// The stored value as the writer puts it after the key text.
QString settingStoredText(int key);
