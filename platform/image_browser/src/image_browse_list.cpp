// The image browser's list view without X: the grid's text, columns,
// widths, alignments and row colours for the visible records in display
// order (see image_browse.h).
#include "image_browser/image_browse.h"

#include <cstdio>
#include <ctime>

namespace {

std::string thousandsImageBrowseList(uint64_t v) {
    std::string digits = std::to_string(v), out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i && (n - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string formatOf(int format) {
    const char *f = imageBrowseTexts.formatName ? imageBrowseTexts.formatName(format) : nullptr;
    return f ? f : std::to_string(format);
}

// A cell's text: the grid's separators inside a name would shift the row's
// cells, so they are shown as "?".
std::string cell(const std::string &text) {
    std::string s = text;
    for (char &c : s)
        if (c == '|' || c == '\n' || c == '\r') c = '?';
    return s;
}

std::string dateOf(int32_t seconds) {
    const time_t t = seconds;
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return std::string();
    char text[64];
    return strftime(text, sizeof text, "%d.%b.%Y %H:%M", &tm) ? std::string(text) : std::string();
}

std::string oneDecimal(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

}  // namespace

bool imageListSubFolders() { return imageBrowse.includeSubFolders != 0; }

int imageListColumnCount() { return imageListSubFolders() ? 12 : 11; }

const char *imageListWidths() {
    return imageListSubFolders() ? "30c 20c 16c 10c 8c 6c 6c 5c 5c 8c 8c 10c" : "30c 16c 10c 8c 6c 6c 5c 5c 8c 8c 10c";
}

int imageListAlignment(int column) {
    // Name, sub-folder and format to the left; the date and the numbers to
    // the right.
    const int c = imageListSubFolders() ? column : column + 1;  // as if the sub-folder column were there
    return c == 0 || c == 1 || c == 3 ? 0 : 2;
}

int imageListRowClass(const BrowseImageRecord &r) {
    if (r.format == kVectorFormat) return 4;
    switch (r.colourType) {
    case 0: return 1;
    case 2: return 2;
    case 7: return 3;
    default: return 0;
    }
}

const char *imageListRowColour(int rowClass) {
    static const char *kColours[5] = {"#FFFFFF", "#E0E0E0", "#FFE0E0", "#E0E0FF", "#FFE0FF"};
    return kColours[rowClass >= 0 && rowClass < 5 ? rowClass : 0];
}

// The physical width and height columns are headed by messages 61 and 62
// ("Width", "Height"), where the list's fill names 316 and 317: mended, since
// those read "Printer profile" and "Title height" in the message file, wrong
// headings for the two sizes.
std::string imageListHeading() {
    const bool sub = imageListSubFolders();
    const std::string unit = imageBrowse.units ? "cm" : "in";
    std::string h = imageBrowseMessage(34) + "|";
    if (sub) h += imageBrowseMessage(699) + "|";
    h += imageBrowseMessage(194) + "|" + imageBrowseMessage(482) + "|" + imageBrowseMessage(323) + " X|" +
         imageBrowseMessage(323) + " Y|" + imageBrowseMessage(71) + "|" + imageBrowseMessage(584) + " X|" +
         imageBrowseMessage(584) + " Y|" + imageBrowseMessage(61) + "(" + unit + ")|" + imageBrowseMessage(62) + "(" + unit + ")|" + imageBrowseMessage(481) + "\n";
    return h;
}

std::string imageListRow(const BrowseImageRecord &r) {
    const ImageBrowseState &b = imageBrowse;
    std::string row = cell(r.name ? r.name : "");
    if (imageListSubFolders())
        row += "|" + cell(r.subFolder < b.subFolders.size() ? b.subFolders[r.subFolder] : std::string());
    row += "|" + dateOf(r.time) + "|" + cell(formatOf(r.format));
    if (r.format == kVectorFormat) {
        // A vector file has no pixel size or resolution of its own.
        row += "|0|0|" + cell(imageColourText(r)) + "|0|0|0.0|0.0|" + thousandsImageBrowseList(r.size) + "\n";
        return row;
    }
    // Mend: the dots per inch are rounded to the nearest whole number, not cut
    // off: a file that stores its resolution per metre (PNG) holds 299.9994
    // for 300 dpi, which cut off would show as 299.
    const double perUnit = b.units ? 2540.0 : 1000.0;
    const double w = r.dpiX ? r.width * perUnit / r.dpiX : 0.0;
    const double h = r.dpiY ? r.height * perUnit / r.dpiY : 0.0;
    row += "|" + std::to_string(r.width) + "|" + std::to_string(r.height) + "|" + cell(imageColourText(r)) + "|" +
           std::to_string((r.dpiX + 500) / 1000) + "|" + std::to_string((r.dpiY + 500) / 1000) + "|" + oneDecimal(w) +
           "|" + oneDecimal(h) + "|" + thousandsImageBrowseList(r.size) + "\n";
    return row;
}

ImageListFill makeImageListFill() {
    const ImageBrowseState &b = imageBrowse;
    ImageListFill fill;
    fill.text = imageListHeading();
    for (int k = 0; k < b.visibleCount && k < int(b.positionMap.size()); ++k) {
        const int record = b.positionMap[size_t(k)];
        const BrowseImageRecord &r = b.records[size_t(record)];
        fill.text += imageListRow(r);
        fill.rowRecords.push_back(record);
        fill.rowClasses.push_back(imageListRowClass(r));
    }
    return fill;
}
