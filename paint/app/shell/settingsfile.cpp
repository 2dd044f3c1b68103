// Reading and rewriting the settings file ".velmor". The file is shared with
// the weaving and drape programs: the writer replaces only the lines of keys
// it owns and keeps every other byte where it was.
#include "settings.h"
#include "settings_store.h"
#include "tempdirs.h"
#include "windowservices.h"

#include "iconio/qiconio.h"
#include "qbase/safefile.h"
#include "qload.h"
#include "qprint.h"
#include "qbase/openfile.h"

#include <QtCore/QByteArray>

#include <cerrno>
#include <cstdio>

namespace {

// The order in which the reader tries the keys on a line.
const int kReadOrder[SK_COUNT] = {
    SK_PATH_IMAGES, SK_MESSAGES_FILE, SK_FONT_NORMAL_PT, SK_CLEAR_ICON_CACHE_DAYS, SK_FONT_SMALL_PT,
    SK_FIRST_PALETTE_COLOR, SK_RULER_ON, SK_SCREEN_X_DPI, SK_SCREEN_Y_DPI, SK_IMAGE_FORMAT,
    SK_METRIC_SYSTEM, SK_PRINT_COMMAND, SK_ACROBAT_COMMAND, SK_WWW_BROWSER_COMMAND, SK_GZIP_COMMAND,
    SK_UNZIP_COMMAND, SK_MSEXPAND_COMMAND, SK_GHOSTSCRIPT_COMMAND, SK_VECTOR_PREVIEW_COMMAND,
    SK_PRINTER_XDPI, SK_PRINTER_YDPI, SK_PRINTER_TYPE, SK_PRINT_LEFT_BORDER, SK_PRINT_UPPER_BORDER,
    SK_PRINT_WIDTH, SK_PRINT_HEIGHT, SK_PRINTER_NAME_PRINTCAP, SK_BROWSE_WITH_FILTER,
    SK_OPEN_WITH_BROWSE, SK_BROWSE_IMAGE_DISPLAY, SK_XFT_STATUS, SK_FONT_XFT, SK_PRINT_XFT_STATUS,
    SK_FONT_PRINT_XFT, SK_DEF_SIZE_MAIN, SK_DEF_SIZE_IMAGE_BROWSE, SK_BROWSE_IMAGE_SORT,
    SK_MULTI_PROCESSOR_SUPPORT, SK_DEBUG_BROWSE, SK_TIFF_LZW, SK_FILENAME_PATH_IN_WINDOW_TITLE,
    SK_HIDE_SAVE_MENU, SK_HIDE_LOAD_MENU, SK_HIDE_LOAD_RECENT, SK_NUM_RECENT_FILES,
    SK_DIVIDE_RECENT_FILES_ICON, SK_RECENT_FILE_WITH_PATH, SK_SHOW_RECENTLY_READ,
    SK_SHOW_RECENT_FILES_DETAIL, SK_SHOW_RECENT_FILES_DATE, SK_KEEP_COLORMAP, SK_PAINT_INTEGER_VIEW,
    SK_FIX_WRITE_PERMISSIONS, SK_INTERFACE_ZOOM, SK_PAINT_PEN_PREVIEW,
};

// The keys a new file gets, in their order.
const int kNewFileKeys[] = {
    SK_MESSAGES_FILE, SK_PRINTER_XDPI, SK_PRINTER_YDPI, SK_PRINTER_TYPE, SK_PRINT_LEFT_BORDER,
    SK_PRINT_UPPER_BORDER, SK_PRINT_WIDTH, SK_PRINT_HEIGHT, SK_PRINTER_NAME_PRINTCAP, SK_PATH_IMAGES,
    SK_IMAGE_FORMAT, SK_METRIC_SYSTEM, SK_FONT_SMALL_PT, SK_FONT_NORMAL_PT, SK_XFT_STATUS, SK_FONT_XFT,
    SK_FONT_PRINT_XFT, SK_SCREEN_X_DPI, SK_SCREEN_Y_DPI, SK_FIRST_PALETTE_COLOR, SK_RULER_ON,
    SK_PRINT_COMMAND, SK_GZIP_COMMAND, SK_UNZIP_COMMAND, SK_MSEXPAND_COMMAND, SK_GHOSTSCRIPT_COMMAND,
    SK_ACROBAT_COMMAND, SK_WWW_BROWSER_COMMAND, SK_KEEP_COLORMAP, SK_PAINT_INTEGER_VIEW,
    SK_CLEAR_ICON_CACHE_DAYS, SK_OPEN_WITH_BROWSE, SK_BROWSE_WITH_FILTER, SK_BROWSE_IMAGE_DISPLAY,
    SK_HIDE_SAVE_MENU, SK_HIDE_LOAD_MENU, SK_HIDE_LOAD_RECENT, SK_NUM_RECENT_FILES,
    SK_DIVIDE_RECENT_FILES_ICON, SK_RECENT_FILE_WITH_PATH, SK_SHOW_RECENTLY_READ,
    SK_SHOW_RECENT_FILES_DETAIL, SK_SHOW_RECENT_FILES_DATE, SK_DEF_SIZE_MAIN, SK_DEF_SIZE_IMAGE_BROWSE,
};
// These 45 keys are what a new file gets; a key added to the settings has to be listed here, and
// counted, to appear in one.
static_assert(sizeof kNewFileKeys / sizeof kNewFileKeys[0] == 45);

// Keys the writer never rewrites (they stay as the file has them).
bool writerKnows(int k)
{
    // Lines of these keys are copied byte for byte, so a value that storeValue narrows in memory,
    // such as a processor setting of 4 turned into 1, stays 4 in the file.
    switch (k) {
    case SK_FIX_WRITE_PERMISSIONS:
    case SK_TIFF_LZW:
    case SK_FILENAME_PATH_IN_WINDOW_TITLE:
    case SK_INTERFACE_ZOOM:
    case SK_MULTI_PROCESSOR_SUPPORT:
    case SK_DEBUG_BROWSE: return false;
    default: return true;
    }
}

// Converts by the key's type first, then applies the limits of single keys. An Int, Bool or Float
// text that does not parse, "12abc" for instance, counts as 0.
void storeValue(int k, const QString &value)
{
    SettingsStore &s = settingsStore();
    SettingValue &v = s.v[k];
    const SettingType type = settingsKeyTable()[k].type;
    const QByteArray bytes = value.toUtf8();
    switch (type) {
    case SettingType::String: v.s = value; break;
    case SettingType::Int: v.i = value.toInt(); break;
    case SettingType::Bool: v.i = value.toInt() != 0; break;
    case SettingType::Float: v.f = value.toFloat(); break;
    case SettingType::Pair: {
        int w = 0, h = 0;
        // n counts the numbers found: "800 600" sets both, "800" the width alone, and unreadable
        // text changes nothing. The limit of 5 characters keeps each number within int.
        const int n = std::sscanf(bytes.constData(), "%5d %5d", &w, &h);
        if (n >= 1) v.a = w;
        if (n >= 2) v.b = h;
        break;
    }
    case SettingType::FontStatus: {
        int one = 0, italic = 0, bold = 0;
        // Each %1d takes one digit: "1 0 1" means not italic, bold. The first number is read just
        // to get past it, matching the text settingStoredText makes.
        const int n = std::sscanf(bytes.constData(), "%1d %1d %1d", &one, &italic, &bold);
        if (n >= 2) v.a = italic != 0;
        if (n >= 3) v.b = bold != 0;
        // Taken from the kept flag, not from bold, so a line without a third number leaves weight
        // and flag in agreement.
        s.fontWeight = v.b ? 75 : 50;
        break;
    }
    case SettingType::PrintStatus: {
        int italic = 0, bold = 0;
        const int n = std::sscanf(bytes.constData(), "%1d %1d", &italic, &bold);
        if (n >= 1) v.a = italic != 0;
        if (n >= 2) v.b = bold != 0;
        s.printWeight = v.b ? 75 : 50;
        break;
    }
    }
    // Values from the file are forced into range here: for NUM_RECENT_FILES 0 becomes 1 and 35
    // becomes 20, and DIVIDE_RECENT_FILES_ICON stays within 1 .. 5.
    switch (k) {
    case SK_NUM_RECENT_FILES:
        if (v.i <= 0) v.i = 1;
        if (v.i >= 20) v.i = 20;
        break;
    case SK_DIVIDE_RECENT_FILES_ICON:
        if (v.i <= 0) v.i = 1;
        if (v.i >= 5) v.i = 5;
        break;
    case SK_MULTI_PROCESSOR_SUPPORT: v.i = v.i != 0; break;
    default: break;
    }
}

void handOverSettings()
{
    SettingsStore &s = settingsStore();
    // The loader's temporary files go to this process's private folder under
    // TMPDIR (made 0700), not to fixed names in a shared "/tmp".
    s.loaderTempDir = tempFolder();
    // The folder goes over in the local 8-bit encoding used for file names, the commands as UTF-8.
    // This function runs from readSettings alone, so it does not pass on settings changed
    // afterwards until the next read.
    llibSetTmpDir(s.loaderTempDir.toLocal8Bit().constData());
    llibSetUnzipCommand(s.v[SK_UNZIP_COMMAND].s.toUtf8().constData());
    llibSetMsExpandCommand(s.v[SK_MSEXPAND_COMMAND].s.toUtf8().constData());
    llibSetGzipCommand(s.v[SK_GZIP_COMMAND].s.toUtf8().constData());
    llibSetVectorPreviewCommand(s.v[SK_VECTOR_PREVIEW_COMMAND].s.toUtf8().constData());
    setTiffLZW(s.v[SK_TIFF_LZW].i != 0);
    setImageBrowseDebug(s.v[SK_DEBUG_BROWSE].i != 0);
}

// A text value up to its first line break, so that no value can add lines.
QByteArray oneLine(QByteArray text)
{
    // Two cuts, so that whichever break comes first ends the text: "a\rb\nc" becomes "a\rb" and
    // then "a".
    const qsizetype cut = text.indexOf('\n');
    if (cut >= 0) text.truncate(cut);
    const qsizetype cr = text.indexOf('\r');
    if (cr >= 0) text.truncate(cr);
    return text;
}

// Makes the whole line with exactly one line feed at its end. The image path, the view switches
// and the main size are asked from windowServices() and not from the store, so an installed
// window's current answers are saved.
QByteArray keyLine(int k, const char *language)
{
    const SettingsStore &s = settingsStore();
    const WindowServices &w = windowServices();
    QByteArray line = settingsKeyTable()[k].text;
    auto num = [](int n) { return QByteArray::number(n); };
    switch (k) {
    case SK_MESSAGES_FILE: line += oneLine(QByteArray(language)) + ".txt"; break;
    case SK_PATH_IMAGES: line += oneLine(w.getImagePath().toLocal8Bit()); break;
    case SK_RULER_ON: line += num(w.rulerOn()); break;
    case SK_PAINT_PEN_PREVIEW: line += num(w.penPreview()); break;
    case SK_KEEP_COLORMAP: line += num(w.keepOriginalCmap()); break;
    case SK_PAINT_INTEGER_VIEW: line += num(w.integerView()); break;
    case SK_DEF_SIZE_MAIN: line += num(w.windowWidth()) + ' ' + num(w.windowHeight()); break;
    default:
        if (settingsKeyTable()[k].type == SettingType::Float)
            line += QString::asprintf("%.2f", double(s.v[k].f)).toLatin1();
        else
            line += oneLine(settingStoredText(k).toUtf8());
        break;
    }
    return line + '\n';
}

}  // namespace

const QString &settingsFilePath() { return settingsStore().filePath; }

bool lineStartsWithKey(const QString &line, int key)
{
    if (key < 0 || key >= SK_COUNT) return false;
    return line.startsWith(QLatin1String(settingsKeyTable()[key].text));
}

// Cuts by length without checking that the key is really there. A line shorter than the key gives
// an empty value, and a key outside the table gives the line back whole.
QString valueAfterKey(const QString &line, int key)
{
    if (key < 0 || key >= SK_COUNT) return line;
    return line.mid(settingsStore().keyLength[key]);
}

bool readSettings(const QString &path)
{
    SettingsStore &s = settingsStore();
    s.filePath = path;
    bool read = false;
    if (FILE *f = qbase::fopenRegularFile(path.toLocal8Bit().constData(), "rb")) {
        QByteArray raw;
        char buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) raw.append(buf, qsizetype(n));
        // Asked before fclose, after which the stream may not be used. On a read error the result
        // is false, but the lines that did arrive are still applied.
        read = !std::ferror(f);
        std::fclose(f);
        qsizetype start = 0;
        while (start < raw.size()) {
            // A last line without a line feed runs to the end of the data. An empty file has no
            // lines and still counts as read.
            qsizetype end = raw.indexOf('\n', start);
            if (end < 0) end = raw.size();
            qsizetype stop = end;
            // a line's '\r' (a file saved with DOS line ends) is dropped: it
            // would become the last character of every value
            if (stop > start && raw[stop - 1] == '\r') --stop;
            const QString line = QString::fromUtf8(raw.constData() + start, stop - start);
            start = end + 1;
            // The first key found in this order takes the line and the break ends the search, so a
            // line sets one setting at most. When a key stands on several lines, later ones are
            // stored over earlier ones.
            for (int k : kReadOrder) {
                if (!line.contains(QLatin1String(settingsKeyTable()[k].text))) continue;
                storeValue(k, valueAfterKey(line, k));
                break;
            }
        }
    }
    // Comes after the loop so that the libraries receive the final values.
    handOverSettings();
    return read;
}

// Builds the complete new content in memory and replaces the file at the very end, so the earlier
// returns leave it untouched. In an existing file just the lines already there are renewed; keys
// it lacks are not added.
bool writeSettings(const char *language)
{
    const QString &path = settingsStore().filePath;
    if (path.isEmpty()) return false;
    if (!language) language = "";
    const QByteArray target = path.toLocal8Bit();
    QByteArray out;
    FILE *old = qbase::fopenRegularFile(target.constData(), "rb");
    // errno has to be tested first, before another call can change it.
    if (!old) {
        // Only a file that is not there yet is made new; one that cannot be
        // read stays as it is.
        if (errno != ENOENT) return false;
        for (int k : kNewFileKeys) out += keyLine(k, language);
    } else {
        QByteArray raw;
        char buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, old)) > 0) raw.append(buf, qsizetype(n));
        const bool failed = std::ferror(old);
        std::fclose(old);
        // Going on with partly read data would replace the file by a shortened one and lose the
        // rest.
        if (failed) return false;
        qsizetype start = 0;
        while (start < raw.size()) {
            qsizetype end = raw.indexOf('\n', start);
            // Unlike in readSettings the piece keeps its line feed: "a\nb" gives "a\n" and "b".
            // Lines of other programs therefore go back exactly as they were, a '\r' included.
            end = end < 0 ? raw.size() : end + 1;
            const QByteArrayView piece(raw.constData() + start, end - start);
            start = end;
            int known = -1;
            // The test of known ends the search at the first match. A key that stands on several
            // lines gets the same new text on each of them.
            for (int k = 0; k < SK_COUNT && known < 0; ++k)
                if (writerKnows(k) && piece.startsWith(settingsKeyTable()[k].text)) known = k;
            if (known >= 0)
                out += keyLine(known, language);
            else
                out.append(piece);  // whole: a long line cut in pieces would become several lines
        }
    }
    return qbase::writeFileAtomically(target.toStdString(), out.constData(), size_t(out.size()), 0600,
                                      qbase::ModeRule::Exact);
}
