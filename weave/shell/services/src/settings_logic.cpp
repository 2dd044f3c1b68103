/*
 * Settings support code: it holds global display values and fixed number tables, and converts
 * between language labels, message file names and short language codes. It also formats symbol
 * labels and single characters, and looks up, sorts and releases small lists held in plain C
 * arrays. Most functions depend only on their arguments, but yarnLabel also reads
 * romanNumbersHtml, and the language code functions fall back on the stored setup when given no
 * file. The two text formatters return static buffers, so a caller must use or copy a result
 * before calling the same function again.
 */
#include "shell/settings_logic.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int userMode = -1;
// Nonzero makes yarnLabel write Roman numerals instead of lowercase letters when its kind is not
// 0.
int romanNumbersHtml = 0;
// These starting values equal what fixedWidgetSizes gives for z = 100; that function returns its
// results and leaves these globals alone.
int colourCellSize = 130, viewSize30 = 30, viewSize5 = 5;

// Ascending, with no duplicates. The size is spelled out, so an added entry needs a larger count,
// and a removed one without a smaller count would leave a trailing 0.
const int kUserModeSlots[209] = {
    10, 11, 67, 68, 93, 94, 99, 104, 106, 107, 108, 109, 119, 120, 122, 124,
    125, 129, 130, 131, 140, 146, 182, 183, 186, 189, 190, 222, 224, 225, 258, 266,
    267, 278, 293, 294, 295, 302, 304, 325, 326, 327, 328, 336, 339, 342, 350, 356,
    357, 359, 362, 374, 375, 378, 390, 394, 395, 396, 398, 399, 402, 403, 408, 413,
    425, 427, 428, 429, 443, 451, 458, 459, 467, 468, 475, 486, 487, 488, 489, 493,
    507, 517, 529, 537, 540, 544, 545, 567, 568, 571, 573, 581, 590, 591, 603, 611,
    612, 623, 626, 627, 628, 655, 656, 684, 697, 698, 699, 701, 715, 716, 717, 718,
    743, 757, 762, 766, 767, 768, 769, 770, 771, 772, 808, 817, 818, 829, 830, 831,
    835, 836, 837, 838, 839, 841, 842, 843, 844, 845, 846, 847, 848, 849, 850, 851,
    852, 853, 854, 855, 856, 858, 859, 860, 862, 863, 864, 865, 866, 867, 868, 869,
    870, 871, 873, 874, 875, 876, 877, 881, 882, 883, 884, 885, 886, 887, 888, 889,
    890, 891, 892, 893, 894, 896, 897, 898, 899, 900, 901, 902, 903, 904, 905, 906,
    907, 910, 920, 921, 929, 937, 947, 948, 949, 971, 972, 981, 1052, 1053, 1054, 1067,
    1069,
};
const int kUserModeParentSlot = 1086;
const int kUserModeGrandparentSlots[10] = {108, 133, 478, 238, 629, 604, 364, 409, 618, 462};
const int kUserModeSpinRows[16] = {210, 100, 66, 164, 92, 211, 247, 131, 104, 35, 204, 146, 159, 244, 276, 277};
const int kUserModeSpinFrames[7] = {134, 140, 193, 195, 153, 108, 133};
// The run skips 1075, and it includes 1086, the value of kUserModeParentSlot.
const int kMagicModeSlots[13] = {1074, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1086, 1087};

// Cuts the label to three letters and lowercases the first, so "Italian" gives "ita.txt". The
// search for "traditional" is case-sensitive.
std::string messageFileOfLanguageLabel(const std::string &label) {
    std::string name = label;
    // Both Chinese labels would otherwise shorten to "chi"; "Chinese (traditional)" becomes
    // "cht.txt" this way.
    if (label.find("traditional") != std::string::npos && name.size() >= 3) name[2] = 't';
    name = name.substr(0, 3);
    if (!name.empty()) name[0] = char(tolower((unsigned char)name[0]));
    return name + ".txt";
}

bool languageLabelMatches(const std::string &labelIn, const std::string &file) {
    std::string label = labelIn;
    if (!label.empty()) label[0] = char(tolower((unsigned char)label[0]));
    if (file.rfind("chi", 0) == 0 && label.find("simplified") != std::string::npos) return true;
    // The prefix test below cannot pair these, since a label starting "chi" differs from "cht" in
    // its third letter.
    if (file.rfind("cht", 0) == 0 && label.find("traditional") != std::string::npos) return true;
    return label.size() >= 3 && file.size() >= 3 && label.compare(0, 3, file, 0, 3) == 0;
}

// Accepts index 0 to 25 and returns an empty string outside that range. Index 2 gives "C" for kind
// 0, otherwise "c" or "III". The longest numerals have five letters, so they fit the buffer with
// their terminator.
char *yarnLabel(int index, int kind) {
    static char buf[8];
    static const char *const roman[24] = {"I",    "II",    "III",  "IV",  "V",    "VI",   "VII",   "VIII",
                                          "IX",   "X",     "XI",   "XII", "XIII", "XIV",  "XV",    "XVI",
                                          "XVII", "XVIII", "XIX",  "XX",  "XXI",  "XXII", "XXIII", "XXIV"};
    if (index < 0 || index > 25) {
        buf[0] = '\0';
        return buf;
    }
    if (kind == 0) {
        snprintf(buf, sizeof buf, "%c", 'A' + index);
    } else if (romanNumbersHtml) {
        // Index 25 has no numeral of its own: it gets an empty label (the
        // buffer is never left holding the previous one).
        snprintf(buf, sizeof buf, "%s", index < 24 ? roman[index] : "");
    } else {
        snprintf(buf, sizeof buf, "%c", 'a' + index);
    }
    return buf;
}

// Picks the sequence length from the size of c, then stores six bits in each continuation byte.
// For example, 0x20AC takes three bytes: E2 82 AC. Zero gives an empty string, and the longest
// form, six bytes plus terminator, fits the buffer.
char *codePointToUtf8(unsigned int c) {
    static char buf[8];
    unsigned char *b = reinterpret_cast<unsigned char *>(buf);
    int n = 0;
    if (c == 0) {
    } else if (c < 0x80) {
        b[n++] = (unsigned char)c;
    } else if (c <= 0x7FF) {
        b[n++] = (unsigned char)(0xC0 | (c >> 6));
        b[n++] = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        b[n++] = (unsigned char)(0xE0 | (c >> 12));
        b[n++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        b[n++] = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c <= 0x1FFFFF) {
        b[n++] = (unsigned char)(0xF0 | (c >> 18));
        for (int s = 12; s >= 0; s -= 6) b[n++] = (unsigned char)(0x80 | ((c >> s) & 0x3F));
    } else if (c <= 0x3FFFFFF) {
        b[n++] = (unsigned char)(0xF8 | (c >> 24));
        for (int s = 18; s >= 0; s -= 6) b[n++] = (unsigned char)(0x80 | ((c >> s) & 0x3F));
    } else {
        // The mask keeps the lead byte at FC or FD; bit 31 of c is dropped.
        b[n++] = (unsigned char)(0xFC | ((c >> 30) & 0x01));
        for (int s = 24; s >= 0; s -= 6) b[n++] = (unsigned char)(0x80 | ((c >> s) & 0x3F));
    }
    buf[n] = '\0';
    return buf;
}

// Returns the first exact match. A result of 0 can mean a missing name, an unusable list or a
// stored 0.
int lookupNamedValue(const NamedValueList *list, const char *name) {
    if (!name || !list || !list->items || list->count <= 0) return 0;
    for (int i = 0; i < list->count; i++)
        if (list->items[i].name && strcmp(list->items[i].name, name) == 0) return list->items[i].value;
    return 0;
}

// The strings and the array must come from malloc or a relative, as both go to free. The
// StringList itself stays with the caller, and the reset fields make a repeated call harmless.
void freeStringList(StringList *list) {
    if (!list || !list->items || list->count == 0) return;
    for (int i = 0; i < list->count; i++) {
        free(list->items[i]);
        list->items[i] = nullptr;
    }
    free(list->items);
    list->items = nullptr;
    list->count = 0;
}

// qsort passes pointers to the elements, which are themselves char pointers, hence the extra
// dereference. Null strings are not accepted.
int compareStringPointers(const void *a, const void *b) {
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// Forgets the contents without freeing them, so a list that owns memory must go through
// freeCodeNameList instead.
void clearCodeNameList(CodeNameList *list) {
    list->items = nullptr;
    list->count = 0;
}

void freeCodeNameList(CodeNameList *list) {
    if (!list) return;
    for (int i = 0; list->items && i < list->count; i++) {
        free(list->items[i].code);
        free(list->items[i].name);
    }
    free(list->items);
    clearCodeNameList(list);
}

static const char *orEmpty(const char *s) { return s ? s : ""; }

// Null fields compare as empty strings and so sort first. The name settles equal codes, because
// qsort does not promise to keep the order of ties.
int compareCodeThenName(const void *a, const void *b) {
    auto *x = static_cast<const CodeName *>(a), *y = static_cast<const CodeName *>(b);
    int c = strcmp(orEmpty(x->code), orEmpty(y->code));
    return c ? c : strcmp(orEmpty(x->name), orEmpty(y->name));
}

int compareNameThenCode(const void *a, const void *b) {
    auto *x = static_cast<const CodeName *>(a), *y = static_cast<const CodeName *>(b);
    int c = strcmp(orEmpty(x->name), orEmpty(y->name));
    return c ? c : strcmp(orEmpty(x->code), orEmpty(y->code));
}

void sortCodeNameList(CodeNameList *list) {
    // The count check matters because a negative value cast to size_t would become huge.
    if (list && list->items && list->count > 0) qsort(list->items, size_t(list->count), sizeof(CodeName), compareCodeThenName);
}
void sortCodeNameListAlt(CodeNameList *list) {
    if (list && list->items && list->count > 0) qsort(list->items, size_t(list->count), sizeof(CodeName), compareNameThenCode);
}

// z is a percentage. Multiplying before dividing keeps precision, and the integer division then
// drops the fraction: at z = 150, viewSize5 is 750 / 100 = 7.
FixedWidgetSizes fixedWidgetSizes(int z) {
    FixedWidgetSizes s;
    s.paneHeight = 50 * z / 100;
    s.smallHeight = 40 * z / 100;
    s.blanketWidth = 70 * z / 100;
    s.blanketHeight = 50 * z / 100;
    s.colourCellSize = 130 * z / 100;
    s.viewSize30 = 30 * z / 100;
    s.viewSize5 = 5 * z / 100;
    return s;
}

#include "shell/setupkeys.h"

namespace {
// 0 ita, 1 spa, 2 chi, 3 cht, 4 tha, 5 tur, 6 other.
int languageColumn(const char *file) {
    if (!file) file = setupStr(SK_MESSAGES_FILE);
    if (!file) return 6;
    static const char *const prefixes[6] = {"ita", "spa", "chi", "cht", "tha", "tur"};
    for (int i = 0; i < 6; i++)
        if (strncmp(file, prefixes[i], 3) == 0) return i;
    return 6;
}
}  // namespace

const char *manualLanguageCode(const char *file) {
    static const char *const codes[7] = {"IT", "SP", "CN", "CN", "TH", "TR", "EN"};
    return codes[languageColumn(file)];
}
const char *shortcutsLanguageCode(const char *file) {
    // Both Chinese columns and Thai use "EN" here, so "tha.txt" gives "EN" although
    // manualLanguageCode returns "TH".
    static const char *const codes[7] = {"IT", "SP", "EN", "EN", "EN", "TR", "EN"};
    return codes[languageColumn(file)];
}
const char *quickGuideLanguageCode(const char *file) {
    // Spanish falls back to "EN" here, while the two Chinese files get separate codes, unlike in
    // the manual table.
    static const char *const codes[7] = {"IT", "EN", "CHI", "CHT", "TH", "TR", "EN"};
    return codes[languageColumn(file)];
}
