#include "drape_engine/setup_tags.h"

#include "fabric_common/text_tags.h"

const DrapeSetupTag kDrapeSetupTags[] = {
    {0, "END"},                                // end of the settings
    {1, "OWNER="},                             // owner name
    {105, "SPECTROLINO_SERIAL_PORT="},         // text kept as it is
    {16, "MESSAGES_FILE="},                    // language: suffix of the message files
    {158, "FOREGROUND_COLOR="},                // interface foreground red green blue
    {14, "BACKGROUND_COLOR="},                 // interface background red green blue
    {65, "PRINTER_XDPI="},                     // horizontal print resolution, dpi x 1000
    {66, "PRINTER_YDPI="},                     // vertical print resolution, dpi x 1000
    {12, "PRINTER_TYPE="},                     // printer type name
    {137, "PRINT_MODE="},                      // print mode of the print dialog
    {151, "LANDSCAPE_PRINT="},                 // landscape printing
    {127, "PRINT_TITLE="},                     // page header switch
    {172, "PRINT_TITLE_MM="},                  // page header height
    {113, "PRINT_LEFT_BORDER="},               // left margin, mm
    {114, "PRINT_UPPER_BORDER="},              // top margin, mm
    {115, "PRINT_WIDTH="},                     // print width, mm
    {116, "PRINT_HEIGHT="},                    // print height, mm
    {107, "PRINTER_NAME_PRINTCAP="},           // printer name
    {168, "PRINT_FILE_DST="},                  // print destination
    {169, "PRINT_TO_FILE="},                   // print to file
    {170, "PRINT_OTHER_DST="},                 // print-to-file folder
    {9, "PATH_IMAGES="},                       // image base folder
    {41, "PATH_DRAPE="},                       // projects folder
    {72, "PATH_MODELS="},                      // models folder
    {139, "PATH_EXPORT_IMAGE="},               // export folder
    {73, "PATH_TEXTURES="},                    // textures folder
    {104, "PATH_HTML="},                       // HTML folder
    {153, "DRAPE_EXPORT_TO_TEXTURES="},        // integer kept as it is
    {2, "METRIC_SYSTEM="},                     // unit system of the print size fields
    {3, "FONT_SMALL_PT="},                     // small font, tenths of a point
    {4, "FONT_NORMAL_PT="},                    // normal font, tenths of a point
    {119, "XFT_STATUS="},                      // 1, italic, bold
    {118, "FONT_XFT="},                        // interface font name
    {159, "PRINT_XFT_STATUS="},                // label and page-header font style pair
    {160, "FONT_PRINT_XFT="},                  // label and page-header font name
    {6, "SCREEN_X_DPI="},                      // horizontal screen resolution, dpi x 1000
    {7, "SCREEN_Y_DPI="},                      // vertical screen resolution, dpi x 1000
    {103, "PRINT_WWW_TEXT="},                  // web address in the page footer
    {128, "PRINT_TITLE_OWNER="},               // page header: owner
    {129, "PRINT_TITLE_USER="},                // page header: user
    {130, "PRINT_TITLE_DATE="},                // page header: date
    {171, "PRINT_LOGO="},                      // page logo
    {10, "PRINT_COMMAND="},                    // print command template
    {11, "GZIP_COMMAND="},                     // gzip command
    {142, "UNZIP_COMMAND="},                   // unzip command
    {156, "VECTOR_PREVIEW_COMMAND="},          // vector-preview command
    {13, "COPY_TO_DOS_COMMAND="},              // floppy copy command
    {15, "ACROBAT_COMMAND="},                  // PDF viewer command
    {74, "WWW_BROWSER_COMMAND="},              // web browser command
    {109, "FIX_WRITE_PERMISSIONS="},           // created files writable for all
    {71, "CLEAR_ICON_CACHE_DAYS="},            // days kept in the icon cache
    {111, "OPEN_WITH_BROWSE="},                // open the image browser at start
    {17, "BROWSE_IMAGE_DISPLAY="},             // image browser display word
    {150, "FILTER_PNG="},                      // PNG filter
    {33, "COMPRESS_LEVEL_PNG="},               // PNG compression
    {143, "TIFF_LZW="},                        // TIFF LZW
    {5, "FILENAME_PATH_IN_WINDOW_TITLE="},     // full path in the window title
    {146, "HIDE_SAVE_MENU="},                  // interface switch of the save controls
    {145, "HIDE_LOAD_MENU="},                  // interface switch of the load controls
    {131, "NUM_RECENT_FILES="},                // length of the recent-file lists
    {132, "DIVIDE_RECENT_FILES_ICON="},        // recent files: icon divisor
    {133, "RECENT_FILE_WITH_PATH="},           // recent files: with path
    {134, "SHOW_RECENTLY_READ="},              // recent files: recently read
    {135, "SHOW_RECENT_FILES_DETAIL="},        // recent files: details
    {136, "SHOW_RECENT_FILES_DATE="},          // recent files: date
    {117, "MOUSE_WHEEL_DOWN_ZOOM_IN="},        // reverse the wheel zoom
    {120, "DEF_SIZE_FSB="},                    // saved size of the file dialog
    {152, "DEF_SIZE_MAIN="},                   // saved size of the main window
    {121, "DEF_SIZE_IMAGE_BROWSE="},           // saved size of the image browser
    {141, "DEF_SIZE_PRINT_PREVIEW="},          // saved size of the print preview
    {161, "BROWSE_WITH_FILTER="},              // image browser: filter
    {110, "MULTI_PROCESSOR_SUPPORT="},         // processors for rendering
    {112, "USE_SHARED_MEMORY="},               // MIT-SHM
    {100, "BROWSE_IMAGE_SORT="},               // image browser: sort key
    {138, "TEXTURE_COLOR_MATCHING="},          // print-resolution textures
    {154, "OPEN_WITH_PICTOLUME="},             // image browser: open with the paint program
    {155, "INTERFACE_ZOOM="},                  // interface scale, percent
    {157, "ICON_ZOOM="},                       // image browser icon zoom, percent
};
const int kDrapeSetupTagCount = sizeof kDrapeSetupTags / sizeof kDrapeSetupTags[0];

namespace {

struct TagIndex {
    int keywordNumber[kDrapeMaxTag + 1];
    const char *keyword[kDrapeMaxTag + 1];
    TagIndex()
    {
        for (int t = 0; t <= kDrapeMaxTag; t++) keywordNumber[t] = -1, keyword[t] = nullptr;
        initTextTagLengths();
        for (const DrapeSetupTag &row : kDrapeSetupTags) {
            keyword[row.tag] = row.keyword;
            keywordNumber[row.tag] = findTextTag(row.keyword);
        }
    }
};

const TagIndex &tagIndex()
{
    static const TagIndex index;
    return index;
}

}  // namespace

const char *drapeTagKeyword(int tag)
{
    return tag >= 0 && tag <= kDrapeMaxTag ? tagIndex().keyword[tag] : nullptr;
}

bool matchTag(const char *line, int tag)
{
    if (!line || tag < 0 || tag > kDrapeMaxTag) return false;
    int n = tagIndex().keywordNumber[tag];
    return n >= 0 && matchTextTag(line, n);
}
