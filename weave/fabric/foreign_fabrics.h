// Fabric files of other systems: MOST DOBBY archives (.dby), JD&N jacquard
// archives (.dis) with their weave list and composition, and the NedGraphics
// parameter file beside a .bmp weave image. No X here: what the readers show
// in widgets goes through foreignFabricUi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ColorEntry;
struct YarnRecord;

// The load dispatcher's step for load type 0 when the fabric reader refused
// the file: kind 2 a MOST archive, 3 a JD&N archive. 1 when the file was
// loaded, 0 when it goes on to the image path, -1 when the archive was
// refused unopened (foreignArchiveRefusal says why), kForeignNothingOpened
// when no member of the archive opens: its lines say which, nothing of the
// open fabric changed and the file is not read as an image either. A member
// that is missing or does not parse prints a line and the other members are
// still read.
constexpr int kForeignNothingOpened = -2;
int loadForeignFabric(const char *path, int kind);

// The members of an archive, unpacked by the unzip command of the settings
// into a private folder that goes with the object. Only regular files stay
// there: links, folders and special files that the archive holds are
// removed before any member is read. The members are listed first: an
// archive with a member larger than `limitOf` gives for its name, or with
// more than kForeignArchiveBytes in all, is not unpacked (a member that
// claims less than it holds is stopped and refused the same way); nothing
// of it stays and refusal() says which member.
class ArchiveMembers {
public:
    ArchiveMembers(const char *archive, int64_t (*limitOf)(const std::string &name));
    ~ArchiveMembers();
    ArchiveMembers(const ArchiveMembers &) = delete;
    ArchiveMembers &operator=(const ArchiveMembers &) = delete;
    // The folder; empty when none could be made.
    const std::string &folder() const { return folder_; }
    // Why the archive was not unpacked ("" when it was, or the command failed).
    const std::string &refusal() const { return refusal_; }

private:
    std::string folder_;
    std::string refusal_;
};

// What the readers take of an archive. A member: the largest file of its
// kind that its reader reads, and no more than the in-process unpacking
// limit (qbase::kUnpackLimitBytes) where the reader's own largest is above
// it. The MOST colour member (".V0", ".V1", ".V01" and the other colourway
// members) holds at most its header, four blocks of 65535 thread records,
// four of 65535 four-byte records and one of 255: kMostColourMemberBytes.
// The MOST weave (up to four 65533 x 65533 byte blocks), the density and
// the JD&N members (text lines, a TIFF design of up to 65533 x 65533) have
// no smaller bound than the unpacking limit. The whole archive: twice the
// unpacking limit, room for one member at its limit and all the others.
constexpr int64_t kMostColourMemberBytes =
    2348 + 4 * (4 + int64_t(65535) * 380) + 4 * (4 + int64_t(65535) * 4) + 4 + 255 * 4;
int64_t mostArchiveMemberLimit(const std::string &name);
int64_t jdnArchiveMemberLimit(const std::string &name);
extern const int64_t kForeignArchiveBytes;
// Why the last archive that loadForeignFabric read was refused ("" when it
// was not); loadForeignFabric then returns -1.
extern std::string foreignArchiveRefusal;

// ---- MOST DOBBY -------------------------------------------------------------
constexpr int kMostRecordSize = 380;
// Reads the MOST header from `stream` (256-byte blocks into `buffer`). 1 when
// complete; the version is printed.
int readMostHeader(FILE *stream, char *buffer);
// Fills the colour and yarn of one 380-byte thread record: code, name, the
// screen and print colour; the texts from CP1254 into UTF-8.
void readMostThreadRecord(const unsigned char *record, ColorEntry *colour, YarnRecord *yarn);
// The weave member: header, sizes, weave, threading, selvedge and card size,
// lifting plan into the weave editor's state. Stops at the first block that
// does not fit in what is left of the member. 1 when the weave block was
// read (whatever followed), 0 otherwise.
int readMostWeaveMember(FILE *stream);
// Whether the weave member parses as far as its weave block (header, sizes
// in range, the weave's bytes there), without changing any state; the
// position is kept. `why` gets the reason when not.
bool mostWeaveMemberParses(FILE *stream, std::string *why);
// The colour member: warp and weft thread records, the denting digit, the
// variable density; 0 when a thread sequence could not be resized.
int readMostColourMember(FILE *stream);
// Whether the colour member parses as far as its thread records (header,
// both counts, the records there), without changing any state; the
// position is kept.
bool mostColourMemberParses(FILE *stream, std::string *why);
// The density member ("TelCmX=", "TelCmY=").
void readMostDensityMember(FILE *stream);

// ---- JD&N ---------------------------------------------------------------
struct JdnWeaveList {
    int systemsX = 0, systemsY = 0;  // the "Corde" line's counts (1..16)
    struct Entry {
        std::string path;
        int move = 0, shift = 0;
        uint8_t invert = 0, topBottom = 0, leftRight = 0;
    };
    std::vector<Entry> entries;  // X x Y x 256
    uint8_t groupFlags[256] = {};
    std::vector<int> glbEntries;  // the entry of every "glb" line (-1: none)
    bool read = false;
};
extern JdnWeaveList jdnWeaveList;
// The INF member's notes (first and second note field) and fil-coupé mode.
extern std::string jdnNoteTexts[2];
extern int jdnFilCoupe;
void allocNdlTables(int x, int y);
void freeNdlTables();
// One line of the INF member (split in place).
void readJdnInfLine(char *line);
// One line of the NDL member (split in place).
void readJdnNdlLine(char *line, int *glbCount, int *addCount);
// After a fabric load: the weaves of the list into the colour-to-weave
// assignment, then the multi-system composition.
void loadJdnWeaveList();
// The "Corde" line's systems: X warp and Y weft layers; one system across and
// two or more down make conversion type 7 with Y weft systems, any other
// count type 3.
void setJdnSystems(int x, int y);
// After a foreign fabric load: the shaded colours, the consumption figures,
// the weave editor and the controls that show what was read.
void refreshForeignFabric();

// ---- NedGraphics ------------------------------------------------------------
// A UTF-16LE text of `bytes` bytes as 8-bit digits: empty unless all digits;
// one character, or fewer than 10 digits counting up by one, becomes its
// number of characters.
void compactDigitText(std::string *field, const unsigned char *text, size_t bytes);
// The two layer texts of the ".par" file beside a .bmp weave image; false
// when the file is missing or not a parameter file.
bool readNedGraphicsLayers(FILE *stream, std::string *warpLayers, std::string *weftLayers);
void readNedGraphicsParameters(const char *path);

// What the readers show (installed by the window; each may stay null).
struct ForeignFabricUi {
    void (*setConsumptionDigit)(const char *text) = nullptr;  // slot 373
    void (*showVariableDensity)(int on) = nullptr;            // toggle 238
    void (*setLayerTexts)(const char *warp, const char *weft) = nullptr;  // slots 148, 149
    void (*refreshFabric)() = nullptr;  // shaded colours, yarn images, controls
    // The JD&N notes: the first into the weft pattern field (slot 263), the
    // second into the warp pattern field (slot 262).
    void (*setNoteTexts)(const char *weft, const char *warp) = nullptr;
    void (*showFilCoupe)() = nullptr;  // the fil-coupe switch and its buttons
    // The spin entries of the layers and the weft systems (9, 10, 30, 52, 53,
    // 78, 119) show their values again.
    void (*showSystemEntries)() = nullptr;
};
extern ForeignFabricUi foreignFabricUi;
