// The key table, the built-in values and the accessors of pictol's settings.
#include "settings.h"
#include "settings_store.h"
#include "windowservices.h"

#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Built from the same list as enum SettingKey, so row k describes key k and the code below can
// index both directly.
const SettingKeyRow kTable[SK_COUNT] = {
#define SETTING(name, text, type, def, acc) {#name, text, SettingType::type, def, acc},
#include "settings_keys.inc"
#undef SETTING
};

// Fills the one member that the row's type uses and leaves the others alone; the two status types
// start at 0 0 whatever their default text says.
void setFromDefault(int k, SettingValue &v)
{
    const SettingKeyRow &row = kTable[k];
    switch (row.type) {
    case SettingType::String: v.s = QString::fromUtf8(row.defaultText); break;
    case SettingType::Int:
    case SettingType::Bool: v.i = std::atoi(row.defaultText); break;
    case SettingType::Float: v.f = float(std::atof(row.defaultText)); break;
    case SettingType::Pair: std::sscanf(row.defaultText, "%d %d", &v.a, &v.b); break;
    case SettingType::FontStatus: v.a = v.b = 0; break;
    case SettingType::PrintStatus: v.a = v.b = 0; break;
    }
}

SettingsStore makeStore()
{
    // Works on a local store and must not call settingsStore() or val(): it runs while the static
    // store there is being initialised, and re-entering that is undefined. The weights and the
    // empty file path come from the member initialisers.
    SettingsStore s;
    for (int k = 0; k < SK_COUNT; ++k) setFromDefault(k, s.v[k]);
    measuredScreenDpi(&s.v[SK_SCREEN_X_DPI].i, &s.v[SK_SCREEN_Y_DPI].i);
    s.v[SK_MULTI_PROCESSOR_SUPPORT].i = QThread::idealThreadCount();
    // valueAfterKey skips this many characters of a line; strlen counts bytes, which is the same
    // for keys in ASCII.
    for (int k = 0; k < SK_COUNT; ++k) s.keyLength[k] = int(std::strlen(kTable[k].text));
    return s;
}

// The stored settings answer for the main window until it installs itself.
class StoredWindowServices : public WindowServices {
public:
    // keyLine takes these values from windowServices(), so with no window installed a rewrite of
    // the settings file puts back the stored ones.
    QString getImagePath() const override { return getPathImages(); }
    bool rulerOn() const override { return getRulerOn(); }
    bool penPreview() const override { return getPaintPenPreview(); }
    bool keepOriginalCmap() const override { return getKeepColormap(); }
    bool integerView() const override { return getPaintIntegerView(); }
    int windowWidth() const override { return getDefMainWidth(); }
    int windowHeight() const override { return getDefMainHeight(); }
};

WindowServices *installedServices = nullptr;

// There is no range check: k must lie in 0 .. SK_COUNT - 1, so functions that take a key from
// outside test it first.
SettingValue &val(int k) { return settingsStore().v[k]; }

bool printerNameUsable(const QString &name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '_' || u == '@' || u == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

SettingsStore &settingsStore()
{
    // Built at the first call, from wherever it comes, so the screen is measured then. C++ makes
    // the initialisation itself thread-safe, but later reads and writes take no lock.
    static SettingsStore store = makeStore();
    return store;
}

const SettingKeyRow *settingsKeyTable() { return kTable; }

// Assigns into the existing object, so references handed out by getPathImages() and
// getMessagesFile() stay valid. The file path becomes empty too, and writeSettings then returns
// false until readSettings names a file. Installed window services are not touched.
void restoreBuiltInSettings() { settingsStore() = makeStore(); }

WindowServices &windowServices()
{
    static StoredWindowServices stored;
    return installedServices ? *installedServices : stored;
}

void setWindowServices(WindowServices *services) { installedServices = services; }

void measuredScreenDpi(int *x, int *y)
{
    double dx = 96.0, dy = 96.0;
    if (QGuiApplication::instance()) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            dx = screen->physicalDotsPerInchX();
            dy = screen->physicalDotsPerInchY();
        }
    }
    // Written as a negation so that NaN, for which a comparison with > is false, falls back to 96
    // along with zero and negatives; isfinite catches infinity. Without this lround could get
    // values it cannot convert.
    if (!(dx > 0) || !std::isfinite(dx)) dx = 96.0;
    if (!(dy > 0) || !std::isfinite(dy)) dy = 96.0;
    *x = int(std::lround(dx * 1000.0));
    *y = int(std::lround(dy * 1000.0));
}

// Resets just the keys and fields named here. Unlike restoreBuiltInSettings it leaves the other
// values, printWeight and the remembered file path as they are.
void setDefaultSettings()
{
    SettingsStore &s = settingsStore();
    for (int k = 0; k < SK_COUNT; ++k) s.keyLength[k] = int(std::strlen(kTable[k].text));
    s.v[SK_BROWSE_IMAGE_SORT].i = 0;
    s.v[SK_MULTI_PROCESSOR_SUPPORT].i = QThread::idealThreadCount();
    setFromDefault(SK_GHOSTSCRIPT_COMMAND, s.v[SK_GHOSTSCRIPT_COMMAND]);
    s.v[SK_FONT_NORMAL_PT].i = 100;
    s.v[SK_FONT_SMALL_PT].i = 80;
    s.v[SK_RULER_ON].i = s.v[SK_PAINT_PEN_PREVIEW].i = 1;
    s.v[SK_FIX_WRITE_PERMISSIONS].i = 0;  // saved files follow the umask
    s.v[SK_CLEAR_ICON_CACHE_DAYS].i = 100;
    s.fontWeight = 50;
    for (int k : {SK_VECTOR_PREVIEW_COMMAND, SK_PATH_IMAGES, SK_MESSAGES_FILE, SK_FONT_XFT, SK_FONT_PRINT_XFT})
        setFromDefault(k, s.v[k]);
    s.v[SK_XFT_STATUS].a = 0;
    for (int k : {SK_PRINT_COMMAND, SK_ACROBAT_COMMAND, SK_WWW_BROWSER_COMMAND, SK_GZIP_COMMAND,
                  SK_UNZIP_COMMAND, SK_MSEXPAND_COMMAND})
        setFromDefault(k, s.v[k]);
    s.loaderTempDir = QStringLiteral("/tmp");
    setFromDefault(SK_IMAGE_FORMAT, s.v[SK_IMAGE_FORMAT]);
    measuredScreenDpi(&s.v[SK_SCREEN_X_DPI].i, &s.v[SK_SCREEN_Y_DPI].i);
    s.v[SK_METRIC_SYSTEM].i = 1;
    s.v[SK_PRINTER_NAME_PRINTCAP].s.clear();
    setFromDefault(SK_PRINTER_TYPE, s.v[SK_PRINTER_TYPE]);
}

// --- accessors ---

QString &getPathImages() { return val(SK_PATH_IMAGES).s; }
QString &getMessagesFile() { return val(SK_MESSAGES_FILE).s; }
// The setting is in tenths of a point. Integer division drops the rest, and 5 points is the least:
// 100 gives 10, 95 gives 9, 30 gives 5. The stored value stays as it is.
int getFontNormalPointSize() { return std::max(val(SK_FONT_NORMAL_PT).i / 10, 5); }
int getFontSmallPointSize() { return std::max(val(SK_FONT_SMALL_PT).i / 10, 5); }
QString getImageFormat() { return val(SK_IMAGE_FORMAT).s; }
int getClearIconCacheDays() { return val(SK_CLEAR_ICON_CACHE_DAYS).i; }
bool getRulerOn() { return val(SK_RULER_ON).i != 0; }
bool getHideSaveMenu() { return val(SK_HIDE_SAVE_MENU).i != 0; }

// "SCREEN_X_DPI=1000" with "SCREEN_Y_DPI=1000" in the setup file means
// "measure the screen", as in the weaving program's file: the getters then
// give the measured values; any other pair is returned as stored. Taken
// as stored, that pair (1 dpi) made every real size on screen (rulers, the
// print preview) about a hundred times too large.
static bool screenMeasured()
{
    return val(SK_SCREEN_X_DPI).i == 1000 && val(SK_SCREEN_Y_DPI).i == 1000;
}
int getScreenXDpi()
{
    // Measured again at each call, so a change of the primary screen shows. The stored 1000 is not
    // replaced, so the writer puts 1000 back and the line keeps its meaning in the file.
    if (!screenMeasured()) return val(SK_SCREEN_X_DPI).i;
    int x, y;
    measuredScreenDpi(&x, &y);
    return x;
}
int getScreenYDpi()
{
    if (!screenMeasured()) return val(SK_SCREEN_Y_DPI).i;
    int x, y;
    measuredScreenDpi(&x, &y);
    return y;
}

QString getAcrobatCommand() { return val(SK_ACROBAT_COMMAND).s; }
QString getWwwBrowserCommand() { return val(SK_WWW_BROWSER_COMMAND).s; }
bool getMetricSystem() { return val(SK_METRIC_SYSTEM).i != 0; }

bool printerNamePassable(const QString &printerName)
{
    for (QChar c : printerName)
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    return true;
}

QString getPrintCommand(const QString &printerName)
{
    // A reference into the store, so the assignment further down changes PRINT_COMMAND for later
    // calls. The early returns leave it alone.
    QString &cmd = val(SK_PRINT_COMMAND).s;
    if (printerName.isEmpty()) return cmd;
    // Mend: the command runs through the shell. A queue name of other
    // characters than [A-Za-z0-9._@-] goes in quoted for the shell ('...',
    // each ' as '\''), so that it reaches the queue it names and runs no
    // shell syntax; left out, the command kept the earlier queue and the
    // print went there without a word. A name the command cannot carry
    // (blanks, which the split at blanks would cut, or control characters)
    // gives an empty command: nothing is printed, and the print dialog says
    // why.
    if (!printerNamePassable(printerName)) return QString();
    // This is what follows "-P": lab_2 stays bare, lab#2 becomes 'lab#2', and a'b becomes
    // 'a'\''b'.
    QString option = printerName;
    if (!printerNameUsable(printerName))
        option = QLatin1Char('\'') + QString(printerName).replace(QLatin1String("'"), QLatin1String("'\\''")) +
                 QLatin1Char('\'');
    // With the queue lab_2, "lpr  -Pold -h" is split into three parts and becomes "lpr -Plab_2
    // -h"; runs of blanks shrink to one. A quoted name holds no blank, so on the next call it is
    // again a single part and is replaced whole.
    QStringList parts = cmd.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only the queue option is replaced: a program or folder name with "-P"
    // in it (/opt/my-Printer/lpr) stays as the user wrote it.
    for (QString &p : parts)
        if (p.startsWith(QLatin1String("-P"))) p = QLatin1String("-P") + option;
    cmd = parts.join(QLatin1Char(' '));
    return cmd;
}

QString getPrinterNamePrintcap() { return val(SK_PRINTER_NAME_PRINTCAP).s; }
bool getFixWritePermissions() { return val(SK_FIX_WRITE_PERMISSIONS).i != 0; }
QString getPrinterType() { return val(SK_PRINTER_TYPE).s; }
bool getBrowseWithFilter() { return val(SK_BROWSE_WITH_FILTER).i != 0; }
bool getOpenWithBrowse() { return val(SK_OPEN_WITH_BROWSE).i != 0; }
QString getFontXft() { return val(SK_FONT_XFT).s; }
int getFontItalic() { return val(SK_XFT_STATUS).a != 0; }
int getFontWeight() { return settingsStore().fontWeight; }
int getDefMainWidth() { return val(SK_DEF_SIZE_MAIN).a; }
int getDefMainHeight() { return val(SK_DEF_SIZE_MAIN).b; }
int getDefBrowseWidth() { return val(SK_DEF_SIZE_IMAGE_BROWSE).a; }
int getDefBrowseHeight() { return val(SK_DEF_SIZE_IMAGE_BROWSE).b; }
int getBrowseImageDisplay() { return val(SK_BROWSE_IMAGE_DISPLAY).i; }
float getPrintLeftBorder() { return val(SK_PRINT_LEFT_BORDER).f; }
float getPrintUpperBorder() { return val(SK_PRINT_UPPER_BORDER).f; }
float getPrintWidth() { return val(SK_PRINT_WIDTH).f; }
float getPrintHeight() { return val(SK_PRINT_HEIGHT).f; }

// The values change in memory first and stay changed when the write fails.
bool keepPrintSetup(double leftMM, double upperMM, double widthMM, double heightMM, const QString &queue)
{
    SettingsStore &s = settingsStore();
    s.v[SK_PRINT_LEFT_BORDER].f = float(leftMM);
    s.v[SK_PRINT_UPPER_BORDER].f = float(upperMM);
    s.v[SK_PRINT_WIDTH].f = float(widthMM);
    s.v[SK_PRINT_HEIGHT].f = float(heightMM);
    s.v[SK_PRINTER_NAME_PRINTCAP].s = queue;
    QString language = getMessagesFile();
    // writeSettings adds ".txt" itself: "ita.txt" goes in as "ita" and is written as "ita.txt"
    // again instead of "ita.txt.txt". The cut is made on a copy, so the setting keeps its ending.
    if (language.endsWith(QLatin1String(".txt"))) language.chop(4);
    return writeSettings(language.toLocal8Bit().constData());
}
int getNumRecentFiles() { return val(SK_NUM_RECENT_FILES).i; }
int getDivideRecentFilesIcon() { return val(SK_DIVIDE_RECENT_FILES_ICON).i; }
bool getRecentFileWithPath() { return val(SK_RECENT_FILE_WITH_PATH).i != 0; }
bool getShowRecentFilesDetail() { return val(SK_SHOW_RECENT_FILES_DETAIL).i != 0; }
bool getShowRecentFilesDate() { return val(SK_SHOW_RECENT_FILES_DATE).i != 0; }
bool getHideLoadRecent() { return val(SK_HIDE_LOAD_RECENT).i != 0; }
bool getHideLoadMenu() { return val(SK_HIDE_LOAD_MENU).i != 0; }
bool getKeepColormap() { return val(SK_KEEP_COLORMAP).i != 0; }
int getFirstPaletteColor() { return val(SK_FIRST_PALETTE_COLOR).i; }
bool getFilenamePathInWindowTitle() { return val(SK_FILENAME_PATH_IN_WINDOW_TITLE).i != 0; }
QString getGhostscriptCommand() { return val(SK_GHOSTSCRIPT_COMMAND).s; }
int getInterfaceZoom() { return std::clamp(val(SK_INTERFACE_ZOOM).i, 10, 1000); }
bool getPaintPenPreview() { return val(SK_PAINT_PEN_PREVIEW).i != 0; }
// By default this is the number of threads Qt finds ideal, but it is 0 or 1 once a settings line
// has been read, since storeValue reduces it.
int getMultiProcessorSupport() { return val(SK_MULTI_PROCESSOR_SUPPORT).i; }
bool getDebugBrowse() { return val(SK_DEBUG_BROWSE).i != 0; }
int getBrowseImageSort() { return val(SK_BROWSE_IMAGE_SORT).i; }
int getPrintFontItalic() { return val(SK_PRINT_XFT_STATUS).a != 0; }
int getPrintFontWeight() { return settingsStore().printWeight; }
QString getFontPrintXft() { return val(SK_FONT_PRINT_XFT).s; }
bool getPaintIntegerView() { return val(SK_PAINT_INTEGER_VIEW).i != 0; }

void setBrowseImageDisplayFlag(int mask, bool on)
{
    int &v = val(SK_BROWSE_IMAGE_DISPLAY).i;
    v = on ? (v | mask) : (v & ~mask);
}

void setBrowseImageSort(int value) { val(SK_BROWSE_IMAGE_SORT).i = value; }
void setBrowseWithFilter(int value) { val(SK_BROWSE_WITH_FILTER).i = value != 0; }

void setImageFormatFromFilter(QString &filter)
{
    // The caller's string ends up as "PNG" in its own case while the setting becomes "png". A
    // filter shorter than three characters is used whole.
    filter.truncate(3);
    val(SK_IMAGE_FORMAT).s = filter;
    val(SK_IMAGE_FORMAT).s = filter.toLower();
}

QString docLanguageCode()
{
    const QString &m = val(SK_MESSAGES_FILE).s;
    if (m.startsWith(QLatin1String("ita"))) return QStringLiteral("IT");
    if (m.startsWith(QLatin1String("tur"))) return QStringLiteral("TR");
    return QStringLiteral("EN");
}

QString docLanguageCodeFull()
{
    const QString &m = val(SK_MESSAGES_FILE).s;
    if (m.startsWith(QLatin1String("ita"))) return QStringLiteral("IT");
    if (m.startsWith(QLatin1String("tur"))) return QStringLiteral("TR");
    if (m.startsWith(QLatin1String("chi"))) return QStringLiteral("CHI");
    if (m.startsWith(QLatin1String("cht"))) return QStringLiteral("CHT");
    return QStringLiteral("EN");
}

// Walks one point at a time from the font's present size until the ascent reaches or crosses the
// height. An exact hit is returned, otherwise the last size before the crossing: for a height of
// 12, ascents of 13 then 11 on the way down return the size with 13, and 11 then 13 on the way up
// the size with 11. The font may be left one size further, so a caller wanting the result has to
// set it.
int fontPointSizeForHeight(QFont &font, int height)
{
    // Anything under 8, zero and negatives included, is treated as 10, whereas 8 and 9 are taken
    // as given.
    if (height < 8) height = 10;
    auto ascentAt = [&font] {
        // The metrics are made anew each time, as a QFontMetrics describes the font as it was at
        // construction and does not follow setPointSize.
        QFontMetrics fm(font);
        return fm.height() - fm.descent();
    };
    // pointSize() is -1 for a font sized in pixels, and setPointSize needs a value above 0.
    int size = std::max(font.pointSize(), 1);
    font.setPointSize(size);
    int h = ascentAt();
    if (h == height) return size;
    // Sizes stay within 1 .. 2000 points whatever the font does.
    if (h > height) {
        while (h > height && size > 1) {
            --size;
            font.setPointSize(size);
            h = ascentAt();
        }
        return h < height ? size + 1 : size;
    }
    while (h < height && size < 2000) {
        ++size;
        font.setPointSize(size);
        h = ascentAt();
    }
    return h > height ? size - 1 : size;
}

QString settingStoredText(int k)
{
    if (k < 0 || k >= SK_COUNT) return QString();
    const SettingValue &v = val(k);
    switch (kTable[k].type) {
    case SettingType::String: return v.s;
    case SettingType::Int:
    case SettingType::Bool: return QString::number(v.i);
    case SettingType::Float: return QString::asprintf("%.2f", double(v.f));
    case SettingType::Pair: return QString::asprintf("%d %d", v.a, v.b);
    // The leading 1 fills the first of the three numbers that storeValue reads; italic alone gives
    // "1 1 0". The print status has no such number.
    case SettingType::FontStatus: return QString::asprintf("1 %d %d", v.a != 0, v.b != 0);
    case SettingType::PrintStatus: return QString::asprintf("%d %d", v.a != 0, v.b != 0);
    }
    return QString();
}

// Differs from settingStoredText where an accessor adjusts the value: a normal font size stored as
// 100 reads "10" here and "100" there.
QString settingValueText(int k)
{
    switch (k) {
    case SK_FONT_NORMAL_PT: return QString::number(getFontNormalPointSize());
    case SK_FONT_SMALL_PT: return QString::number(getFontSmallPointSize());
    case SK_SCREEN_X_DPI: return QString::number(getScreenXDpi());
    case SK_SCREEN_Y_DPI: return QString::number(getScreenYDpi());
    case SK_INTERFACE_ZOOM: return QString::number(getInterfaceZoom());
    case SK_XFT_STATUS: return QString::asprintf("%d %d", getFontItalic(), val(k).b != 0);
    case SK_PRINT_XFT_STATUS:
        return QString::asprintf("%d %d", getPrintFontItalic(), val(k).b != 0);
    default: break;
    }
    // The range test protects the table lookup, since a k outside the table also lands in default;
    // settingStoredText then answers it with an empty string.
    if (k >= 0 && k < SK_COUNT && kTable[k].type == SettingType::Bool)
        return QString::number(val(k).i != 0);
    return settingStoredText(k);
}
