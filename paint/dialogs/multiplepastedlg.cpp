/*
 * Turns a captured layer image, the motif, into a grid of repeated copies, and runs the dialog
 * that controls it. Widget slots store the settings, params() gathers them, and
 * buildMultiplePaste() renders a new image and mask that publish() puts in the current layer. Each
 * build starts from the stored motif and not from the layer, so repeated previews do not compound.
 * showForCurrentLayer() has to come first, because a motif is captured only while the dialog is
 * active. Closing or hiding ends that state and puts the motif back if a preview is still on.
 */
#include "multiplepastedlg.h"

#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "windowservices.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <new>

namespace {

template <typename W> W *namedPaste(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel *pasteCaption(QWidget *parent, const char *name)
{
    QLabel *l = namedPaste<QLabel>(parent, name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QSpinBox *spin(QWidget *parent, const char *name, int lo, int hi, bool fixedSize)
{
    QSpinBox *s = namedPaste<QSpinBox>(parent, name);
    s->setRange(lo, hi);
    if (fixedSize) s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return s;
}

// When the pixmap cannot be loaded, the button keeps its default icon size instead of getting the
// size of a null pixmap.
void setIcon(QAbstractButton *b, const char *name)
{
    const QPixmap p(iconFilePath(name));
    b->setIcon(p);
    if (!p.isNull()) b->setIconSize(p.size());
}

}  // namespace

// --- layout without widgets ---

PasteSpacing pasteSpacing(int motifSize, int distance, int distanceMode, int align)
{
    PasteSpacing s;
    if (distanceMode == 1) {
        s.gap = s.after = distance;
        return s;
    }
    s.gap = distance - motifSize;
    // A pitch below the motif size makes the gap negative. All of it then goes after the motif
    // whatever the alignment, so before never drops below zero and the first copy starts at the
    // edge.
    if (distance < motifSize || align == 0) {
        s.after = s.gap;
    } else if (align == 2) {
        s.before = s.gap;
    } else {
        s.before = s.after = s.gap / 2;
    }
    return s;
}

// With a gap of zero or more, each copy takes a full cell, the last one included: 3 copies of 10
// with gap 4 give 42. When copies overlap, the last one must still show whole: 3 copies of 10 at
// pitch 6 have gap -4 and step 6, so 2 * 6 + 10 = 22.
long long pasteLength(int count, int motifSize, const PasteSpacing &s)
{
    const long long step = (long long)motifSize + s.gap;
    return s.gap >= 0 ? count * step : (count - 1) * step + motifSize;
}

// Renders into local images and assigns the outputs only at the very end, so every early return
// leaves the caller's image and mask as they were. Copies are placed in order, and where they
// overlap the later one lies on top.
bool buildMultiplePaste(const PictolImage &motif, const QImage &motifMask, const uint8 *skip,
                        const MultiplePasteParams &p, PictolImage *image, QImage *mask)
{
    const int w = motif.width(), h = motif.height();
    if (motif.isNull() || w < 1 || h < 1 || p.countX < 1 || p.countY < 1) return false;
    const PasteSpacing sx = pasteSpacing(w, p.distX, p.distanceMode, p.alignHor);
    const PasteSpacing sy = pasteSpacing(h, p.distY, p.distanceMode, p.alignVert);
    const long long lw = pasteLength(p.countX, w, sx), lh = pasteLength(p.countY, h, sy);
    // The limit also makes the casts to int below lossless. For example, 300 copies at pitch 300
    // come to 90000 pixels and are refused.
    if (lw < 1 || lh < 1 || lw > kMaxPasteSide || lh > kMaxPasteSide) return false;
    const int W = int(lw), H = int(lh);
    PictolImage result;
    result.createLike(W, H, motif.depth(), motif);
    if (result.isNull()) return false;
    // The pixels are copied as raw index bytes, so the result needs the motif's own colour table
    // for them to mean the same colours.
    if (motif.type() == 1) result.setColorTable(motif.colorTable(), motif.colorTableCount());
    QImage resultMask;
    try {
        resultMask = newMaskImage(W, H);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (resultMask.isNull()) return false;
    // Distance from one copy to the next, left edge to left edge and top to top. With overlapping
    // copies after is negative, so this is smaller than the motif.
    const int pX = sx.before + w + sx.after, pY = sy.before + h + sy.after;
    // Each motif row's copied pixels: set in the mask and not of a skipped
    // colour (the skip table applies to indexed motifs), as a byte selector
    // per pixel byte and as bits. Placing a piece blends the selected bytes
    // into the result and ors the bits into the result mask, clipped to the
    // result, as copyRect and blitMaskImage would pixel by pixel.
    const int bpp = motif.depth() / 8;
    // orBits loads 8 bytes starting at the byte that holds its first bit, which can be the last
    // byte in use. The 8 spare bytes keep that load inside the row, and for the last row inside
    // the vector.
    const int rowBits = (w + 7) / 8 + 8;  // padded for 64-bit reads
    std::vector<uint8> select(size_t(w) * std::max(bpp, 1) * h), flags(size_t(rowBits) * h);
    if (bpp > 0) {
        // The tests below take pixel x from bit x & 7 of byte x >> 3, which holds only for
        // least-significant-bit-first rows.
        const QImage m = motifMask.format() == QImage::Format_MonoLSB
                             ? motifMask
                             : motifMask.convertToFormat(QImage::Format_MonoLSB);
        const bool bySkip = skip && motif.type() == 1;
        for (int y = 0; y < h; ++y) {
            // A mask smaller than the motif counts as unset outside its own area, so those pixels
            // are not copied.
            const uchar *bits = y < m.height() ? m.constScanLine(y) : nullptr;
            const uint8 *px = motif.scanLine(y);
            uint8 *sel = select.data() + size_t(y) * w * bpp, *fl = flags.data() + size_t(y) * rowBits;
            for (int x = 0; x < w; ++x) {
                // The skip table is indexed by the pixel's colour index, so it is consulted only
                // for indexed motifs, where px[x] is that index.
                const bool on = bits && x < m.width() && (bits[x >> 3] >> (x & 7) & 1) && !(bySkip && skip[px[x]]);
                std::memset(sel + size_t(x) * bpp, on ? 0xff : 0, size_t(bpp));
                if (on) fl[x >> 3] |= uint8(1 << (x & 7));
            }
        }
    }
    const int maskBytes = int(resultMask.bytesPerLine());
    // ors n bits of src from bit s into dst from bit d (least significant first)
    const auto orBits = [maskBytes](uchar *dst, int d, const uint8 *src, int s, int n) {
        while (n > 0) {
            // At most 56 bits go per round because up to 7 bits are lost to alignment on either
            // side: 64 - 7 leaves 57 valid after the source shift, and 56 + 7 = 63 still fits
            // after the destination shift.
            const int k = std::min(n, 56);
            // Near the end of a mask row an 8-byte load and store would run past it, so the
            // remaining bits are set one at a time.
            if ((d >> 3) + 8 > maskBytes) {
                for (int i = 0; i < n; ++i)
                    if (src[(s + i) >> 3] >> ((s + i) & 7) & 1) dst[(d + i) >> 3] |= uchar(1 << ((d + i) & 7));
                return;
            }
            std::uint64_t v, o;
            // memcpy allows unaligned addresses. The 64-bit shifts match the bit order of the rows
            // only on a little-endian machine, where the first byte is the lowest.
            std::memcpy(&v, src + (s >> 3), 8);
            v = (v >> (s & 7)) & ((std::uint64_t(1) << k) - 1);
            std::memcpy(&o, dst + (d >> 3), 8);
            o |= v << (d & 7);
            std::memcpy(dst + (d >> 3), &o, 8);
            s += k, d += k, n -= k;
        }
    };
    // Puts the cw by ch piece of the motif that starts at srcX, srcY at x, y of the result.
    // Callers may pass positions partly or wholly outside the result, since clipping happens here.
    auto place = [&](int x, int y, int srcX, int srcY, int cw, int ch) {
        if (bpp == 0) {  // bilevel motifs: through the general kernels
            copyRect(result, x, y, motif, srcX, srcY, cw, ch, true, true, &motifMask, nullptr, skip);
            blitMaskImage(resultMask, x, y, motifMask, srcX, srcY, cw, ch, true, &motif, skip);
            return;
        }
        // Source columns a to b are cut to the motif, then to the result. With W = 20, x = 15 and
        // a whole motif 10 wide, d0 is 15 and b becomes 5, so only the first five columns are
        // drawn.
        int a = std::max(srcX, 0), b = std::min(srcX + cw, w);
        int d0 = x + a - srcX;
        // A piece that starts left of the result loses its first -d0 source columns. This happens
        // in brick rows when overlapping copies make the spacing after the cut piece negative.
        if (d0 < 0) a -= d0, d0 = 0;
        b = std::min(b, a + (W - d0));
        if (a >= b) return;
        const size_t n = size_t(b - a) * bpp;
        for (int j = 0; j < ch; ++j) {
            const int dy = y + j, row = srcY + j;
            if (dy < 0 || dy >= H || row < 0 || row >= h) continue;
            uint8 *dst = result.scanLine(dy) + size_t(d0) * bpp;
            const uint8 *src = motif.scanLine(row) + size_t(a) * bpp;
            const uint8 *sel = select.data() + (size_t(row) * w + a) * bpp;
            // A selector of 0xff takes the source byte and 0 keeps the destination, so an
            // overlapped earlier copy stays visible through the unselected pixels of a later one.
            for (size_t i = 0; i < n; ++i) dst[i] = uint8((src[i] & sel[i]) | (dst[i] & ~sel[i]));
            orBits(resultMask.scanLine(dy), d0, flags.data() + size_t(row) * rowBits, a, b - a);
        }
    };
    // Block and brick share this branch, a block being a brick with shift 0. Drop does the same by
    // columns below.
    if (p.repMode != 2) {
        const int s = p.repMode == 1 ? p.offsetX : 0;
        // When the rows of copies do not overlap, a row of copies is the same
        // as the first one that starts with the same cut piece: its pixel and
        // mask rows are copied whole instead of placed copy by copy.
        const bool rowsApart = bpp > 0 && pY >= h;
        // Indexed by the shift k, which is below w, and holds the y of the first row drawn with
        // that shift, or -1. In block mode k stays 0, so only the first row is placed copy by
        // copy.
        std::vector<int> firstRowAt(rowsApart ? size_t(w) : 0, -1);
        const size_t rowBytes = size_t(W) * bpp;
        for (int r = 0; r < p.countY; ++r) {
            const int y = r * pY + sy.before;
            // The shift grows by s per row and wraps at the motif width: with w = 10 and s = 3 the
            // rows shift by 0, 3, 6, 9, 2. The product is 64-bit so it cannot overflow before the
            // remainder is taken.
            const int k = int((long long)r * s % w);
            if (rowsApart && y >= 0) {
                const int y0 = firstRowAt[size_t(k)];
                if (y0 >= 0) {
                    // The last row of copies may be cut off at the bottom. The row it copies from
                    // lies higher up, so it has at least as many lines.
                    for (int j = 0; j < h && y + j < H; ++j) {
                        std::memcpy(result.scanLine(y + j), result.scanLine(y0 + j), rowBytes);
                        std::memcpy(resultMask.scanLine(y + j), resultMask.constScanLine(y0 + j), size_t(maskBytes));
                    }
                    continue;
                }
                firstRowAt[size_t(k)] = y;
            }
            int x = 0;
            // The shift pushes the copies right, and the space at the left edge is filled with the
            // motif's last k columns. For w = 10 and k = 3 these are columns 7 to 9, drawn at x =
            // 0 to 2. Whatever the last copy pushes over the right edge is clipped by place().
            if (k > 0) {
                place(0, y, w - k, 0, k, h);
                x = k + sx.after;
            }
            x += sx.before;
            for (int i = 0; i < p.countX; ++i, x += pX) place(x, y, 0, 0, w, h);
        }
    } else {
        // Same scheme turned by 90 degrees: column j moves down by j * s modulo h, and the motif's
        // bottom k rows fill the top. Columns are always placed copy by copy.
        const int s = p.offsetY;
        for (int j = 0; j < p.countX; ++j) {
            const int x = j * pX + sx.before;
            const int k = int((long long)j * s % h);
            int y = 0;
            if (k > 0) {
                place(x, 0, 0, h - k, w, k);
                y = k + sy.after;
            }
            y += sy.before;
            for (int i = 0; i < p.countY; ++i, y += pY) place(x, y, 0, 0, w, h);
        }
    }
    *image = result;
    *mask = resultMask;
    return true;
}

// --- the form ---

MultiplePasteDialogUI::MultiplePasteDialogUI(QWidget *parent) : QDialog(parent)
{
    setObjectName("MultiplePasteDialogUI");
    resize(506, 404);
    setSizeGripEnabled(true);
    auto *box = new QVBoxLayout(this);

    auto *modes = new QHBoxLayout();
    bgRepModeBox = namedPaste<QGroupBox>(this, "bgRepMode");
    auto *repRow = new QHBoxLayout(bgRepModeBox);
    bgRepMode = new QButtonGroup(bgRepModeBox);
    rbNormal = namedPaste<QRadioButton>(bgRepModeBox, "rbNormal");
    rbBrick = namedPaste<QRadioButton>(bgRepModeBox, "rbBrick");
    rbDrop = namedPaste<QRadioButton>(bgRepModeBox, "rbDrop");
    rbNormal->setMinimumSize(62, 40);
    rbBrick->setMinimumSize(62, 45);
    rbDrop->setMinimumSize(62, 45);
    // The ids follow the list order and go straight into setRepMode(), so reordering the buttons
    // changes which layout they select.
    int id = 0;
    for (QRadioButton *b : {rbNormal, rbBrick, rbDrop}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        bgRepMode->addButton(b, id++);
        repRow->addWidget(b);
    }
    rbNormal->setChecked(true);
    bgDistanceModeBox = namedPaste<QGroupBox>(this, "bgDistanceMode");
    auto *distRow = new QHBoxLayout(bgDistanceModeBox);
    bgDistanceMode = new QButtonGroup(bgDistanceModeBox);
    rbModDist1 = namedPaste<QRadioButton>(bgDistanceModeBox, "rbModDist1");
    rbModDist2 = namedPaste<QRadioButton>(bgDistanceModeBox, "rbModDist2");
    id = 0;
    for (QRadioButton *b : {rbModDist1, rbModDist2}) {
        bgDistanceMode->addButton(b, id++);
        distRow->addWidget(b);
    }
    rbModDist1->setChecked(true);
    modes->addWidget(bgRepModeBox);
    modes->addWidget(bgDistanceModeBox);
    box->addLayout(modes);

    // One entry per axis. The members are references to the class's widget pointers, so the loop
    // below builds the horizontal and vertical groups with the same code and fills in the real
    // fields.
    struct Side {
        QGroupBox *&group;
        const char *groupName;
        QLabel *&sel;
        const char *selName;
        QLabel *&selVal;
        const char *selValName;
        QLabel *&times;
        const char *timesName;
        QSpinBox *&count;
        const char *countName;
        QGroupBox *&off;
        const char *offName;
        QComboBox *&combo;
        const char *comboName;
        QLabel *&offLabel;
        const char *offLabelName;
        QSpinBox *&offset;
        const char *offsetName;
        QLabel *&distLabel;
        const char *distLabelName;
        QSpinBox *&dist;
        const char *distName;
        QGroupBox *&alignBox;
        const char *alignName;
        QButtonGroup *&align;
        QRadioButton *&a0;
        const char *a0Name;
        QRadioButton *&a1;
        const char *a1Name;
        QRadioButton *&a2;
        const char *a2Name;
    } sides[] = {
        {gbHorizontal, "gbHorizontal", lbSelWidth, "lbSelWidth", lbSelWidthVal, "lbSelWidthVal", lbPasteTimes,
         "lbPasteTimes", sbPasteTimesWid, "sbPasteTimesWid", bgOffHor, "bgOffHor", cbOffWid, "cbOffWid", lbOffHor,
         "lbOffHor", sbOffsetHor, "sbOffsetHor", lbDistanceHor, "lbDistanceHor", sbDistanceHor, "sbDistanceHor",
         bgAlignHorBox, "bgAlignHor", bgAlignHor, rbMLH, "rbMLH", rbMCH, "rbMCH", rbMRH, "rbMRH"},
        {gbVertical, "gbVertical", lbSelHeight, "lbSelHeight", lbSelHeightVal, "lbSelHeightVal", lbPasteTimes_2,
         "lbPasteTimes_2", sbPasteTimesHei, "sbPasteTimesHei", bgOffVert, "bgOffVert", cbOffHei, "cbOffHei",
         lbOffVert, "lbOffVert", sbOffsetVert, "sbOffsetVert", lbDistanceVert, "lbDistanceVert", sbDistanceVert,
         "sbDistanceVert", bgAlignVertBox, "bgAlignVert", bgAlignVert, rbMTV, "rbMTV", rbMCV, "rbMCV", rbMBV,
         "rbMBV"},
    };
    auto *groups = new QHBoxLayout();
    for (Side &s : sides) {
        s.group = namedPaste<QGroupBox>(this, s.groupName);
        auto *col = new QVBoxLayout(s.group);
        auto *selRow = new QHBoxLayout();
        s.sel = pasteCaption(s.group, s.selName);
        s.selVal = namedPaste<QLabel>(s.group, s.selValName);
        s.selVal->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        s.selVal->setText(QStringLiteral("0"));
        selRow->addWidget(s.sel);
        selRow->addWidget(s.selVal);
        col->addLayout(selRow);
        auto *grid = new QGridLayout();
        s.times = pasteCaption(s.group, s.timesName);
        // The lower bound of 1 matters because buildMultiplePaste() refuses counts below 1.
        s.count = spin(s.group, s.countName, 1, 300, false);
        s.count->setValue(1);
        grid->addWidget(s.times, 0, 0, 1, 2);
        grid->addWidget(s.count, 0, 2);
        grid->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
        col->addLayout(grid);
        s.off = namedPaste<QGroupBox>(s.group, s.offName);
        auto *offCol = new QVBoxLayout(s.off);
        auto *comboRow = new QHBoxLayout();
        s.combo = namedPaste<QComboBox>(s.off, s.comboName);
        comboRow->addWidget(s.combo);
        comboRow->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        offCol->addLayout(comboRow);
        auto *offRow = new QHBoxLayout();
        s.offLabel = pasteCaption(s.off, s.offLabelName);
        s.offset = spin(s.off, s.offsetName, 0, 10000, true);
        offRow->addWidget(s.offLabel);
        offRow->addWidget(s.offset);
        offCol->addLayout(offRow);
        col->addWidget(s.off);
        auto *distRow2 = new QHBoxLayout();
        s.distLabel = pasteCaption(s.group, s.distLabelName);
        // This range is provisional, as updateDistanceRanges() narrows it to the main layer's size
        // once there is a motif.
        s.dist = spin(s.group, s.distName, 0, 10000, true);
        distRow2->addWidget(s.distLabel);
        distRow2->addWidget(s.dist);
        col->addLayout(distRow2);
        s.alignBox = namedPaste<QGroupBox>(s.group, s.alignName);
        auto *alignRow = new QHBoxLayout(s.alignBox);
        s.align = new QButtonGroup(s.alignBox);
        s.a0 = namedPaste<QRadioButton>(s.alignBox, s.a0Name);
        s.a1 = namedPaste<QRadioButton>(s.alignBox, s.a1Name);
        s.a2 = namedPaste<QRadioButton>(s.alignBox, s.a2Name);
        // Restarts the numbering for each axis, so both alignment groups yield the 0, 1, 2 that
        // pasteSpacing() expects.
        id = 0;
        for (QRadioButton *b : {s.a0, s.a1, s.a2}) {
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            s.align->addButton(b, id++);
            alignRow->addWidget(b);
        }
        s.a0->setChecked(true);
        col->addWidget(s.alignBox);
        groups->addWidget(s.group);
    }
    rbMLH->setMinimumWidth(55);
    rbMCH->setMinimumWidth(55);
    rbMRH->setMinimumWidth(60);
    box->addLayout(groups);

    auto *buttons = new QHBoxLayout();
    buttons->addItem(new QSpacerItem(200, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOK = namedPaste<QPushButton>(this, "btnOK");
    btnPreview = namedPaste<QPushButton>(this, "btnPreview");
    btnClose = namedPaste<QPushButton>(this, "btnClose");
    for (QPushButton *b : {btnOK, btnPreview, btnClose}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a spin box
        // would then press one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);
    // Has to come after the loop above, which creates the combo boxes it fills.
    languageChange();
}

// The order of the items is part of the arithmetic: setOffsetX() and setOffsetY() divide by index
// + 1, so "1/2" must be item 1 and "1/8" item 7. Item 0 means a shift typed by hand.
void MultiplePasteDialogUI::languageChange()
{
    static const char *const items[] = {"Absolute", "1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8"};
    for (QComboBox *c : {cbOffWid, cbOffHei}) {
        c->clear();
        for (const char *item : items) c->addItem(QString::fromLatin1(item));
    }
}

// --- the dialog ---

MultiplePasteDlg::MultiplePasteDlg(QWidget *parent, const char *name, int, PictolDoc *d)
    : MultiplePasteDialogUI(parent), doc(d)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(messageText(99));
    const auto colon = [](int n) { return messageText(n) + QLatin1Char(':'); };
    bgRepModeBox->setTitle(messageText(142));
    setIcon(rbNormal, "repeat-block");
    setIcon(rbBrick, "repeat-brick");
    setIcon(rbDrop, "repeat-drop");
    bgDistanceModeBox->setTitle(messageText(617));
    setIcon(rbModDist1, "motif-distance1");
    setIcon(rbModDist2, "motif-distance2");
    gbHorizontal->setTitle(messageText(46));
    gbVertical->setTitle(messageText(47));
    lbSelWidth->setText(colon(23));
    lbSelHeight->setText(colon(22));
    lbPasteTimes->setText(colon(101));
    lbPasteTimes_2->setText(colon(101));
    bgOffHor->setTitle(messageText(100));
    bgOffVert->setTitle(messageText(100));
    lbOffHor->setText(messageText(147));
    lbOffVert->setText(messageText(147));
    lbDistanceHor->setText(colon(173));
    lbDistanceVert->setText(colon(173));
    bgAlignHorBox->setTitle(messageText(174));
    bgAlignVertBox->setTitle(messageText(174));
    setIcon(rbMLH, "motif-horiz-left");
    setIcon(rbMCH, "motif-horiz-center");
    setIcon(rbMRH, "motif-horiz-right");
    setIcon(rbMTV, "motif-vert-up");
    setIcon(rbMCV, "motif-vert-center");
    setIcon(rbMBV, "motif-vert-down");
    btnOK->setText(messageText(3));
    btnPreview->setText(messageText(158));
    btnClose->setText(messageText(86));
    for (QComboBox *c : {cbOffWid, cbOffHei}) {
        c->setCurrentIndex(0);
        // Replaces only the text of the first entry, so the item numbers keep their meaning.
        c->setItemText(0, messageText(146));
    }
    sbDistanceHor->setValue(0);
    sbDistanceVert->setValue(0);
    setRepMode(0);
    setDistanceMode(0);
    refreshFromMotif();

    connect(bgRepMode, &QButtonGroup::idClicked, this, &MultiplePasteDlg::setRepMode);
    connect(bgDistanceMode, &QButtonGroup::idClicked, this, &MultiplePasteDlg::setDistanceMode);
    connect(bgAlignHor, &QButtonGroup::idClicked, this, &MultiplePasteDlg::setAlignHorMode);
    connect(bgAlignVert, &QButtonGroup::idClicked, this, &MultiplePasteDlg::setAlignVertMode);
    connect(sbDistanceHor, &QSpinBox::valueChanged, this, &MultiplePasteDlg::distHorChanged);
    connect(sbDistanceVert, &QSpinBox::valueChanged, this, &MultiplePasteDlg::distVertChanged);
    connect(btnOK, &QPushButton::clicked, this, &MultiplePasteDlg::btnOkClicked);
    connect(btnPreview, &QPushButton::clicked, this, &MultiplePasteDlg::btnPreviewClicked);
    connect(btnClose, &QPushButton::clicked, this, &MultiplePasteDlg::btnCloseClicked);
    // activated fires only on a choice by the user, not on setCurrentIndex(), so
    // refreshFromMotif() calls these slots itself.
    connect(cbOffWid, &QComboBox::activated, this, &MultiplePasteDlg::setOffsetX);
    connect(cbOffHei, &QComboBox::activated, this, &MultiplePasteDlg::setOffsetY);
    connect(sbPasteTimesWid, &QSpinBox::valueChanged, this, &MultiplePasteDlg::pasteTimes);
    connect(sbPasteTimesHei, &QSpinBox::valueChanged, this, &MultiplePasteDlg::pasteTimes);
    connect(sbOffsetHor, &QSpinBox::valueChanged, this, &MultiplePasteDlg::offsetChanged);
    connect(sbOffsetVert, &QSpinBox::valueChanged, this, &MultiplePasteDlg::offsetChanged);
    connectLayer(true);
    // Transparent colours decide which motif pixels are skipped, so a shown preview has to be
    // rebuilt when they change.
    if (doc) connect(doc, &PictolDoc::transProtColorsChanged, this, &MultiplePasteDlg::doUpdate);
}

// Calling it twice with the same value does nothing, because the stored connection tells whether
// the link exists. That keeps layerChanged from being connected twice.
void MultiplePasteDlg::connectLayer(bool on)
{
    if (!doc) return;
    if (on && !layerConn_) {
        layerConn_ = connect(doc, &PictolDoc::layerChanged, this, &MultiplePasteDlg::layerChangedSlot);
    } else if (!on && layerConn_) {
        disconnect(layerConn_);
        layerConn_ = {};
    }
}

MultiplePasteParams MultiplePasteDlg::params() const
{
    MultiplePasteParams p;
    p.countX = sbPasteTimesWid->value();
    p.countY = sbPasteTimesHei->value();
    p.distX = sbDistanceHor->value();
    p.distY = sbDistanceVert->value();
    p.offsetX = sbOffsetHor->value();
    p.offsetY = sbOffsetVert->value();
    p.repMode = repMode;
    p.distanceMode = distanceMode;
    p.alignHor = alignHor;
    p.alignVert = alignVert;
    return p;
}

// Needs a document. active has to be set before layerChangedSlot(), since captureMotif() refuses
// while it is false. The layer protection switched on here is released in deactivate().
void MultiplePasteDlg::showForCurrentLayer()
{
    active = true;
    doc->setProtectLayer(true);
    layerChangedSlot(doc->currentLayer());
    show();
    sbPasteTimesWid->setFocus();
}

void MultiplePasteDlg::layerChangedSlot(Layer *layer)
{
    motifCaptured = captureMotif(layer);
    refreshFromMotif();
}

// Takes the layer's image and mask as the new motif and returns whether there is one to repeat.
// The main layer is never accepted.
bool MultiplePasteDlg::captureMotif(Layer *layer)
{
    if (!active) return false;
    // The preview is dropped without restoring, because the stored motif belongs to the earlier
    // state and would otherwise be written into whatever layer is current now.
    endPreview(false);
    if (!layer || layer->kind() == Layer::kMain) return false;
    motif = layer->image();
    if (layer->hasMask() && !layer->mask().isNull()) {
        motifMask = layer->mask();
    } else {
        motifMask = newMaskImage(motif.width(), motif.height());
        motifMask.fill(1);
    }
    return !motif.isNull();
}

void MultiplePasteDlg::refreshFromMotif()
{
    if (motifCaptured) {
        lbSelWidthVal->setText(QString::number(motif.width()));
        lbSelHeightVal->setText(QString::number(motif.height()));
        updateDistanceRanges();
        // Choosing the current fraction again recomputes the shift for the new motif size. With
        // "Absolute" selected, the typed value stays.
        setOffsetX(cbOffWid->currentIndex());
        setOffsetY(cbOffHei->currentIndex());
    } else {
        lbSelWidthVal->setText(QStringLiteral("0"));
        lbSelHeightVal->setText(QStringLiteral("0"));
    }
    btnOK->setEnabled(motifCaptured);
    btnPreview->setEnabled(motifCaptured);
}

// Limits both distances to the main layer's size. In pitch mode it also resets them to the motif's
// size, which makes the copies touch without a gap.
void MultiplePasteDlg::updateDistanceRanges()
{
    if (motif.isNull() || !doc || !doc->mainLayer()) return;
    const QRect main = doc->mainLayer()->rect();
    sbDistanceHor->setRange(0, main.width());
    sbDistanceVert->setRange(0, main.height());
    if (distanceMode == 0) {
        sbDistanceHor->setValue(motif.width());
        sbDistanceVert->setValue(motif.height());
    }
}

void MultiplePasteDlg::setRepMode(int mode)
{
    repMode = mode;
    bgOffHor->setEnabled(mode == 1);
    bgOffVert->setEnabled(mode == 2);
    updatePreview();
}

void MultiplePasteDlg::setOffsetX(int item)
{
    if (item <= 0) {
        sbOffsetHor->setEnabled(true);
        return;
    }
    // Integer division rounds down: a motif 40 wide with item 2, "1/3", gives 40 / 3 = 13. The box
    // is then locked so the value keeps matching the fraction.
    sbOffsetHor->setValue(motif.isNull() ? 0 : motif.width() / (item + 1));
    sbOffsetHor->setEnabled(false);
    updatePreview();
}

void MultiplePasteDlg::setOffsetY(int item)
{
    if (item <= 0) {
        sbOffsetVert->setEnabled(true);
        return;
    }
    sbOffsetVert->setValue(motif.isNull() ? 0 : motif.height() / (item + 1));
    sbOffsetVert->setEnabled(false);
    updatePreview();
}

void MultiplePasteDlg::pasteTimes(int) { updatePreview(); }
void MultiplePasteDlg::offsetChanged(int) { updatePreview(); }
void MultiplePasteDlg::doUpdate() { updatePreview(); }

void MultiplePasteDlg::distHorChanged(int d)
{
    lastDistHor = d;
    // Alignment has no effect once copies overlap, since pasteSpacing() then puts the whole gap
    // after the motif. In gap mode setDistanceMode() has already disabled the box.
    if (distanceMode == 0) bgAlignHorBox->setEnabled(d >= motif.width());
    updatePreview();
}

void MultiplePasteDlg::distVertChanged(int d)
{
    lastDistVert = d;
    if (distanceMode == 0) bgAlignVertBox->setEnabled(d >= motif.height());
    updatePreview();
}

void MultiplePasteDlg::setAlignHorMode(int align)
{
    alignHor = align;
    updatePreview();
}

void MultiplePasteDlg::setAlignVertMode(int align)
{
    alignVert = align;
    updatePreview();
}

// Changing ranges and values fires the distance slots several times, so previewOn is held false
// meanwhile and the preview is rebuilt once at the end.
void MultiplePasteDlg::setDistanceMode(int mode)
{
    const bool saved = previewOn;
    previewOn = false;
    distanceMode = mode;
    updateDistanceRanges();
    if (mode == 0) {
        bgAlignHorBox->setEnabled(true);
        bgAlignVertBox->setEnabled(true);
        // With a motif present, updateDistanceRanges() has just set the motif size and
        // distHorChanged() has stored it here. A motif 40 wide on a main layer 200 wide thus
        // returns from gap mode with pitch 40.
        sbDistanceHor->setValue(lastDistHor);
        sbDistanceVert->setValue(lastDistVert);
    } else {
        bgAlignHorBox->setEnabled(false);
        bgAlignVertBox->setEnabled(false);
        sbDistanceHor->setValue(0);
        sbDistanceVert->setValue(0);
    }
    previewOn = saved;
    updatePreview();
}

void MultiplePasteDlg::updatePreview()
{
    if (previewOn) pasteRepeated();
}

// The skip table is read from the current layer at every build, while the pixels come from the
// stored motif.
bool MultiplePasteDlg::buildResult(PictolImage *image, QImage *mask) const
{
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!motifCaptured || !l) return false;
    return buildMultiplePaste(motif, motifMask, l->transparentColors(), params(), image, mask);
}

// Refreshes a preview that is already on. It records no undo step, because btnPreviewClicked() did
// so when the preview began. After a failed build the last good preview stays in the layer.
bool MultiplePasteDlg::pasteRepeated()
{
    if (!motifCaptured || !doc || !doc->currentLayer()) return false;
    PictolImage image;
    QImage mask;
    if (!buildResult(&image, &mask)) {
        windowServices().beep();
        return false;
    }
    publish(&image, &mask);
    return true;
}

// Writes an image and mask into the current layer. The layerChanged link is cut meanwhile, because
// a signal arriving here would end the preview and capture the result as the new motif.
void MultiplePasteDlg::publish(PictolImage *image, QImage *mask)
{
    connectLayer(false);
    Layer *l = doc->currentLayer();
    l->setTransformMode(0);
    const QRect before = l->rect();
    doc->updateCurrentLayerImage(image, mask);
    // The layer is fetched again after the update instead of reusing the earlier pointer. Both
    // rectangles go into the refresh, so the area a larger preview covered before is included when
    // the layer shrinks.
    const QRect after = doc->currentLayer() ? doc->currentLayer()->rect() : before;
    doc->emitRefreshLayer(before, after, 3);
    connectLayer(true);
}

void MultiplePasteDlg::restoreMotif()
{
    if (!doc || !doc->currentLayer() || motif.isNull()) return;
    // publish() takes writable pointers, so it is given copies and the stored motif stays
    // available for the next build.
    PictolImage image = motif;
    QImage mask = motifMask;
    publish(&image, &mask);
}

// With restore false the result stays in the layer, as OK wants it. With true the motif goes back.
// Does nothing when no preview is on, so callers need not check.
void MultiplePasteDlg::endPreview(bool restore)
{
    if (!previewOn) return;
    btnPreview->setText(messageText(158));
    previewOn = false;
    if (restore) restoreMotif();
}

void MultiplePasteDlg::btnPreviewClicked()
{
    if (previewOn) {
        endPreview(true);
        return;
    }
    PictolImage image;
    QImage mask;
    // a result too large for an image is refused before anything is recorded
    if (!buildResult(&image, &mask)) {
        windowServices().beep();
        return;
    }
    previewOn = true;
    btnPreview->setText(messageText(26));
    // The undo step is recorded before publish(), while the layer still holds the motif. Later
    // preview updates add no further steps.
    doc->putUndo(kChangeImage);
    publish(&image, &mask);
}

void MultiplePasteDlg::btnOkClicked()
{
    if (previewOn) {
        // The layer already holds the result and its undo step exists, so keeping it only means
        // ending the preview. With previewOn false, the close below does not restore the motif.
        endPreview(false);
    } else {
        PictolImage image;
        QImage mask;
        if (!buildResult(&image, &mask)) {
            windowServices().beep();
            // The dialog stays open after a refused build so the settings can be changed.
            return;
        }
        doc->putUndo(kChangeImage);
        publish(&image, &mask);
    }
    close();
}

void MultiplePasteDlg::btnCloseClicked() { close(); }

// Runs from both the close and the hide event, and closing a visible dialog triggers both. The
// active flag makes the second call do nothing.
void MultiplePasteDlg::deactivate()
{
    if (!active) return;
    active = false;
    if (doc) doc->setProtectLayer(false);
    endPreview(true);
}

void MultiplePasteDlg::closeEvent(QCloseEvent *e)
{
    deactivate();
    MultiplePasteDialogUI::closeEvent(e);
}

// Covers a dialog that is hidden without being closed, so the layer protection and an open preview
// do not outlast the window.
void MultiplePasteDlg::hideEvent(QHideEvent *e)
{
    deactivate();
    MultiplePasteDialogUI::hideEvent(e);
}
