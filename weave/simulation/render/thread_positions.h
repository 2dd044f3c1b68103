// Thread positions: per side the grouping typed in the spacing text (ends per
// dent for the warp, the regulator grouping for the weft) and the tables made
// from it, and the thread pixel tables the renderer samples.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

constexpr int kThreadLimit32 = 65533;  // threads and groups of one side
// The group tables are read at index patternCount and dentsInWidth (both up
// to 65533) and at thread extent + 1 (65534): one entry more than that.
constexpr int kGroupTableSize = 65535;

// Storage for the two large group tables, zero from the start without being
// written: a new table costs no memory until its entries are set (the program
// holds four records from its start, their tables half a megabyte each).
template <class T>
struct ZeroedTableAllocator {
    using value_type = T;
    ZeroedTableAllocator() = default;
    template <class U>
    ZeroedTableAllocator(const ZeroedTableAllocator<U> &) {}
    T *allocate(size_t n) {
        if (void *p = std::calloc(n, sizeof(T))) return static_cast<T *>(p);
        throw std::bad_alloc();
    }
    void deallocate(T *p, size_t) { std::free(p); }
    // An entry made without a value is the zero calloc gave it.
    template <class U>
    void construct(U *) {}
    template <class U, class... A>
    void construct(U *p, A &&...args) {
        ::new (static_cast<void *>(p)) U(static_cast<A &&>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedTableAllocator<U> &) const { return true; }
};
template <class T>
using GroupTable = std::vector<T, ZeroedTableAllocator<T>>;

struct ThreadPositionRecord {
    GroupTable<int32_t> groupStart;     // first thread of group g
    GroupTable<int32_t> groupOfThread;  // group of thread t
    int32_t patternCount = 0;            // entries of the grouping pattern (0: never built)
    int32_t groupsInExtent = 0;
    int32_t extentThreads = 0;
    int32_t dentsInWidth = 0;
    int32_t maxGroupSize = 0;
    float reedNumber = 0;
    float groupDensity = 0;
    float threadDensity = 0;
    std::vector<int8_t> pattern;         // group sizes -125..125, repeated over the table
    std::vector<uint8_t> groupStartBits; // one bit per thread, most significant first

    ThreadPositionRecord()
        : groupStart(kGroupTableSize), groupOfThread(kGroupTableSize), pattern(kGroupTableSize, 0),
          groupStartBits(kGroupTableSize / 8 + 1, 0) {}

    // Group of thread t, or -1 when the record was never built or t is outside it.
    int groupOf(int t) const {
        return patternCount > 0 && t >= 0 && t < kGroupTableSize ? groupOfThread[size_t(t)] : -1;
    }
    // Signed size of thread t's group; 1 when not covered.
    int sizeOfThreadGroup(int t) const {
        const int g = groupOf(t);
        return g >= 0 && g < kGroupTableSize ? pattern[size_t(g)] : 1;
    }
    // Position of thread t within its group, -1 when not covered.
    int positionInGroup(int t) const {
        const int g = groupOf(t);
        return g >= 0 ? t - groupStart[size_t(g)] : -1;
    }
    // Threads of one repeat of the pattern (0 when never built).
    int repeatLength() const { return patternCount > 0 ? groupStart[size_t(patternCount)] : 0; }
    int getGroupBit(int t) const {
        return t >= 0 && size_t(t >> 3) < groupStartBits.size() ? (groupStartBits[size_t(t >> 3)] >> (7 - (t & 7))) & 1
                                                                : 0;
    }
    void setGroupBit(int t) {
        if (t >= 0 && size_t(t >> 3) < groupStartBits.size())
            groupStartBits[size_t(t >> 3)] |= uint8_t(0x80 >> (t & 7));
    }
    // True when the pattern is the single group 1.
    bool singleGroupOne() const { return patternCount <= 1 && (patternCount == 0 || pattern[0] == 1); }
};

// 0 warp, 1 weft, 2 selvedge denting, 3 a fourth text source.
extern ThreadPositionRecord threadPositions[4];

// The spacing text of a side: the field's text when the field exists (the
// window sets spacingFieldText), else the program-wide text that headless
// tools and tests set. Side 2 is the fabric's selvedge denting text. Side 3
// reads levelSpacingText when that is set.
std::string getSpacingText(int side);
// Sets the side's text: the program-wide text and, for the warp denting (0)
// and the weft regulator (1), the field that shows it, so that what a file
// or an operation puts there is what the getter and the savers read.
void setSpacingText(int side, const std::string &text);
// Set by the window that owns the spacing fields: true and the text when the
// side's field exists.
extern bool (*spacingFieldText)(int side, std::string *text);
// Set by the same window: shows the text in the side's field (0 warp, 1 weft)
// when the field exists.
extern void (*showSpacingFieldText)(int side, const std::string &text);

// Rebuilds the side's record from its spacing text (sides 0..3).
void updateThreadSpacing(int side);
// The spacing text of the weft-density levels (side 3) while the settings'
// levels or a thread insertion set one; null otherwise.
extern const char *levelSpacingText;
// The unit text of a side's spacing label: a slash, the density unit length
// ("DENSITY_UNIT=", when it is not 1) and the unit name of the side's density
// field (unit field 2 or 3: "cm" or "in"), e.g. "/cm", "/10 in".
std::string spacingUnitText(int side);
// The label of the warp (0) or weft (1) record as it stands, in the current unit.
std::string spacingLabelOf(int side);
// Shows the labels again when their unit has changed since (the unit system,
// "DENSITY_UNIT=").
void refreshSpacingLabels();
// The label text of the warp (0) and weft (1) spacing made by the last update.
extern std::string spacingLabelText[2];
// Set by the window that shows the labels: shows the side's label text.
extern void (*showSpacingLabel)(int side, const std::string &text);
// Set by the same window: makes the weft field's dependent button (slot 959)
// sensitive once the weft spacing is rebuilt.
extern void (*weftSpacingButtonOn)();
// Set by the fabric data window: shows its ends field again once the
// technical density has set the ends from the reed.
extern void (*showWarpEndsField)();
// While set, the labels keep what they show.
extern int spacingLabelsFrozen;
// The selvedge colour pattern (pattern kind 2) repeated to n threads and
// applied again; nothing when it holds no threads or already has n.
void extendSelvedgePattern(int n);
// The weft grouping's threads per pattern do not divide the picks (slot 84),
// or the density field differs from the technical density (slot 193).
int fieldValueMisfits(int slot);
// The weft-groups flag: the weft grouping is in force. Set each time the weft
// text is read, to whether it gives more than the single group 1.
extern int weftGroupsFlag;
// Sensitive while the weft grouping is in force (slot 959).
int threadPositionSensitive();

// Centre positions of the side's first n threads, in tenths of the density
// unit; empty when memory ran out.
std::vector<float> buildThreadPositions(int side, int n);

// Thread pixel tables of one side.
struct ThreadPixelTables {
    int length = 0;                       // m, a power of two
    std::vector<uint32_t> threadEntry;    // thread, no-yarn bit 23, body 24..27, lane 28..31
    std::vector<uint32_t> threadOverlap;  // next body 4..7, previous body 0..3
    std::vector<uint8_t> threadThicknessByte;
};
extern ThreadPixelTables threadPixelTables[2];
extern int threadTablesRebuilt;
// Table length for an extent of E threads: 2^(bit length of min(60 E, 2097151)).
int threadTableLengthFor(int extent);
float yarnSimThickness(int colour);
void setupThreadPixelTable(int side);
// The pixel tables built so far (each build starts a full redraw of the
// fabric view).
extern int threadPixelTableBuilds;
// Colour index of thread t of a side (the side's colour pattern).
int threadColourOf(int side, int t);
