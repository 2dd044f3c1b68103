/*
 * Turns a numeric operation id into work on a Target, driven by a table of id ranges. runOperation
 * finds the row, tests its conditions with passes, then either calls the filter with parameters
 * gathered from the target or hands the action to Target::run. The measure values are read from
 * the target, so a row that tests them makes the measure current before its checks. The id of the
 * last repeatable operation is not kept here: the caller passes it in and stores what comes back.
 * The second half maps help and language ids to documents, addresses and codes.
 */
#include "operations.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <iterator>

namespace ops {

namespace {

// Short names that keep the table readable: M in the third column makes the measure current before
// the checks, in the sixth after them; L in the last column makes the id the new last filter.
constexpr bool M = true, L = true, _ = false;

// The rows in id order; ids between rows do nothing.
const Row kRows[] = {
    // first last  M-first check1         check2    M  action              offset options
    {1, 1, _, kNoCheck, kNoCheck, _, kGridDialog, 0, kStd, _},
    {2, 2, _, kNoCheck, kNoCheck, _, kHistogram, 0, kStd, _},
    // Choice between the two numberings of the guess-weave dialog: id 3, as
    // the dispatcher's table numbers it (its id 1 is the grid dialog).
    {3, 3, _, kNoCheck, kNoCheck, _, kGuessWeave, 0, kStd, _},
    {4, 4, _, kNoCheck, kNoCheck, _, kCrop, 0, kStd, _},
    {5, 5, _, kNoCheck, kNoCheck, _, kGrey, 0, kStd, _},
    {8, 8, _, kNoCheck, kNoCheck, _, kFindRepeat, 0, kStd, _},
    {9, 9, _, kGradientGap, kNoCheck, _, kGradient, 0, kStd, _},
    {10, 13, _, kIndexed, kNoCheck, M, kFilter, 7, kStd0, L},
    {14, 16, M, kSpinThird, kNoCheck, _, kFilter, 14, kStd, L},
    {17, 17, M, kSpinX, kNoCheck, _, kFilter, 10, kStd, L},
    {18, 18, M, kSpinY, kNoCheck, _, kFilter, 10, kStd, L},
    {19, 19, M, kSpinXY, kNoCheck, _, kFilter, 10, kStd, L},
    {20, 22, _, kIndexed, kNoCheck, M, kFilter, 10, kStd0, L},
    {23, 26, M, kNoCheck, kNoCheck, _, kFilterRecorded, 10, kStd0, L},
    {27, 27, M, kSpinY2, kNoCheck, _, kFilter, 3, kStd0, L},
    {28, 28, M, kSpinX2, kNoCheck, _, kFilter, 3, kStd0, L},
    {29, 29, M, kSpinY2, kNoCheck, _, kFilter, 3, kStd0, L},
    {30, 30, M, kSpinX2, kNoCheck, _, kFilter, 3, kStd0, L},
    {31, 34, _, kNoCheck, kNoCheck, _, kFilterRecorded, 11, kStd0, L},
    {35, 40, M, kSpinThird, kNoCheck, _, kFilter, 7, kStd, L},
    {41, 41, _, kNoCheck, kNoCheck, _, kRemoveContours, 0, kStd, L},
    {42, 42, _, kNoCheck, kNoCheck, _, kThinContours, 0, kStd, L},
    {43, 43, _, kNoCheck, kNoCheck, _, kPruneContours, 0, kStd, L},
    {44, 53, _, kWidthTimes2, kNoCheck, _, kRepeat, 0, kStd, L},
    {54, 63, _, kHeightTimes2, kNoCheck, _, kRepeat, 0, kStd, L},
    {64, 65, _, kIndexed, kNoCheck, _, kVectorise, 0, kStd, _},
    {66, 71, _, kIndexed, kNoCheck, M, kFilter, 30, kStd0, L},
    {88, 96, _, kWidthTimesN, kNoCheck, _, kMultiplyX, 86, kStd, L},
    {97, 105, _, kHeightTimesN, kNoCheck, _, kMultiplyY, 95, kStd, L},
    {106, 108, _, kScaleFits, kNoCheck, _, kScale, 104, kStd, L},
    {109, 111, _, kShrinkFits, kNoCheck, _, kShrink, 107, kStd, L},
    {112, 112, _, kWidth2, kNoCheck, _, kHalve, 0, kStd, L},
    {113, 113, _, kHeight2, kNoCheck, _, kHalve, 0, kStd, L},
    {114, 114, M, kSpinX, kNoCheck, _, kFilter, 80, kStd0, L},
    {115, 115, M, kSpinY, kNoCheck, _, kFilter, 80, kStd0, L},
    {116, 116, _, kWidth2, kNoCheck, _, kShrinkAxis, 0, kStd, L},
    {117, 117, _, kHeight2, kNoCheck, _, kShrinkAxis, 0, kStd, L},
    {119, 119, _, kNoCheck, kNoCheck, _, kFindExactRepeat, 0, kStd, _},
    {120, 131, _, kNoCheck, kNoCheck, M, kFilter, 70, kFgStd, L},
    {150, 152, M, kSpinThird, kNoCheck, _, kFilter, 108, kStd, L},
    {153, 153, M, kSpinThird, kIndexed, _, kFilter, 108, kStd, L},
    {158, 159, M, kFgBgDiffer, kNoCheck, _, kFilter, 112, kFgBg, L},
    {160, 171, _, kNoCheck, kNoCheck, M, kFilter, 90, kFgStd, L},
    {180, 194, _, kIndexed, kNoCheck, M, kFilter, 90, kStd, L},
};

// The factor k is the distance of the id from the row's offset: id 90 with offset 86 gives 4, so
// kWidthTimesN asks whether four times the width still fits kMaxSide. The 64-bit type keeps these
// products from overflowing int.
bool passes(const Target &t, Check c, int id, int offset)
{
    const std::int64_t w = t.width(), h = t.height(), k = id - offset;
    switch (c) {
    case kNoCheck: return true;
    case kIndexed: return t.indexed();
    case kSpinThird: return t.measureValues().third > 0;
    case kSpinX: return t.measureValues().x > 0;
    case kSpinY: return t.measureValues().y > 0;
    case kSpinXY: return t.measureValues().x > 0 && t.measureValues().y > 0;
    case kSpinX2: return t.measureValues().x >= 2;
    case kSpinY2: return t.measureValues().y >= 2;
    case kWidthTimes2: return 2 * w <= kMaxSide;
    case kHeightTimes2: return 2 * h <= kMaxSide;
    case kWidthTimesN: return k * w <= kMaxSide;
    case kHeightTimesN: return k * h <= kMaxSide;
    case kScaleFits: return k * w <= kMaxSide && k * h <= kMaxSide;
    // Both sides must be at least as long as the divisor: id 111 with offset 107 needs 4 or more
    // each way.
    case kShrinkFits: return w >= k && h >= k;
    case kWidth2: return w >= 2;
    case kHeight2: return h >= 2;
    case kFgBgDiffer:
        // An indexed picture compares palette positions, so two entries of equal colour still
        // count as different.
        return t.indexed() ? t.fgIndex() != t.bgIndex() : t.fgColor() != t.bgColor();
    // There must be at least one index between the two: 5 and 7 pass, 5 and 6 do not.
    case kGradientGap: return std::abs(t.fgIndex() - t.bgIndex()) > 1;
    }
    return false;
}

// Foreground and background start as palette indices; the row's options decide which of them
// become real colours in a true-colour picture and which check boxes reach the filter. With kFgStd
// the background stays an index even there.
void filter(Target &t, const Row &r, int type)
{
    const MeasureValues m = t.measureValues();
    const bool indexed = t.indexed();
    unsigned fg = unsigned(t.fgIndex()), bg = unsigned(t.bgIndex());
    bool c1 = m.check1, c2 = m.check2, c3 = m.check3;
    switch (r.options) {
    case kStd: break;
    case kStd0: c1 = c2 = c3 = false; break;
    case kFgStd:
        if (!indexed) fg = t.fgColor();
        break;
    case kFgBg:
        if (!indexed) {
            fg = t.fgColor();
            bg = t.bgColor();
        }
        // The second check box is forced off for these rows, while the first and third keep the
        // user's setting.
        c2 = false;
        break;
    }
    t.applyFilter(type, fg, bg, m.x, m.y, m.third, c1, c2, c3);
}

}  // namespace

const Row *operationTable(size_t *count)
{
    *count = std::size(kRows);
    return kRows;
}

// Both ends of a range belong to it. The ranges do not overlap, so the order of rows does not
// affect the result; ids in a gap, such as 6 or 72, give null.
const Row *operationRow(int id)
{
    for (const Row &r : kRows)
        if (id >= r.first && id <= r.last) return &r;
    return nullptr;
}

// Returns the id to remember as the last filter: the old one when the id is unknown, a check fails
// or the row is not repeatable.
int runOperation(Target &t, int id, int lastFilterId)
{
    const Row *r = operationRow(id);
    if (!r) return lastFilterId;
    // This has to precede the checks, since the spin checks look at the measure values. It
    // therefore happens even when the operation is then refused.
    if (r->measureFirst) t.makeMeasureCurrent();
    if (!passes(t, r->check1, id, r->offset) || !passes(t, r->check2, id, r->offset)) {
        // A refused operation stops before any undo step or filter data is stored.
        t.beep();
        return lastFilterId;
    }
    if (r->measure) t.makeMeasureCurrent();
    // The offset moves the id into the numbering of the filters: ids 10 to 13 become types 3 to 6,
    // and ids 14 to 16 become 0 to 2.
    const int type = id - r->offset;
    switch (r->action) {
    case kFilter:
        // The undo state is taken before the filter changes the picture.
        t.putUndo();
        filter(t, *r, type);
        break;
    // These rows store the filter's type and parameters through putLayerFilterData instead of
    // calling putUndo.
    case kFilterRecorded: {
        const MeasureValues m = t.measureValues();
        t.putLayerFilterData(type, t.fgIndex(), t.bgIndex(), m.x, m.y, m.third);
        filter(t, *r, type);
        break;
    }
    case kGradient:
        // The lower index goes first whichever colour it belongs to: foreground 9 and background 3
        // run as 3, 9.
        t.run(r->action, std::min(t.fgIndex(), t.bgIndex()), std::max(t.fgIndex(), t.bgIndex()));
        break;
    case kMultiplyX:
    case kMultiplyY:
    case kScale:
    // These actions receive the factor itself, so id 90 passes 4.
    case kShrink: t.run(r->action, type, 0); break;
    // The remaining actions get the raw id, which tells apart rows sharing an action, such as 112
    // and 113 for kHalve.
    default: t.run(r->action, id, 0); break;
    }
    return r->storesLast ? id : lastFilterId;
}

// --- help pages and interface language ---

namespace {

// The order is fixed by the ids: entry 0 belongs to id 200 and entry 13 to id 213, so a new
// language also needs the range in isLanguageId extended.
const char *const kLanguages[] = {"chi", "cht", "dut", "eng", "fin", "fre", "ger",
                                  "ita", "pol", "rus", "slo", "spa", "tha", "tur"};
// The maker's site and the licence page.
constexpr const char *kMakerAddress = "https://www.velmor-design.com";
constexpr const char *kLicenceAddress = "https://www.velmor-design.com/licence.html";

}  // namespace

bool isHelpId(int id) { return id == 118 || (id >= 154 && id <= 157); }
bool isLanguageId(int id) { return id >= 200 && id <= 213; }
const char *languageCode(int id) { return isLanguageId(id) ? kLanguages[id - 200] : nullptr; }

// Looks at the first three letters of the file name, case-sensitively; a language without its own
// manual gets the English one.
QString manualLanguage(const QString &messagesFile)
{
    if (messagesFile.startsWith(QLatin1String("ita"))) return QStringLiteral("IT");
    if (messagesFile.startsWith(QLatin1String("tur"))) return QStringLiteral("TR");
    return QStringLiteral("EN");
}

QString sheetLanguage(const QString &messagesFile)
{
    if (messagesFile.startsWith(QLatin1String("chi"))) return QStringLiteral("CHI");
    if (messagesFile.startsWith(QLatin1String("cht"))) return QStringLiteral("CHT");
    return manualLanguage(messagesFile);
}

// The path is relative, with its leading dots relied on by helpFallbackAddress. Help ids 118 and
// 157 give an empty string because helpAddress answers them.
QString helpDocument(int id, const QString &messagesFile)
{
    switch (id) {
    case 154: return QStringLiteral("../pdf/pictol4-%1.pdf").arg(manualLanguage(messagesFile));
    case 155: return QStringLiteral("../pdf/pictol4-shortcuts-%1.pdf").arg(sheetLanguage(messagesFile));
    case 156: return QStringLiteral("../pdf/pictol4-tables-%1.pdf").arg(sheetLanguage(messagesFile));
    default: return QString();
    }
}

QString helpAddress(int id)
{
    if (id == 118) return QString::fromLatin1(kLicenceAddress);
    if (id == 157) return QString::fromLatin1(kMakerAddress);
    return QString();
}

QString helpFallbackAddress(const QString &document)
{
    // Dropping the two dots leaves the slash that joins the path to the site:
    // "../pdf/pictol4-EN.pdf" adds "/pdf/pictol4-EN.pdf".
    return QString::fromLatin1(kMakerAddress) + (document.startsWith(QLatin1String("..")) ? document.mid(2) : document);
}

}  // namespace ops
