// The logic behind the weaving program's settings callbacks: user-mode slot
// lists, language file names, yarn labels, UTF-8, named values, string and
// code/name lists, and the interface zoom of fixed widget sizes. No X here.
#pragma once
#include <string>

// -1 simplified, 0 user, 1 magic, 2 server (setup key PROGRAM_MODE=).
extern int userMode;

// The 209 widget slots that the simplified mode hides.
extern const int kUserModeSlots[209];
// The slots whose parent (first) or grandparent (the others) the mode hides.
extern const int kUserModeParentSlot;
extern const int kUserModeGrandparentSlots[10];
// Spin entries hidden in the simplified mode: rows and frames.
extern const int kUserModeSpinRows[16];
extern const int kUserModeSpinFrames[7];
// The widgets shown only in the magic mode.
extern const int kMagicModeSlots[13];

// The message file that a language button's label names ("English" gives
// "eng.txt"; a label that contains "traditional" gives "cht.txt" for Chinese).
std::string messageFileOfLanguageLabel(const std::string &label);
// Whether a language button's label names the current message file.
bool languageLabelMatches(const std::string &label, const std::string &messagesFile);

// Yarn label: kind 0 warp 'A' + index, kind 1 weft 'a' + index or Roman
// numerals; "" outside 0..25. Static buffer.
char *yarnLabel(int index, int kind);
extern int romanNumbersHtml;  // ROMAN_NUMBERS_HTML= as yarnLabel reads it

// UTF-8 (up to the 31-bit six-byte form) of a code point; "" for 0.
char *codePointToUtf8(unsigned int code);

struct NamedValue {
    char *name;
    int value;
};
struct NamedValueList {
    NamedValue *items;
    int count;
};
int lookupNamedValue(const NamedValueList *list, const char *name);

struct StringList {
    char **items;
    int count;
};
void freeStringList(StringList *list);
int compareStringPointers(const void *a, const void *b);

struct CodeName {
    char *code;
    char *name;
};
struct CodeNameList {
    CodeName *items;
    int count;
};
void clearCodeNameList(CodeNameList *list);
void freeCodeNameList(CodeNameList *list);
int compareCodeThenName(const void *a, const void *b);
int compareNameThenCode(const void *a, const void *b);
void sortCodeNameList(CodeNameList *list);
void sortCodeNameListAlt(CodeNameList *list);

// The fixed widget sizes at an interface zoom in percent.
struct FixedWidgetSizes {
    int paneHeight;      // slots 283, 265, 173, 158
    int smallHeight;     // slots 942, 250, 940
    int blanketWidth;    // slot 941
    int blanketHeight;
    int colourCellSize;  // slot 935 is this + 2 square
    int viewSize30;
    int viewSize5;
};
FixedWidgetSizes fixedWidgetSizes(int zoomPercent);
extern int colourCellSize, viewSize30, viewSize5;

// Language codes of the manuals by the first three letters of a message file
// name (MESSAGES_FILE= when none is given).
const char *manualLanguageCode(const char *messagesFile = nullptr);
const char *shortcutsLanguageCode(const char *messagesFile = nullptr);
const char *quickGuideLanguageCode(const char *messagesFile = nullptr);
