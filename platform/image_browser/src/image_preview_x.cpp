// The image browser's full-size preview window: see image_preview_x.h.
#include "image_browser/image_preview_x.h"

#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <string>

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_io.h"
#include "image_browser/image_browse_x.h"
#include "image_browser/image_preview.h"
#include "iconio/qiconio.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"

namespace {

// Shows one browsed image in a Motif drawing area and keeps the shared browse state in step with
// how it is viewed. Opening loads the record under the cursor, manages the dialog and leaves the
// first fit to the expose callback, which runs once the area is viewable. Mouse and key input
// changes zoom, fit or pan in that state, either directly or through a temporary view value, and
// then asks for a redraw. Drawing renders the image strip by strip into the shared offscreen image
// and copies each strip to the window. Closing clears the shown flag before the image data is
// freed, and the drawing code tests that flag first.
Widget gAreaImagePreview = nullptr;
// The pending fit stays set until an expose callback finds the area viewable, since fitPreview
// returns early before that. The grab flag holds from the press of button 1 to its release, and
// opening, closing or reloading also ends it.
bool gFitPending = false, gGrab = false;
int gWindowX = 0, gWindowY = 0;        // the pointer in the window
PreviewPoint gImagePoint;              // and in the image
long long gGrabX = 0, gGrabY = 0;      // the grab's start, in image pixels from the window's corner

bool viewable() { return gAreaImagePreview && XtIsRealized(gAreaImagePreview) && isWidgetViewable(gAreaImagePreview); }

// Null whenever the preview is closed, even if image data is still loaded, so callers use it as
// their test for something to draw.
const BrowseImageData *kept() { return imageBrowse.previewShown ? getBrowseImageData() : nullptr; }

PreviewView viewOfState() {
    const ImageBrowseState &b = imageBrowse;
    PreviewView v;
    v.zoom = b.zoom;
    v.fit = b.fit != 0;
    v.fitScale = b.fitScale;
    v.panX = b.panX;
    v.panY = b.panY;
    v.repeat = (b.display & kImageRepeat) != 0;
    return v;
}

// The repeat flag is not written back: it is a bit of the display options and is only read here.
void stateOfView(const PreviewView &v) {
    ImageBrowseState &b = imageBrowse;
    b.zoom = v.zoom;
    b.fit = v.fit;
    b.fitScale = v.fitScale;
    b.panX = v.panX;
    b.panY = v.panY;
}

void areaSize(int *w, int *h) {
    // Xt stores these resources through the pointers as Dimension values, so they cannot be read
    // straight into the int results. Without an area both sizes are 0.
    Dimension dw = 0, dh = 0;
    if (gAreaImagePreview) XtVaGetValues(gAreaImagePreview, XmNwidth, &dw, XmNheight, &dh, nullptr);
    *w = dw;
    *h = dh;
}

// Image pixels from the window's corner to a window point, without the pan.
long long scaled(int v) {
    const ImageBrowseState &b = imageBrowse;
    // The fit scale is window pixels per image pixel: at 0.5, window x 10 is image offset 20.
    if (b.fit) return b.fitScale > 0 ? (long long)(v / b.fitScale) : 0;
    // A negative zoom reduces and a positive one enlarges: window x 10 gives 30 at zoom -3 and 2
    // at zoom 4. The lower bound of 1 avoids dividing by a zoom of 0.
    return b.zoom < 0 ? (long long)v * -b.zoom : v / std::max(1, b.zoom);
}

// The image point under the pointer again; the title when it changed.
void pointerMoved(int wx, int wy) {
    gWindowX = wx;
    gWindowY = wy;
    const BrowseImageData *d = kept();
    if (!d) return;
    const PreviewPoint p = previewPointerToImage(viewOfState(), wx, wy, d->width, d->height);
    if (p.x != gImagePoint.x || p.y != gImagePoint.y) {
        gImagePoint = p;
        updatePreviewTitle();
    }
}

void grabMoved() {
    ImageBrowseState &b = imageBrowse;
    const long long x = scaled(gWindowX), y = scaled(gWindowY);
    // The image follows the pointer, so moving right lowers the pan: pan 50, grabbed at 20,
    // pointer now at 30 gives 40. The pan stops at 0. The start is then moved to the pointer, so
    // the next motion adds only its own distance.
    b.panX = int(std::max(0LL, b.panX + gGrabX - x));
    b.panY = int(std::max(0LL, b.panY + gGrabY - y));
    gGrabX = x;
    gGrabY = y;
    redrawPreview();
}

void pointerHandlerImagePreview(Widget, XtPointer, XEvent *event, Boolean *) {
    switch (event->type) {
    case MotionNotify: {
        // Only the newest of the queued motions counts.
        XEvent newer;
        // The check returns at once when no motion is left, so the loop cannot block. Skipping old
        // motions matters during a grab, where each one handled redraws the whole window.
        while (XCheckTypedWindowEvent(event->xmotion.display, event->xmotion.window, MotionNotify, &newer))
            *event = newer;
        pointerMoved(event->xmotion.x, event->xmotion.y);
        if (gGrab) grabMoved();
        break;
    }
    case ButtonPress: {
        const XButtonEvent &e = event->xbutton;
        pointerMoved(e.x, e.y);
        XmProcessTraversal(gAreaImagePreview, XmTRAVERSE_CURRENT);
        switch (e.button) {
        case 1:
            gGrab = true;
            gGrabX = scaled(e.x);
            gGrabY = scaled(e.y);
            break;
        case 3: setPreviewShown(0); break;
        // Buttons 4 and 5 are the wheel. Control zooms about the pointer and wins over Shift,
        // which pans sideways.
        case 4:
            if (e.state & ControlMask) zoomPreview(true, true);
            else if (e.state & ShiftMask) panPreview(-1, 0);
            else panPreview(0, -1);
            break;
        case 5:
            if (e.state & ControlMask) zoomPreview(false, true);
            else if (e.state & ShiftMask) panPreview(1, 0);
            else panPreview(0, 1);
            break;
        default: break;
        }
        break;
    }
    case ButtonRelease:
        // The flag is tested because the grab may have ended before the release, for example when
        // button 3 closed the preview.
        if (event->xbutton.button == 1 && gGrab) {
            pointerMoved(event->xbutton.x, event->xbutton.y);
            grabMoved();
            gGrab = false;
        }
        break;
    default: break;
    }
}

void focusArea(XtPointer, XtIntervalId *) {
    // The preview may have been closed again before the timer ran.
    if (viewable()) XmProcessTraversal(gAreaImagePreview, XmTRAVERSE_CURRENT);
}

}  // namespace

void registerImagePreviewArea(Widget area) {
    gAreaImagePreview = area;
    if (!area) return;
    XtVaSetValues(area, XmNwidth, displayGlobals.screenWidth, XmNheight, displayGlobals.screenHeight, nullptr);
    XtAddEventHandler(area, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, False, pointerHandlerImagePreview, nullptr);
}

Widget imagePreviewArea() { return gAreaImagePreview; }

void setPreviewShown(int on) {
    ImageBrowseState &b = imageBrowse;
    if (on) {
        b.panX = b.panY = 0;
        gGrab = false;
        // The cursor test comes first because on a folder cell b.current can still name a record,
        // which would otherwise be loaded and shown.
        const bool ok = imageRecordAtPosition(b.cursor) >= 0 && makeImageBrowseIcon(b.current, 0) > 0 &&
                        getBrowseImageData() != nullptr;
        b.previewShown = ok;
        if (ok) gFitPending = true;
        // The area's parent is what gets managed, and a failed load takes it down again.
        if (gAreaImagePreview) manageWidget(XtParent(gAreaImagePreview), ok);
        if (ok && gAreaImagePreview) XtAppAddTimeOut(XtWidgetToApplicationContext(gAreaImagePreview), 100, focusArea, nullptr);
    } else {
        const bool was = b.previewShown != 0;
        // Cleared before the data is freed, so that kept() no longer hands it out.
        b.previewShown = 0;
        gGrab = false;
        if (gAreaImagePreview) manageWidget(XtParent(gAreaImagePreview), 0);
        freeBrowseImageData();
        if (was) drawIconCursor(1);
    }
    updateBrowserTitle();
}

void fitPreview() {
    ImageBrowseState &b = imageBrowse;
    const BrowseImageData *d = kept();
    if (!viewable() || !d) return;
    int w = 0, h = 0;
    areaSize(&w, &h);
    // Only computes the zoom and scale; callers redraw afterwards.
    b.zoom = previewFitZoom(w, h, d->width, d->height, &b.fitScale);
    updatePreviewTitle();
}

void redrawPreview() {
    ImageBrowseState &b = imageBrowse;
    const BrowseImageData *d = kept();
    if (!viewable() || !d) return;
    b.zoom = previewUsableZoom(b.zoom, d->width, d->height);
    if (b.fit) b.panX = b.panY = 0;
    int w = 0, h = 0;
    areaSize(&w, &h);
    renderPreviewRect(0, 0, w, h);
    updatePreviewTitle();
}

void renderPreviewRect(int x, int y, int w, int h) {
    const BrowseImageData *d = kept();
    if (!viewable() || !d || w <= 0 || h <= 0) return;
    if (offscreenImage.image && w > offscreenImage.image->width) resizeSharedImage();
    // Read only after the possible resize, so the pointer is the current image.
    XImage *img = offscreenImage.image;
    if (!img) return;
    const int bpp = img->bits_per_pixel / 8;
    if (bpp < 2 || bpp > 4) return;
    PreviewImage image;
    image.pixels = d->pixels;
    image.width = d->width;
    image.height = d->height;
    image.type = d->type;
    image.bytesPerRow = d->bytesPerRow;
    image.palette = d->palette;
    PreviewView view = viewOfState();
    // The scale is worked out again for the present area size, in the local copy only, so a
    // partial repaint leaves the shared state alone.
    if (view.fit) {
        int aw = 0, ah = 0;
        areaSize(&aw, &ah);
        previewFitZoom(aw, ah, d->width, d->height, &view.fitScale);
    }
    const int rows = std::min(kOffscreenHeight, img->height), columns = img->width;
    Window win = XtWindow(gAreaImagePreview);
    // The rectangle is tiled by the offscreen size: with 256 rows, a height of 600 is drawn as
    // 256, 256 and 88. Columns are split likewise if the image is still narrower than the
    // rectangle.
    for (int top = 0; top < h; top += rows) {
        const int n = std::min(rows, h - top);
        for (int left = 0; left < w; left += columns) {
            const int m = std::min(columns, w - left);
            if (!renderPreviewStrip(image, view, x + left, y + top, m, n, bpp,
                                    reinterpret_cast<unsigned char *>(img->data), img->bytes_per_line))
                continue;
            putSharedImage(win, 0, 0, x + left, y + top, unsigned(m), unsigned(n));
        }
    }
    XFlush(XtDisplay(gAreaImagePreview));
}

void zoomPreview(bool in, bool keepPointer) {
    const BrowseImageData *d = kept();
    if (!viewable() || !d) return;
    PreviewView v = viewOfState();
    previewZoom(v, in, keepPointer, gWindowX, gWindowY, d->width, d->height);
    stateOfView(v);
    redrawPreview();
}

void panPreview(int dx, int dy) {
    // Unlike zooming, the pan is stored even when the area is not viewable; only the drawing is
    // then skipped.
    if (!kept()) return;
    PreviewView v = viewOfState();
    previewPan(v, dx, dy);
    stateOfView(v);
    redrawPreview();
}

// Returns true when the key was used. With the preview closed no key is taken.
bool imagePreviewKey(unsigned long keysym, char text) {
    ImageBrowseState &b = imageBrowse;
    if (!b.previewShown) return false;
    switch (keysym) {
    case XK_Left: case XK_KP_Left: panPreview(-1, 0); return true;
    case XK_Right: case XK_KP_Right: panPreview(1, 0); return true;
    case XK_Up: case XK_KP_Up: panPreview(0, -1); return true;
    case XK_Down: case XK_KP_Down: panPreview(0, 1); return true;
    case XK_KP_Add: zoomPreview(true, false); return true;
    case XK_KP_Subtract: zoomPreview(false, false); return true;
    default: break;
    }
    // Keypad digits are recognised by keysym, whatever text came with them.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) text = char('0' + (keysym - XK_KP_0));
    if (text >= '0' && text <= '9') {
        // Digits set the enlargement directly, '3' giving 3 and '0' giving 10, and leave fit mode.
        b.zoom = text == '0' ? 10 : text - '0';
        b.fit = 0;
        b.panX = b.panY = 0;
        redrawPreview();
        return true;
    }
    switch (text) {
    case '+': zoomPreview(true, false); return true;
    case '-': zoomPreview(false, false); return true;
    case 'f':
        // Switching fit off keeps the zoom that the last fit chose.
        b.fit = !b.fit;
        if (b.fit) fitPreview();
        redrawPreview();
        return true;
    default: return false;
    }
}

bool reloadImagePreview() {
    ImageBrowseState &b = imageBrowse;
    if (!b.previewShown) return true;
    // On false the preview is still marked as shown, so the caller decides what happens to it.
    if (imageRecordAtPosition(b.cursor) < 0 || makeImageBrowseIcon(b.current, 0) <= 0 || !getBrowseImageData())
        return false;
    // A newly loaded image is shown from its top left.
    b.panX = b.panY = 0;
    // The grab's start was measured on the previous image.
    gGrab = false;
    if (b.fit) fitPreview();
    redrawPreview();
    return true;
}

void updatePreviewTitle() {
    const ImageBrowseState &b = imageBrowse;
    const BrowseImageData *d = kept();
    if (!gAreaImagePreview || !d || b.current < 0 || b.current >= int(b.records.size())) return;
    const BrowseImageRecord &r = b.records[size_t(b.current)];
    // The host may supply no name function, or one that returns null; the title then shows the
    // format number.
    const char *format = imageBrowseTexts.formatName ? imageBrowseTexts.formatName(r.format) : nullptr;
    const std::string title = previewTitleText(r.name ? r.name : "", int(r.width), int(r.height),
                                               format ? format : std::to_string(r.format), viewOfState(), gImagePoint,
                                               d->height);
    setDialogTitle(gAreaImagePreview, title.c_str());
}

void exposeFullImageCB(Widget, XtPointer, XtPointer call) {
    if (!viewable() || !kept()) return;
    if (gFitPending) {
        fitPreview();
        gFitPending = false;
    }
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    // An expose event repaints just its damaged rectangle; any other reason redraws the whole
    // window.
    if (cb && cb->reason == XmCR_EXPOSE && cb->event && cb->event->type == Expose) {
        const XExposeEvent &e = cb->event->xexpose;
        renderPreviewRect(e.x, e.y, e.width, e.height);
        return;
    }
    redrawPreview();
}
