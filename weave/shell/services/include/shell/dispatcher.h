// The command dispatcher of the weaving program: the numbered commands that
// menu entries, toggles and creation hooks give `oddCB` as client data.
// The table says what each number stores; code exists only for the actions.
// Logic only: no X or Motif here (the callbacks are in dispatcher_x.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/setupkeys.h"

constexpr int kCommandCount = 296;  // 0..295

enum class CommandKind : uint8_t {
    NoEffect,  // no effect
    Toggle,    // value := value == 0 ? 1 : 0 (value index `arg` of a setup key)
    Bit,       // flips bit `arg`
    Set,       // value := arg
    Register,  // creation-time registration of the calling widget
    Action,    // code only
};

// Follow-ups after the store.
enum : unsigned {
    kCmdRefreshReport = 1,     // consumptionCB rebuilds the HTML report
    kCmdReportControls = 2,    // updateHtmlReportControls
    kCmdModified = 4,          // sets the fabric-modified flag
    kCmdSensitive = 8,         // `slot` sensitive by the new value
    kCmdFeatures = 16,         // updateFeatureControls
    kCmdRelabel = 32,          // relabelOptionMenus
    kCmdExportInfo = 64,       // updateExportSizeInfo
    kCmdCode = 128,            // the action code runs after the store
};

struct CommandRow {
    int16_t number;
    CommandKind kind;
    SetupKey key;     // the setting, or SK_COUNT
    int *var;         // a setting without a key (or a fabric value), or null
    int arg;          // value index (Toggle), bit (Bit), value (Set)
    unsigned follow;  // kCmd... flags
    int slot;         // kCmdSensitive: the widget slot
};

// One row per number 0..295, in order.
extern const CommandRow kCommandTable[kCommandCount];
const CommandRow *commandRow(int number);  // null outside 0..295

// The storage a row writes (null for rows without a value).
int *commandValue(const CommandRow &row);
// Applies the store of a row (no follow-ups); false for rows without one.
bool storeCommandValue(const CommandRow &row);

// ---- settings without a setup key that commands flip --------------------------
// Each is read by the subsystem named beside it.
// Command 0 flips the jacquard side's density estimate (on at start), which
// the jacquard library keeps so that its commands read it without the shell.
extern int densityEstimateOption;
struct CommandSettings {
    int spreadRandomly = 0;         //  3 the yarn-spreading action takes letters at random (colour)
    int textureIndexed = 0;         // 36 texture export reduces to indexed colours (save dispatcher)
    int imageResolutionFromDensity = 0;  // 38 saved image resolution from the densities (save dispatcher)
    int exportOption69 = 0;         // 69 an export option of the save dispatcher
    int singleImageSwitch = 0;      // 99 the single image is drawn into the simulation (renderer)
    int colourListOption = 0;       // 130 colour-list option (colour)
    int keepSpreadYarns = 0;        // 166 the yarn-spreading action keeps the listed yarns
    int textureAlpha = 0;           // 176 texture export with an alpha channel
    int webglOptions[3] = {0, 0, 0};  // 195..197 WebGL page export (the third: yarnColorNames)
    int webglMerge = 0;             // 201 WebGL script merged into an existing page
    int loomLayoutMode = 0;         // 204..206 the loom-layout mode of the card output
    int textureExportOption = 0;    // 227
    int viewerExportOption = 0;     // 228
    int yarnPreviewSide = 0;        // 131, 132 the yarn preview shows the other side
    int jc4HookMapping = 0;         // 221 the default JC4 hook mapping (loader library)
    int backTexture = 0;            // 277 the 3D viewer export also writes the back side
    int textureSizeExponent = 10;   // 280 the 3D texture size exponent (save dispatcher)
};
extern CommandSettings commandSettings;

// The switches of pattern fields 42..46 (42: its own row, 43: pile, 44..46:
// pile levels) are the pattern kinds 6..10 (patternKindEnabled); the fabric
// reset and commands 115..119 flip them.
int patternFieldSwitch(int field);

// ---- toggle groups (commands 156..159) ------------------------------------------
constexpr int kToggleGroupSize = 16;
// Index of a widget in group 0 (A, 158/159) or 1 (B, 156/157); -1 when absent.
int toggleGroupIndex(int group, const void *widget);
bool registerToggleGroupMember(int group, const void *widget);
extern const void *toggleGroups[2][kToggleGroupSize];
extern int toggleGroupCounts[2];

// ---- level-row registration (37, 43, 191, 193, 222) ------------------------------
// Kind of a registration command: 0 weft density set 1 (43), 1 weft density
// set 2 (37), 2 loom speed (191), 3 warp tension (193), 4 pile height (222).
int levelRegistrationKind(int command);
extern int levelRegistrationCounts[5];

// ---- actions that are pure logic ------------------------------------------------
// The maker's web address (manuals and the web page).
extern const char *const kMakerWebAddress;

// Manual documents: "../pdf/quillo-...-XX.pdf" for commands 1, 2, 240, 241
// (empty for other numbers), with the language by the message file name.
std::string manualDocumentPath(int command, const char *messagesFile);
// What the viewer gets: the path when `readable`, else the maker's address
// followed by the part after "../pdf/quillo-".
std::string manualTarget(const std::string &path, bool readable);

// Texture size exponent for a simulation image (command 280).
int textureSizeExponent(int width, int height);

// The 35-byte one-pixel GIF of a colour (command 175).
std::vector<uint8_t> swatchGif(uint8_t r, uint8_t g, uint8_t b);
// The file name of a colour's swatch: name, a blank and the code when there
// is one, ".gif"; "/" replaced so that the file stays in its directory.
std::string swatchFileName(const std::string &name, const std::string &code);
// The swatch directory: the textures path's directory, "/", the colour
// table file's name, its last four characters removed.
std::string swatchDirectory(const std::string &texturesPath, const std::string &colourTableFile);

// Process-count benchmark (command 211): `measure(n)` lays out and draws the
// fabric view with n processes and returns the wall time in seconds; `report`
// gets each run's line. Returns the best count; `speedUp` the last run's time
// divided by the best time (0 when the best time is 0).
int bestProcessCount(int online, const std::function<double(int)> &measure,
                     const std::function<void(int n, double seconds)> &report, double *speedUp);

// Pick marks of the variable weft density (command 44): `pattern` holds the
// level (0..8) of each entry of the weft density pattern; `counts` and `masks`
// the repeat count and bit mask of each level. The result has (picks + 7) / 8
// bytes, most significant bit first.
std::vector<uint8_t> weftDensityPickMarks(int picks, const std::vector<uint8_t> &pattern, const int counts[9],
                                          const unsigned char *const masks[9]);

// The information text of commands 127 and 128 (label of slot 192).
std::string programInformationText(int command, bool sharedImage, bool serverPixmaps);

// ---- option toggles: slot, setting and bit -----------------------------------------
// The toggles that show a setting (the option windows and the setup window):
// each shows bit `bit` (or the value when bit < 0) of value index `index` of
// `key` (or of `var`). The weave editor's window set-up shows them at start.
struct OptionToggle {
    int slot;
    SetupKey key;
    int *var;
    int index;
    int bit;
    int command;  // the command its valueChangedCallback runs
};
extern const OptionToggle kOptionToggles[];
extern const int kOptionToggleCount;
int optionToggleState(const OptionToggle &t);
