// The numbered operations of the main window, as data: for each operation
// id its checks, whether the measure tool becomes current first, and what it
// runs. The dispatcher (PictolApp::menuActivated) walks one row on a Target,
// which the window implements on the document and the tests with a record.
// Also the help pages' and the interface languages' small rules.
#pragma once

#include <QtCore/QString>
#include <QtGui/qrgb.h>

#include <cstddef>

namespace ops {

// A check that the operation makes before it runs; the first that fails
// beeps.
enum Check : unsigned char {
    kNoCheck,
    kIndexed,       // the current layer is indexed
    kSpinThird,     // the third value > 0
    kSpinX,         // X > 0
    kSpinY,         // Y > 0
    kSpinXY,        // X > 0 and Y > 0
    kSpinX2,        // X >= 2
    kSpinY2,        // Y >= 2
    kWidthTimes2,   // 2 x width <= 65520
    kHeightTimes2,  // 2 x height <= 65520
    kWidthTimesN,   // n x width <= 65520, n = id - offset
    kHeightTimesN,  // n x height <= 65520
    kScaleFits,     // k x width and k x height <= 65520, k = id - offset
    kShrinkFits,    // width >= k and height >= k
    kWidth2,        // width >= 2
    kHeight2,       // height >= 2
    kFgBgDiffer,    // foreground and background differ (indices, or colours on true colour)
    kGradientGap,   // at least one palette entry between foreground and background
};

// What the operation runs once its checks passed.
enum Action : unsigned char {
    kGridDialog,
    kHistogram,
    kGuessWeave,
    kCrop,             // crop to content; returns on a true-colour layer by itself
    kGrey,             // undo record, conversion to grey
    kFindRepeat,
    kFindExactRepeat,
    kGradient,         // colour gradient between the two palette entries
    kFilter,           // undo record, filter engine
    kFilterRecorded,   // filter record of the undo manager, filter engine
    kRemoveContours,   // undo record, then the contour operation with the foreground index
    kThinContours,
    kPruneContours,
    kRepeat,           // the document's repeat with the id
    kVectorise,
    kMultiplyX,        // with n
    kMultiplyY,
    kScale,            // with k
    kShrink,
    kHalve,            // with the id
    kShrinkAxis,       // with the id
};

// The filter values passed: std = fg index, bg index, X, Y, third and the
// three check boxes; std0 the same with the checks false; fgStd with the
// foreground as colour on a true-colour layer; fgBg both colours so, the
// second check false.
enum Options : unsigned char { kStd, kStd0, kFgStd, kFgBg };

struct Row {
    int first, last;     // the ids of the row
    bool measureFirst;   // the measure tool becomes current before the checks
    Check check1, check2;
    bool measure;        // the measure tool becomes current after the checks
    Action action;
    int offset;          // filter type = id - offset; n or k = id - offset
    Options options;
    bool storesLast;     // lastFilterId := id
};

const Row *operationTable(size_t *count);
// The row of a layer operation id; null for the ids that do nothing.
const Row *operationRow(int id);

constexpr int kMaxSide = 65520;

// The measure panel's three values and three check boxes.
struct MeasureValues {
    int x = 0, y = 0, third = 0;
    bool check1 = false, check2 = false, check3 = false;
};

// What the dispatcher works on: the current layer's type and size, the
// colours of the pen panel, the measure panel, and the operations.
class Target {
public:
    virtual ~Target() = default;
    virtual bool indexed() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int fgIndex() const = 0;
    virtual int bgIndex() const = 0;
    virtual QRgb fgColor() const = 0;
    virtual QRgb bgColor() const = 0;
    virtual MeasureValues measureValues() const = 0;
    virtual void makeMeasureCurrent() = 0;
    virtual void beep() = 0;
    virtual void putUndo() = 0;  // image content change
    virtual void putLayerFilterData(int type, int fg, int bg, int x, int y, int third) = 0;
    virtual void applyFilter(int type, unsigned fg, unsigned bg, int v1, int v2, int v3, bool s1, bool s2,
                             bool s3) = 0;
    // The other actions; a and b as the action needs (the id, n, k, or the
    // two palette entries of the gradient).
    virtual void run(Action action, int a, int b) = 0;
};

// Runs the row of id (1 .. 194) on the target; returns lastFilterId after
// it (the given one unless the row stores its id).
int runOperation(Target &target, int id, int lastFilterId);

// --- help pages and interface language ---
bool isHelpId(int id);      // 118, 154 .. 157
bool isLanguageId(int id);  // 200 .. 213
// "chi" .. "tur" for 200 .. 213, else null.
const char *languageCode(int id);
// The manual's language ("IT", "TR", else "EN") and the sheets' ("IT",
// "TR", "CHI", "CHT", else "EN") from the MESSAGES_FILE setting; the tests
// are case-sensitive.
QString manualLanguage(const QString &messagesFile);
QString sheetLanguage(const QString &messagesFile);
// The local file of help page 154, 155 or 156, relative to the program
// folder ("../pdf/pictol4-EN.pdf"); empty for the others.
QString helpDocument(int id, const QString &messagesFile);
// The web page of id 118 (licence) or 157 (maker); empty for the others.
QString helpAddress(int id);
// The address that replaces a manual that is not on this machine: the
// maker's site followed by the path without its two leading dots.
QString helpFallbackAddress(const QString &document);

}  // namespace ops
