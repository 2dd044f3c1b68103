// The loader registry: the table of loaders, format detection, the
// per-thread registry slot and the settings of the library.
#include <cstdlib>
#include <cstring>

#include "loader_internal.h"

namespace qload {

namespace {

// Chooses the loader for a picture and publishes its functions to the calling thread. A caller
// passes returnLoaderFunctions a table index, or 0 to have detect judge the path by refused names,
// then header bytes, then the end of the name. The chosen row's registration function stores three
// pointers through registerLoader, and the caller fetches them with getTryLoad, getLoadBand and
// getEndLoad. Pointers, refusal words and settings share one thread-local state, so registering,
// fetching and configuring must happen on the same thread.
struct LoaderRow {
    const char *description;  // returnLoaderString
    const char *menuLabel;    // returnLoaderStringNoLogo
    const char *iconName;     // returnLoaderStringJustLogo
    // Null in row 0 alone, so code that calls through it must first rule out index 0.
    RegisterFn registration;
};

// Index 1..69; row 0 and the count (70) hold no loader.
const LoaderRow kLoaders[LOADER_COUNT] = {
    {"", "", "", nullptr},  // 0
    {"GIF", " GIF", "emblem-photos", registerLoadGIF},  // 1
    {"PNG", " PNG", "emblem-photos", registerLoadPNG},  // 2
    {"PCX", " PCX", "emblem-photos", registerLoadPCX},  // 3
    {"JPEG", " JPEG", "emblem-photos", registerLoadJPEG},  // 4
    {"TIFF", " TIFF", "emblem-photos", registerLoadTIFF},  // 5
    {"Sophis card", " Sophis card", "sophis", registerLoadSophisC},  // 6
    {"Sophis image", " Sophis image", "sophis", registerLoadSophisI},  // 7
    {"Bonas", " .EP", "bonas", registerLoadBonas},  // 8
    {"Schleicher", " .s01", "schleicher", registerLoadSchleicher},  // 9
    {"Velmor weave", " weave", "qlogoicon", registerLoadWeave},  // 10
    {"PBM", " PBM", "emblem-photos", registerLoadPBM},  // 11
    {"JC4 Staubli", " JC4", "staubli", registerLoadStaubli},  // 12
    {"JC3 Staubli", " JC3", "staubli", registerLoadStaubliJC3},  // 13
    {"JC5 Staubli", " JC5", "staubli", registerLoadStaubliJC5},  // 14
    {"JC4 network Staubli", " JC4 network", "staubli", registerLoadStaubliJC4network},  // 15
    {"JC4 email Staubli", " JC4 email", "staubli", registerLoadStaubliJC4email},  // 16
    {"TIS/Actrom", " Actrom", "tis", registerLoadTis},  // 17
    {"Grosse", " .WEA", "grosse", registerLoadGrosse},  // 18
    {"EAT", "", "eat", registerLoadEAT},  // 19
    {"Staubli 1858III", " 1858III .DB1", "staubli", registerLoad1858III},  // 20
    {"WIF", "WIF", "", registerLoadWIF},  // 21
    {"AVL J1P", " .J1P", "avl", registerLoadAVLJ1P},  // 22
    {"BMP", " BMP", "emblem-photos", registerLoadBMP},  // 23
    {"Viable PUN", " .PUN", "viable", registerLoadPUN},  // 24
    {"QTE", "QTE", "", registerLoadQTE},  // 25
    {"Varitex PAT", " .PAT", "muller", registerLoadVaritexPAT},  // 26
    {"IAM .PAT", " .PAT", "iam", registerLoadIAMPAT},  // 27
    {"IAM .BBI", " .BBI", "iam", registerLoadIAMBBI},  // 28
    {"Takemura .DAT", " .DAT", "takemura", registerLoadTakemuraDAT},  // 29
    {"Somet .DOP", " .DOP", "somet", registerLoadSometDOP},  // 30
    {"Somet .COP", " .COP", "somet", registerLoadSometCOP},  // 31
    {"Sophis weave", " Sophis weave", "sophis", registerLoadSophisW},  // 32
    {"Vamatex .PID", " .PID", "vamatex", registerLoadVamatexPID},  // 33
    {"Vamatex .PIW", " .PIW", "vamatex", registerLoadVamatexPIW},  // 34
    {"QTE Motif", "QTE Motif", "", registerLoadQTEMOT},  // 35
    {"JinagYin TongYuan", " JinagYin TongYuan .DY", "tongyuan", registerLoadTongYuanDY},  // 36
    {"Nuovo Pignone", " FAST .ARM", "NuovoPignone", registerLoadPignoneARM},  // 37
    {"Sulzer .UWF", " .UWF", "SULZERtextil", registerLoadUWF},  // 38
    {"Velmor Drape", " Velmor Drape", "Mantelora-22", registerLoadDrape},  // 39
    {"Velmor Fabric", " Velmor Fabric", "Quillmark-22", registerLoadFabric},  // 40
    {"Muller .UPT", " .UPT", "varitex", registerLoadUPT},  // 41
    {"ZC5 Staubli", " .ZC5", "staubli", registerLoadStaubliZC5},  // 42
    {"QTZ (zipped QTE)", " .QTZ", "", registerLoadQTZ},  // 43
    {"Dornier DoStyle", " DoStyle", "dornier", registerLoadDoStyle},  // 44
    {"SMIT Textile", " .ARM", "SMITtextile", registerLoadSMIT},  // 45
    {"CSS JacquArt", " .APF", "CSS", registerLoadAPF},  // 46
    {"Colorado", " Colorado", "Colorado", registerLoadColorado},  // 47
    {"Nedgraphics .PAT", " .PAT", "Nedgraphics", registerLoadNedgraphicsPAT},  // 48
    {"DoWeave .DES", " DoWeave .DES", "dornier", registerLoadDoWeaveDES},  // 49
    {"Takemura .CGS", " .CGS", "takemura", registerLoadTakemuraCGS},  // 50
    {"Nissan NAX", " NAX", "nissan", registerLoadNissan},  // 51
    {"Somet .ARM", " .ARM", "somet", registerLoadSometARM},  // 52
    {"Motong PAT", "Motong PAT", "", registerLoadMotongPAT},  // 53
    {"Motong STI", "Motong STI", "", registerLoadMotongSTI},  // 54
    {"Panter", " .D00 .W00 .A00", "panter", registerLoadPanter},  // 55
    {"Dornier DoTech", " DoTech", "dornier", registerLoadDoTech},  // 56
    {"Muster", "Muster", "", registerLoadMus},  // 57
    {"Nedgraphics .DES", " .DES", "Nedgraphics", registerLoadNedgraphicsDES},  // 58
    {"Vector .PDF .EPS .SVG", " .PDF .EPS .SVG", "pdf", registerLoadVectorPreview},  // 59
    {"JC4 loom Staubli", " JC4 loom", "staubli", registerLoadStaubliJC4loom},  // 60
    {"Chinese .WBF", "Chinese .WBF", "", registerLoadWBF},  // 61
    {"Chinese .WB", "Chinese .WB", "", registerLoadWB},  // 62
    {"Palette .PAL .GPL", "Palette .PAL .GPL", "", registerLoadPAL},  // 63
    {"JD&N .DES", "JD&N .DES", "", registerLoadDIS},  // 64
    {"Most Dobby .ORG", " .ORG", "most", registerLoadORG},  // 65
    {"Bonas", " .EP_", "bonas", registerLoadBonasCompressed},  // 66
    {"Photoshop .ACO", " .ACO", "photoshop", registerLoadPhotoshopACO},  // 67
    {"Photoshop .ACB", " .ACB", "photoshop", registerLoadPhotoshopACB},  // 68
    {"Tsudakoma .DP5", " .DP5", "tsudakoma", registerLoadTsudakomaDP5},  // 69
};

// One instance per thread: a loader registered or a setting made on one thread is not seen by
// another, and no locking is needed here.
thread_local LoaderThreadState t_state;

}  // namespace

LoaderThreadState &loaderThreadState() { return t_state; }

// Hands out the registration function without running it. Index 0, negative indexes and anything
// from LOADER_COUNT up give null, so the caller has to test the result.
RegisterFn registrationExport(int index) {
    if (index < 1 || index >= LOADER_COUNT) return nullptr;
    return kLoaders[index].registration;
}

namespace {

// Lies above the last table index, as kTooShort lies below the first, so the range check in
// returnLoaderFunctions registers nothing for either.
constexpr int kRefused = 254;
constexpr int kTooShort = -1;
// Also the answer of detect when neither header nor name decides.
constexpr int kBonas = 8;
constexpr int kDrape = 39;

// Packs three characters with the first in the highest used byte: 'g', 'i', 'f' gives 0x676966.
// Going through uint8_t keeps a negative char from spreading sign bits over the other bytes.
constexpr uint32_t key3(char a, char b, char c) {
    return uint32_t(uint8_t(a)) << 16 | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c));
}
// Fills the top byte that key3 leaves 0, so a four-letter key cannot equal a three-letter one:
// "jpeg" is 0x6A706567, "jpg" is 0x6A7067.
constexpr uint32_t key4(char a, char b, char c, char d) { return uint32_t(uint8_t(a)) << 24 | key3(b, c, d); }

// Lower-cased name character as an unsigned byte.
uint32_t lowerAt(const char *path, size_t i) { return uint8_t(tolowerAZ(uint8_t(path[i]))); }

// True when the name ends in `ext` (lower case given) with the dot just before it.
bool hasExtension(const char *path, size_t n, const char *ext) {
    size_t m = strlen(ext);
    // The length test comes first because n - m - 1 is unsigned and would wrap for a name shorter
    // than dot plus extension. For "a.gz", n is 4 and m is 2, so the dot is looked for at position
    // 1.
    if (n < m + 1 || path[n - m - 1] != '.') return false;
    // Only the path is lowered; an `ext` holding a capital letter would match nothing.
    for (size_t i = 0; i < m; i++)
        if (lowerAt(path, n - m + i) != uint8_t(ext[i])) return false;
    return true;
}

// The three lists are split by length for reading only; hasExtension measures each entry itself.
const char *const kRefusedTwo[] = {"ai", "gz", "ps", "rm", "sh", "so", "xz", "7z"};
const char *const kRefusedThree[] = {
    "auf", "bak", "bat", "bin", "cgi", "com", "cpp", "css", "csv", "dll", "dmg", "doc", "dtd", "dwg", "exe",
    "flv", "htm", "ico", "iff", "ini", "iso", "jar", "lnk", "mov", "mp3", "mp4", "mpg", "msi", "odt", "pkg",
    "pps", "ppt", "psd", "rar", "rpm", "rtf", "sf2", "sql", "srt", "svi", "sys", "tar", "tex", "tga", "tmp",
    "ttf", "txt", "vcf", "vif", "wmv", "xls", "xml", "zip"};
const char *const kRefusedFour[] = {"docx", "html", "part", "xlsx"};

bool refusedByName(const char *path, size_t n) {
    for (const char *e : kRefusedTwo)
        if (hasExtension(path, n, e)) return true;
    for (const char *e : kRefusedThree)
        if (hasExtension(path, n, e)) return true;
    for (const char *e : kRefusedFour)
        if (hasExtension(path, n, e)) return true;
    // ".desktop" has eight characters, so n >= 9 keeps the pointer inside the string and asks for
    // at least one character before the dot. This comparison, unlike the ones above, is
    // case-sensitive.
    return n >= 9 && strcmp(path + n - 8, ".desktop") == 0;
}

struct NameKey {
    uint32_t key;
    int index;
};

// Searched from the top, and no key occurs twice, so the order does not affect the result.
// Two-letter extensions carry their dot as first character, as in ".ep". An extension shared by
// several loaders maps to one of them: "pat" gives 48, while rows 26 and 27, also labelled .PAT,
// come from neither this table nor the header tests and need an explicit index.
const NameKey kNameKeys[] = {
    {key3('.', 'e', 'p'), 8},       {key3('e', 'p', '_'), 66},      {key3('.', 'd', 'y'), 36},
    {key3('.', 'w', 'b'), 62},      {key3('a', 'c', 'b'), 68},      {key3('a', 'c', 'o'), 67},
    {key3('a', 'p', 'f'), 46},      {key3('a', 'r', 'm'), 37},      {key3('a', '0', '0'), 55},
    {key3('b', 'b', 'i'), 28},      {key3('b', 'm', 'p'), 23},      {key3('c', 'g', 's'), 50},
    {key3('c', 'o', 'p'), 31},      {key3('d', 'a', 't'), 29},      {key3('d', 'b', '1'), 20},
    {key3('d', 'e', 's'), 49},      {key3('d', 'i', 's'), 64},      {key3('d', 'p', '5'), 69},
    {key3('d', 'o', 'p'), 30},      {key3('d', '0', '0'), 55},      {key3('g', 'i', 'f'), 1},
    {key3('g', 'p', 'l'), 63},      {key4('j', 'p', 'e', 'g'), 4},  {key3('j', 'p', 'g'), 4},
    {key3('j', 'c', '3'), 13},      {key3('j', 'c', '4'), 12},      {key3('j', 'c', '5'), 14},
    {key3('o', 'o', 'm'), 60},      {key3('j', '1', 'p'), 22},      {key3('m', 'o', 't'), 35},
    {key3('o', 'r', 'g'), 65},      {key3('p', 'a', 'l'), 63},      {key3('p', 'a', 't'), 48},
    {key3('p', 'c', 'x'), 3},       {key3('p', 'i', 'd'), 33},      {key3('p', 'i', 'w'), 34},
    {key3('p', 'n', 'g'), 2},       {key3('p', 'u', 'n'), 24},      {key3('q', 't', 'e'), 25},
    {key3('q', 't', 'z'), 43},      {key3('s', '0', '1'), 9},       {key3('s', 't', 'i'), 54},
    {key4('t', 'i', 'f', 'f'), 5},  {key3('t', 'i', 'f'), 5},       {key3('u', 'p', 't'), 41},
    {key3('u', 'w', 'f'), 38},      {key3('w', 'b', 'f'), 61},      {key3('w', 'e', 'a'), 18},
    {key3('w', 'i', 'f'), 21},      {key3('w', '0', '0'), 55},      {key3('z', 'c', '5'), 42},
    {key4('s', 'v', 'g', 'z'), 59}, {key3('s', 'v', 'g'), 59},      {key3('e', 'p', 's'), 59},
    {key3('p', 'd', 'f'), 59},
};

// Compares without looking for an end of data, so the header must have at least strlen(text)
// readable bytes; the longest text used here has 16.
bool startsWith(const unsigned char *h, const char *text) { return memcmp(h, text, strlen(text)) == 0; }

// Compares consecutive bytes from offset `at`; callers pass 1 when their switch has already
// matched byte 0.
bool bytesAt(const unsigned char *h, size_t at, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes)
        if (h[at++] != b) return false;
    return true;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The header tests, in their fixed order; 0 when none matches.
int indexByHeader(const unsigned char *h, const char *path, size_t n) {
    // The first match wins, so moving a test can change the answer for files that satisfy two of
    // them. The highest offset read below is 40, so `h` must have at least 41 readable bytes even
    // though detect lets through files of 8.
    if (startsWith(h, "GIF87a") || startsWith(h, "GIF89a")) return 1;
    switch (h[0]) {
    case 0x89:
        if (bytesAt(h, 1, {0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return 2;
        break;
    // The second byte is the version; 5 is the highest accepted, matching the PCX reader, which
    // refuses version 6.
    case 0x0A:
        if (h[1] < 6 && h[2] == 0x01) return 3;
        break;
    case 0xFF:
        if (h[1] == 0xD8) return 4;
        break;
    case 0x49:
        // TIFF in little-endian order, "II" then 42; the 0x4D case is the big-endian form, "MM"
        // then 42.
        if (bytesAt(h, 1, {0x49, 0x2A, 0x00})) return 5;
        break;
    case 0x4D:
        if (bytesAt(h, 1, {0x4D, 0x00, 0x2A})) return 5;
        break;
    }
    if (startsWith(h, "@(#)CARDIM..FILE")) return 6;
    if (startsWith(h, "/*DESIGN..FILE*/")) return 7;
    // Looks at two bytes well inside the header instead of a signature at its start, so every
    // later test is reached only when this one misses.
    if (h[37] == 0x53 && h[40] == 0x30) return 9;
    if (startsWith(h, "#BINDING\n")) return 10;
    switch (h[0]) {
    // "P4", "P5" and "P6", the binary kinds; a plain "P3" file does not match.
    case 0x50:
        if (h[1] == 0x34 || h[1] == 0x35 || h[1] == 0x36) return 11;
        break;
    case 0x81:
        if (h[1] == 0xFE) return 14;
        break;
    case 0x5B:
        // "[wif]" in either case; 0x5D is the closing bracket.
        if (tolowerAZ(h[1]) == 'w' && tolowerAZ(h[2]) == 'i' && tolowerAZ(h[3]) == 'f' && h[4] == 0x5D) return 21;
        break;
    case 0x42:
        if (h[1] == 0x4D) return 23;
        break;
    }
    if (startsWith(h, "@(#)BWEAVE..FILE")) return 32;
    switch (h[0]) {
    case 0x01:
        // Indexes 33 and 34 have the same five following bytes and differ in byte 0 alone.
        if (bytesAt(h, 1, {0x00, 0x00, 0x1C, 0x0C, 0x05})) return 33;
        break;
    case 0x02:
        if (bytesAt(h, 1, {0x00, 0x00, 0x1C, 0x0C, 0x05})) return 34;
        break;
    case 0x58:
        // Comes before the test for 45, which also starts with 0x58. A header 58 15 00 00 ends
        // here as 37; 58 15 00 01 fails on the fourth byte and goes on to become 45.
        if (h[1] >= 6 && h[2] == 0x00 && h[3] == 0x00) return 37;
        break;
    }
    if (startsWith(h, "UWFCR2")) return 38;
    if (startsWith(h, "#NEW_REGION")) return 39;
    if (startsWith(h, "# Fabric")) return 40;
    switch (h[0]) {
    case 0x00:
        if (h[1] == 0x00 && h[4] == 0x20 && h[7] == 0x00) return 41;
        break;
    case 0x1F:
        // 1F 8B opens every gzip stream, so the name has to decide: a three-character extension
        // starting with z, such as "x.zc5". A gzipped "x.svgz" has no dot four from the end, falls
        // through, and gets 59 from its name key.
        if (h[1] == 0x8B && n >= 4 && path[n - 4] == '.' && lowerAt(path, n - 3) == 'z') return 42;
        break;
    case 0x50:
        // The usual zip signature, "PK" 03 04. The earlier 0x50 case does not catch it because it
        // wants '4', '5' or '6' as second byte.
        if (bytesAt(h, 1, {0x4B, 0x03, 0x04})) return 43;
        break;
    case 0x42:
        if (bytesAt(h, 1, {0x23, 0x00, 0x00})) return 44;
        break;
    case 0x58:
        if (h[1] == 0x15 && h[2] == 0x00) return 45;
        break;
    }
    // Four fixed characters, then digits around a dot at offset 7. Bytes 4 and 8 to 10 are not
    // examined.
    if (startsWith(h, "0010") && isDigit(h[5]) && isDigit(h[6]) && isDigit(h[11]) && isDigit(h[12]) &&
        h[7] == 0x2E)
        return 49;
    if (startsWith(h, "CGSII1")) return 50;
    if (startsWith(h, "patfil")) return 51;
    switch (h[0]) {
    case 0x54:
        if (bytesAt(h, 1, {0x78, 0x53, 0x54})) return 53;
        break;
    case 0x4E:
        if (bytesAt(h, 1, {0x49, 0x46, 0x46})) return 58;
        break;
    }
    if (startsWith(h, "JASC-PAL") || startsWith(h, "GIMP Palette")) return 63;
    if (startsWith(h, "8BCB")) return 68;
    // 0 can stand for "undecided" because row 0 holds no loader.
    return 0;
}

// Builds the value that is looked up in kNameKeys. "a.jpg" gives the key of "jpg"; "a.jpeg" has
// its dot five from the end, so the 'j' is added on top and gives "jpeg"; "x.ep" gives ".ep".
// Names under four characters give 0, which equals no key.
uint32_t nameKey(const char *path, size_t n) {
    if (n < 4) return 0;
    uint32_t key = lowerAt(path, n - 3) << 16 | lowerAt(path, n - 2) << 8 | lowerAt(path, n - 1);
    if (n >= 5 && path[n - 5] == '.') key |= lowerAt(path, n - 4) << 24;
    return key;
}

// Returns a table index, kTooShort for a null path or one under two characters, or kRefused.
// Callers must tell these apart by range before using the result as an index.
int detect(const char *path) {
    size_t n = path ? strlen(path) : 0;
    if (n < 2) return kTooShort;
    uint32_t key = nameKey(path, n);
    int remembered = 0;
    // Five-letter extensions do not fit a 32-bit key and are tested here. "drape" is merely
    // remembered, since a recognised header outranks it, while "eatpc" is refused at once.
    if (n >= 6 && path[n - 6] == '.') {
        if (hasExtension(path, n, "drape")) remembered = kDrape;
        if (hasExtension(path, n, "eatpc")) return kRefused;
    }
    // Runs before the header is fetched, so a refused name is turned down whatever its contents.
    if (refusedByName(path, n)) return kRefused;
    const unsigned char *h = loadImgCheckHeader(path);
    // The size is asked for after the header call, and only if that gave a header; the order of
    // the two operands matters.
    if (!h || loadImgLastFilesize() < 8) return kRefused;
    // Contents beat the name: PNG data in a file called "x.bmp" gives 2, not 23.
    if (int index = indexByHeader(h, path, n)) return index;
    // Without this a .drape name would reach the loop with the key "ape", match nothing and end as
    // kBonas.
    if (remembered) return remembered;
    for (const NameKey &k : kNameKeys)
        if (k.key == key) return k.index;
    // An unknown file is not refused here but offered to loader 8, so a valid index does not prove
    // that the loader will accept the file.
    return kBonas;
}

// Makes a copy owned by the thread state, so the caller may free or reuse its own string. Nothing
// here drops an older copy when a setting is replaced: pointers returned earlier stay usable, and
// each call with a non-null value adds one more allocation. Null gives null, which unsets the
// setting.
const char *settingCopy(const char *value) {
    if (!value) return nullptr;
    size_t n = strlen(value) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    memcpy(copy.get(), value, n);
    // Taken before the move below empties `copy`. The characters themselves stay where they are
    // when ownership changes hands.
    const char *p = copy.get();
    t_state.settingCopies.push_back(std::move(copy));
    return p;
}

}  // namespace

// Notes why a file was refused and returns `code` unchanged, so a loader can record and return in
// one statement. The path is kept with the words so that loaderUnsupportedVariant can tie them to
// that file.
int refuseVariant(const char *path, const std::string &words, int code) {
    t_state.variantText = words;
    t_state.variantPath = path ? path : "";
    return code;
}

}  // namespace qload

using qload::t_state;

extern "C" {

// Called by the registration functions to replace the thread's current loader. It also clears the
// refusal words, so they must be read before the next registration.
void registerLoader(TryLoadFn tryLoad, LoadBandFn loadBand, EndLoadFn endLoad) {
    t_state.tryLoad = tryLoad;
    t_state.loadBand = loadBand;
    t_state.endLoad = endLoad;
    t_state.variantText.clear();
    t_state.variantPath.clear();
}

// Gives "" instead of null when there is nothing to say. Paths are compared as text, so the same
// file spelled differently does not match. The pointer refers to the thread's own string and holds
// until the next refusal or registration there.
const char *loaderUnsupportedVariant(const char *path) {
    if (!path || t_state.variantText.empty() || t_state.variantPath != path) return "";
    return t_state.variantText.c_str();
}

// The three getters return whatever was registered last on this thread, even if a later
// returnLoaderFunctions call registered nothing.
TryLoadFn getTryLoad(void) { return t_state.tryLoad; }
LoadBandFn getLoadBand(void) { return t_state.loadBand; }
EndLoadFn getEndLoad(void) { return t_state.endLoad; }

// With an index of 1 or more it registers that row and returns LOADER_COUNT, the same value an
// out-of-range index gives without registering. With index 0 it returns what detect found. `path`
// is read in that case only.
int returnLoaderFunctions(int index, const char *path) {
    // Once per thread, and before any registration, since the flag lives in the thread state.
    if (t_state.firstCall) {
        t_state.firstCall = false;
        initLoadFabric();
        initLoadWeave();
    }
    if (index < 0 || index >= LOADER_COUNT) return LOADER_COUNT;
    if (index > 0) {
        qload::kLoaders[index].registration();
        return LOADER_COUNT;
    }
    int found = qload::detect(path);
    // For -1 and 254 the earlier functions stay registered, so the caller must check the result
    // before fetching pointers.
    if (found >= 1 && found < LOADER_COUNT) qload::kLoaders[found].registration();
    return found;
}

// This and the two functions below return constant text that the caller must not free, and ""
// instead of null for 0 or an index out of range. An empty result can also come from a valid row,
// such as the icon of 21.
const char *returnLoaderString(int index) {
    return index >= 1 && index < LOADER_COUNT ? qload::kLoaders[index].description : "";
}
const char *returnLoaderStringNoLogo(int index) {
    return index >= 1 && index < LOADER_COUNT ? qload::kLoaders[index].menuLabel : "";
}
const char *returnLoaderStringJustLogo(int index) {
    return index >= 1 && index < LOADER_COUNT ? qload::kLoaders[index].iconName : "";
}

// The numbers are rows of kLoaders, so renumbering the table means changing this list too. Indexes
// outside the table give 0.
int validForDobbyExtraction(int index) {
    switch (index) {
    case 20: case 30: case 31: case 33: case 34: case 37: case 44: case 45:
    case 49: case 51: case 52: case 55: case 56: case 57: case 69:
        return 1;
    default:
        return 0;
    }
}

// The same row as kDrape, written out as a number; the two must stay equal.
int isDrapeProject(int index) { return index == 39; }

// Like the other setters below, returns the stored copy, not the caller's pointer, and affects the
// calling thread alone.
const char *llibSetTmpDir(const char *dir) { return t_state.tmpDir = qload::settingCopy(dir); }
// The process's private temporary directory below the setting: what the
// loaders unpack into and what the weaving program builds its paths from.
// Null while the setting is unset on this thread; the setting itself when
// the private directory cannot be made.
const char *llibGetTmpDir(void) {
    if (!t_state.tmpDir) return nullptr;
    // Static, so the returned characters outlive the call; per thread, so one thread's update
    // cannot disturb a pointer held by another.
    static thread_local std::string privateDir;
    // The pointer stays valid: the folder is one per process, so the copy
    // is made once.
    std::string dir = qload::loaderPrivateTempDir();
    if (dir != privateDir) privateDir = dir;
    return privateDir.empty() ? t_state.tmpDir : privateDir.c_str();
}
const char *llibSetGzipCommand(const char *cmd) { return t_state.gzipCommand = qload::settingCopy(cmd); }
const char *llibGetGzipCommand(void) { return t_state.gzipCommand; }
const char *llibSetUnzipCommand(const char *cmd) { return t_state.unzipCommand = qload::settingCopy(cmd); }
const char *llibGetUnzipCommand(void) { return t_state.unzipCommand; }
const char *llibSetMsExpandCommand(const char *cmd) { return t_state.msExpandCommand = qload::settingCopy(cmd); }
const char *llibGetMsExpandCommand(void) { return t_state.msExpandCommand; }
const char *llibSetVectorPreviewCommand(const char *cmd) {
    return t_state.vectorPreviewCommand = qload::settingCopy(cmd);
}
const char *llibGetVectorPreviewCommand(void) { return t_state.vectorPreviewCommand; }

}  // extern "C"
