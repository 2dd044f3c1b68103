// The image browser in mantel: the browser it shares with the weaving
// program (platform/image_browser), given mantel's message texts and format
// names, set up for each browse by setBrowseLoadCB (files.cpp), and the
// texture panel's thumbnails drawn as the browser draws its cells.
#include "drape/textures_x.h"

#include "image_browser/browse_cells_x.h"
#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "motifc/layer.h"
#include "drape/configuration.h"
#include "drape_engine/drape_records.h"
#include "iconio/qiconio.h"
#include "qload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct MantelImageBrowseTexts {
    MantelImageBrowseTexts()
    {
        imageBrowseTexts.message = drapeMessage;
        imageBrowseTexts.formatName = returnLoaderString;
        imageBrowseTexts.formatMenuLabel = returnLoaderStringNoLogo;
        imageBrowseTexts.formatLogo = returnLoaderStringJustLogo;
        // The host's font list, for the text of a file that does not load:
        // mantel hosts the same browser, so its tip label's list, as the
        // weaving program hands over its own.
        imageBrowseHost.fontList = [] {
            XmFontList fonts = nullptr;
            if (tipLabel) XtVaGetValues(tipLabel, XmNfontList, &fonts, nullptr);
            return fonts;
        };
    }
} installTexts;

}  // namespace

void drawTextureIconCell(Window window, const DrapeTextureIcon *icon, int x, int y, int width, int height, int style)
{
    if (!icon) {
        drawImageIconCell(window, nullptr, x, y, width, height, style);
        return;
    }
    // A browse record of the texture's thumbnail (R, G, B rows), reduced to
    // the browser's icon size when larger.
    BrowseImageRecord r{};
    r.name = icon->fileName;
    r.nameLength = uint8_t(std::min<size_t>(icon->fileName ? std::strlen(icon->fileName) : 0, 255));
    r.width = uint32_t(std::max(0, icon->width));
    r.height = uint32_t(std::max(0, icon->height));
    r.colourType = 2;
    r.iconType = 4;
    unsigned char *reduced = nullptr;
    int packed = 0;
    if (icon->pixels && icon->width > 0 && icon->height > 0) {
        const int side = getImageIconSize();
        const int longer = std::max(icon->width, icon->height);
        int iw = icon->width, ih = icon->height;
        const unsigned char *rgb = icon->pixels;
        if (longer > side) {
            iw = std::max(1, int((long long)icon->width * side / longer));
            ih = std::max(1, int((long long)icon->height * side / longer));
            reduced = reduceImageToIcon(icon->pixels, icon->width, icon->height, iw, ih);
            rgb = reduced;
        }
        if (rgb) {
            r.icon = compressIconData(rgb, iw * ih * 3, &packed);
            if (r.icon) {
                r.packedLength = uint16_t(packed);
                r.iconWidth = uint8_t(iw);
                r.iconHeight = uint8_t(ih);
                r.iconType = 2;
            }
        }
    }
    drawImageIconCell(window, &r, x, y, width, height, style);
    std::free(r.icon);
    std::free(reduced);
}
