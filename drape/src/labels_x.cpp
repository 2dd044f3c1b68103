// The label overlay on the X side: six caption lines drawn with Xft into a
// one-bit pixmap, read back and burnt into the drape by the engine.
#include "drape/labels_x.h"
#include "drape/undo.h"

#include <Xm/XmAll.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drape/configuration.h"
#include "drape/labels.h"
#include "drape/mantel.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_labels.h"
#include "drape_engine/qdrape.h"
#include "motifc/textutil.h"
#include "motifc/xhelpers.h"

namespace {

// What the last burn drew from; the next one draws only when it differs.
std::string gLastSignature;
// True when the last run of drawLabels put at least one box into the engine. It is compared with
// whether the engine still holds boxes, so boxes dropped in between are noticed although the
// signature is unchanged.
bool gBurnt = false;

// Null as long as neither the program's display nor the top widget exists; the functions below
// then give up and draw nothing.
Display *labelDisplay()
{
    if (drapeDisplay.display) return drapeDisplay.display;
    Widget top = drapeWidget(kWidgetTopLevel);
    return top ? XtDisplay(top) : nullptr;
}

// The caller closes the font with XftFontClose. Sizes below 1 are raised to 1.
XftFont *openLabelFont(Display *d, int pixelSize)
{
    const DrapeSettings &s = drapeSettings();
    const char *family = s.labelFontName.empty() ? "Serif" : s.labelFontName.c_str();
    // The style pair of the setting: italic, then bold.
    return XftFontOpenName(d, DefaultScreen(d),
                           xftFontPattern(family, pixelSize < 1 ? 1 : pixelSize, s.labelFontStyle[1],
                                          s.labelFontStyle[0]));
}

// Measures the advance (xOff), not the inked box, so trailing spaces count.
int textWidth(Display *d, XftFont *font, const std::string &text)
{
    if (text.empty()) return 0;
    XGlyphInfo ext;
    XftTextExtentsUtf8(d, font, reinterpret_cast<const FcChar8 *>(text.data()), static_cast<int>(text.size()), &ext);
    return ext.xOff;
}

// Draws the text into the pixmap's top rows (cleared first) and reads the
// box back into LSB-first rows.
bool drawLine(Display *d, Pixmap pixmap, GC gc, XftDraw *draw, XftFont *font, const std::string &text,
              int pixmapWidth, int pixmapHeight, LabelLine *out)
{
    // Text wider than the pixmap is cut at its right edge.
    int width = std::min(textWidth(d, font, text), pixmapWidth);
    int height = std::min(font->ascent + font->descent, pixmapHeight);
    if (width <= 0 || height <= 0) return false;
    // Clears just the box that is read back below. Ink of an earlier, longer line may stay to the
    // right of it, where it is not read.
    XSetForeground(d, gc, 0);
    XFillRectangle(d, pixmap, gc, 0, 0, width, height);
    // At depth one the pixel value is the bit itself: 1 is ink, 0 is ground.
    XftColor on{};
    on.pixel = 1;
    on.color.red = on.color.green = on.color.blue = on.color.alpha = 0xffff;
    // The baseline at the font's ascent (mend of cut text: at the font
    // height the descenders fell outside the label's box).
    XftDrawStringUtf8(draw, &on, font, 0, font->ascent, reinterpret_cast<const FcChar8 *>(text.data()),
                      static_cast<int>(text.size()));
    XImage *img = XGetImage(d, pixmap, 0, 0, width, height, 1, XYPixmap);
    if (!img) return false;
    // Rows fill whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
    size_t rowBytes = (size_t(width) + 7) / 8;
    // Zeroed, because the loop below sets bits but does not clear them. The caller owns the memory
    // and releases it with free.
    out->bits = static_cast<unsigned char *>(std::calloc(rowBytes * height, 1));
    if (!out->bits) {
        XDestroyImage(img);
        return false;
    }
    // Pixel 10 of a row goes to byte 10 >> 3 = 1, bit 10 & 7 = 2, counted from the lowest bit.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (XGetPixel(img, x, y)) out->bits[rowBytes * y + (x >> 3)] |= static_cast<unsigned char>(1u << (x & 7));
    XDestroyImage(img);
    out->width = width;
    out->height = height;
    out->ascent = font->ascent;
    return true;
}

// A one-bit pixmap with what is needed to draw in it, released when it goes out of scope. One
// canvas serves several lines in turn. A copy would free the same X resources twice, so hand it on
// by reference.
struct Canvas {
    Display *d = nullptr;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    XftDraw *draw = nullptr;
    int width = 0, height = 0;
    // Sizes are held to 1 to 32767, because X refuses empty pixmaps and its drawing coordinates
    // have 16 bits. After a false return the destructor still frees whatever was made.
    bool open(Display *dpy, int w, int h)
    {
        d = dpy;
        width = std::clamp(w, 1, 32767);
        height = std::clamp(h, 1, 32767);
        pixmap = XCreatePixmap(d, DefaultRootWindow(d), width, height, 1);
        if (!pixmap) return false;
        // Made from the pixmap, since a GC works only with drawables of its own depth.
        gc = XCreateGC(d, pixmap, 0, nullptr);
        draw = XftDrawCreateBitmap(d, pixmap);
        return gc && draw;
    }
    ~Canvas()
    {
        // The Xft drawing goes before the pixmap it draws into.
        if (draw) XftDrawDestroy(draw);
        if (gc) XFreeGC(d, gc);
        if (pixmap) XFreePixmap(d, pixmap);
    }
};

// Hands a line to the engine at image position x, y in the present label colours. The bits are
// copied, so the caller still has to free its own.
void burn(const LabelLine &line, int x, int y)
{
    LabelBlend b;
    b.x = x, b.y = y, b.width = line.width, b.height = line.height;
    for (int c = 0; c < 3; c++) b.text[c] = getLabelTextCol()[c], b.background[c] = getLabelBackgroundCol()[c];
    // Must use the same row padding as drawLine, or the rows would shear.
    b.bits.assign(line.bits, line.bits + (size_t(line.width) + 7) / 8 * line.height);
    burnLabelBlend(std::move(b));
}

// Stores the title only when it differs, so setting the field to the text it already stands for is
// no change. The string from Motif is a copy and has to be freed.
void titleChanged(Widget w, XtPointer, XtPointer)
{
    char *text = XmTextFieldGetString(w);
    if (!text) return;
    if (std::strcmp(text, getTitleString()) != 0) setTitleString(text);
    XtFree(text);
}

// Hung on the panel's map callback, because a widget that is not on the screen cannot take the
// focus.
void focusFirstLabel(Widget, XtPointer, XtPointer)
{
    if (Widget t = drapeWidget(kWidgetLabelText1)) XmProcessTraversal(t, XmTRAVERSE_CURRENT);
}

}  // namespace

// Gathers what expandLabelPlaceholders puts in for the placeholders. A texture slot without a file
// name stays empty, and its $T placeholder is then left standing in the text.
LabelContext drapeLabelContext()
{
    LabelContext c;
    c.projectFile = drapeProjectFile();
    c.width = getImageX();
    c.height = getImageY();
    DrapeTexture **t = getTextures();
    for (int i = 0; i < 6 && t && i <= getLastTexturePos(); i++)
        if (t[i] && t[i]->icon.fileName) c.textureFiles[i] = t[i]->icon.fileName;
    return c;
}

// Opens and closes the font on each call, as the size differs from call to call. Without a
// display, text or font the width is 0.
int labelTextWidth(const char *text, int pixelSize)
{
    Display *d = labelDisplay();
    if (!d || !text) return 0;
    XftFont *font = openLabelFont(d, pixelSize);
    if (!font) return 0;
    int w = textWidth(d, font, text);
    XftFontClose(d, font);
    return w;
}

// Renders a single line on a canvas of its own. After a true return the caller owns out->bits.
bool renderLabelLine(const char *text, int pixelSize, int maxWidth, LabelLine *out)
{
    Display *d = labelDisplay();
    if (!d || !text || !out) return false;
    XftFont *font = openLabelFont(d, pixelSize);
    if (!font) return false;
    Canvas canvas;
    // The canvas gets the font's full height, so ascenders and descenders are not cut.
    bool ok = canvas.open(d, maxWidth, font->ascent + font->descent) &&
              drawLine(d, canvas.pixmap, canvas.gc, canvas.draw, font, text, canvas.width, canvas.height, out);
    XftFontClose(d, font);
    return ok;
}

// Returns false when the boxes already match the labels, and true when boxes were burnt anew or
// old ones removed. First everything that shapes the result is put into a signature, then, if that
// changed, the old boxes go and each label is drawn.
bool drawLabels()
{
    Display *d = labelDisplay();
    const int W = getImageX(), H = getImageY(), fh = getLabelFontHei();
    if (!d || !getShowImageData() || W <= 0 || H <= 0) return false;
    LabelContext context = drapeLabelContext();
    struct Item {
        int x, y;
        std::string first, second;
    };
    std::vector<Item> items;
    // Whatever changes the look of the labels has to go in here, or a change of it would leave the
    // old boxes standing.
    std::string signature = std::to_string(W) + "x" + std::to_string(H) + " " + std::to_string(fh);
    for (int c = 0; c < 3; c++)
        signature += " " + std::to_string(getLabelTextCol()[c]) + " " + std::to_string(getLabelBackgroundCol()[c]);
    const DrapeSettings &s = drapeSettings();
    signature += " " + s.labelFontName + std::to_string(s.labelFontStyle[0]) + std::to_string(s.labelFontStyle[1]);
    for (int i = 0; i < kLabelCount; i++) {
        const char *raw = getLabelString(i);
        if (!raw || !*raw) continue;
        std::string text = expandLabelPlaceholders(raw, context);
        size_t nl = text.find('\n');
        // Since one $N is replaced, "a$Nb$Nc" gives the lines "a" and "b$Nc".
        Item it{getLabelPosX(i), getLabelPosY(i), text.substr(0, nl),
                nl == std::string::npos ? std::string() : text.substr(nl + 1)};
        // The expanded text counts, so a new file name behind $F brings a new burn although the
        // label itself is the same.
        signature += "|" + std::to_string(it.x) + "," + std::to_string(it.y) + ":" + text;
        items.push_back(std::move(it));
    }
    // The kept boxes go with a new model: then the labels are burnt anew.
    bool kept = !getLabelBlends().empty();
    // If labels were burnt (gBurnt true) and a new model dropped the boxes (kept false), the two
    // differ and drawing goes on.
    if (signature == gLastSignature && kept == gBurnt) return false;
    bool hadBoxes = kept;
    eraseLabelBlends();
    gLastSignature = signature;
    gBurnt = false;
    if (items.empty() || fh <= 0) return hadBoxes;
    Canvas canvas;
    // Twice the nominal height leaves room for fonts whose ascent and descent together exceed it.
    if (!canvas.open(d, W, 2 * fh)) return hadBoxes;
    for (const Item &it : items) {
        // The size that lets the first line fit, five times smaller at most.
        int steps = labelScaleSteps(fh, it.x, W, [&](int px) { return labelTextWidth(it.first.c_str(), px); });
        // The second line takes the size found for the first, whatever its own length.
        XftFont *font = openLabelFont(d, labelPixelSize(fh, steps));
        if (!font) continue;
        int lineHeight = font->ascent + font->descent;
        int y = it.y;
        for (const std::string *line : {&it.first, &it.second}) {
            LabelLine l;
            if (!line->empty() &&
                drawLine(d, canvas.pixmap, canvas.gc, canvas.draw, font, *line, canvas.width, canvas.height, &l)) {
                burn(l, it.x, y);
                gBurnt = true;
            }
            std::free(l.bits);
            // Advances for an empty line too, so a label starting with $N keeps its text on the
            // second line.
            y += lineHeight;
        }
        XftFontClose(d, font);
    }
    return true;
}

void refreshDataCB(Widget, XtPointer, XtPointer)
{
    // Takes the whole panel over into the model, then renders. Label texts are read first, then
    // the numbers.
    setDrapeChangedSinceSave(true);
    for (int i = 0; i < kLabelCount; i++) {
        Widget w = drapeWidget(kWidgetLabelText1 + i);
        if (!w) continue;
        char *text = XmTextFieldGetString(w);
        // An empty field is stored as null, which drawLabels passes over.
        setLabelString(i, text && *text ? text : nullptr);
        if (text) XtFree(text);
    }
    // Values typed without a Return count too.
    for (int n = 11; n <= 23; n++)
        if (Widget t = drapeFieldText(n)) {
            // Field 11 is the font height, 12 to 17 are the x and 18 to 23 the y positions. Each
            // typed value is read with its field's own limits.
            const DrapeFieldSpec *f = drapeFieldSpec(n);
            setSpinEntryInt(n, getIntField(t, f->minimum, f->maximum));
        }
    setLabelFontHei(getSpinEntryInt(11));
    // The third label (i = 2) reads fields 14 and 20.
    for (int i = 0; i < kLabelCount; i++) setLabelPos(i, getSpinEntryInt(12 + i), getSpinEntryInt(18 + i));
    refreshRendering();
}

void initLabelPanel()
{
    if (Widget t = drapeWidget(kWidgetHeaderText)) {
        // Removed before it is added, since Xt would otherwise call it twice after a second
        // set-up.
        XtRemoveCallback(t, XmNvalueChangedCallback, titleChanged, nullptr);
        XtAddCallback(t, XmNvalueChangedCallback, titleChanged, nullptr);
    }
    // The panel is the dialog that holds label 1's field.
    Widget w = drapeWidget(kWidgetLabelText1);
    while (w && XtParent(w) && !XtIsShell(XtParent(w))) w = XtParent(w);
    if (w) {
        XtRemoveCallback(w, XmNmapCallback, focusFirstLabel, nullptr);
        XtAddCallback(w, XmNmapCallback, focusFirstLabel, nullptr);
    }
}
