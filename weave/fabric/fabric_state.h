// The fabric state record: one field for every value of the fabric file's
// properties section (keyword in the comment), reset by resetFabric and shown
// by showFabricProperties; the design image and the window title.
#pragma once

#include "fabric_common/color_entry.h"

#include <cstdint>
#include <string>
#include <vector>

// One warp section of the warp-section table: p as read, q, r, s as bytes.
struct WarpSection {
    int p = 0;
    uint8_t q = 0, r = 0, s = 0;
};
constexpr int kWarpSections = 40;

// The price values of the fabric report ("PRICE" section, or a price file).
struct FabricPrice {
    float warping = 0;           // "P_WARPING="
    float sizing = 0;            // "P_SIZING="
    float weaving = 0;           // "P_WEAVING="
    float darningRaw = 0;        // "P_DARNING_RAW="
    float pieceDyeing = 0;       // "P_PIECE_DYEING="
    float finishing = 0;         // "P_FINISHING="
    float darningFinished = 0;   // "P_DARNING_FINISHED="
    float transport = 0;         // "P_TRANSPORT="
    float piecesLength = 0;      // "P_PIECES_LENGTH="
    float tailoring = 0;         // "P_TAILORING="
    float rawMargin = 0;         // "P_RAW_MARGIN="
    float operatingMargin = 0;   // "P_OPERATING_MARGIN="
    float commercialMargin = 0;  // "P_COMMERCIAL_MARGIN="
    float financing = 0;         // "P_FINANCING="
    float provisions = 0;        // "P_PROVISIONS="
};
constexpr int kPriceValues = 15;

// What the fabric reader leaves for the load dispatcher to finish.
struct FabricFollowUpFlags {
    uint8_t filCoupe = 0;         // "COUPE_SIM=" read
    uint8_t warpOverprint = 0;    // "OVERPRINT_FILE="
    uint8_t weftOverprint = 0;    // "OVERPRINT_FILE_WEFT="
    uint8_t overprintColours = 0; // "OVERPRINT_COLORS_WARP="
    uint8_t wrinkle = 0;          // "WRINKLE_FILE="
    uint8_t blanketFiles = 0;     // weft blanket entries named by file
    uint8_t tech = 0;             // the second line began with "TECH"
    uint8_t dispatcher = 0;       // the dispatcher's own flag
};
extern FabricFollowUpFlags fabricFollowUp;

// Densities in threads per 10 cm: the fabric measure bounds, and the density
// a fabric has when nothing gave it one in range.
constexpr double kMinimumDensity = 0.1, kMaximumDensity = 100000, kDefaultDensity = 350;
inline bool densityInRange(double d) { return d >= kMinimumDensity && d <= kMaximumDensity; }

struct FabricProperties {
    float warpDensity = float(kDefaultDensity);  // threads per 10 cm, as the file holds them
    float weftDensity = float(kDefaultDensity);
    int totalWarpThreads = 6000;
    int oneRepeatSim = 0;
    // The selvedge shaft switches: what the readers take, the weave editor's
    // toggles show and change (operations 108, 109) and the writers save.
    // The selvedge elongation is the loom layout's (spin entry 164).
    int selvedgeShaftFromGround = 0;  // "SELVEDGE_SHAFT_FROM_GROUND="
    int groundSelvedgeShaftPos = 0;   // "GROUND_SELVEDGE_SHAFT_POS="
    int coupeSim = 0;                 // "COUPE_SIM="
    int coupeTypeSim = 0;             // "COUPE_TYPE_SIM=" bit 1 warp, 2 weft
    int coupeLengthSim = 0;           // "COUPE_LENGTH_SIM="
    int coupeLengthKept = 0;          // the load switched fil-coupe off: its length is still saved
    // Values that dispatcher commands flip.
    int inStock = 0;                  // "FABRIC_IN_STOCK=" (65)
    int overprintHole = 0;            // "OVERPRINT_HOLE=" (72)
    int wrinkleInvert = 0;            // "WRINKLE_INVERT=" (92)
    int priceTailoring = 0;           // the tailoring flag of the price values (144)
    int optionMaskA = 0;              // 16-bit option mask A (159)
    int optionMaskB = 0;              // 16-bit option mask B (157)
    // Values that a fabric reset gives back their defaults.
    int coupePullSim = 6;             // "COUPE_PULL_SIM="
    int coupeCutoffSim = 3;           // "COUPE_CUTOFF_SIM="
    int coupeAngleSim = 180;          // "COUPE_ANGLE_SIM="
    int coupeProbabilitySim = 10;     // "COUPE_PROBABILITY_SIM="
    float lossWarp = 8.0f;            // "LOSS_WARP=" percent
    float lossWeft = 8.0f;            // "LOSS_WEFT="
    float weavingShrinkage = 0;       // "WEAVING_SHRINKAGE="
    float finishingShrinkage = 0;     // "FINISHING_SHRINKAGE="
    float finishingWeightChange = 0;  // "FINISHING_WEIGHT_CHANGE="
    int doubleWeftInsertion = 0;      // "DOUBLE_WEFT_INSERTION="
    int raisedSize[2] = {1, 1};       // "RAISED_X=" / "RAISED_Y=": size, amount, direction
    int raisedAmount[2] = {0, 0};
    int raisedDirection[2] = {1, 1};
    int jacquardWeaveRepeats = 0;     // "JAC_WEAVE_REPEATS="
    int commercialRepeat[2] = {0, 0}; // "COMMERCIAL_REPEAT_X=" / "_Y="
    int regulatorInGround = 0;        // "REGULATOR_IN_GROUND="
    int jacquardDivision[2] = {1, 1}; // "JAC_DIV_X=" / "JAC_DIV_Y="
    int selvedgeDents = 0;            // "SELVEDGE_DENTS="
    int selvedgeShaftPos = 1;         // "SELVEDGE_SHAFT_POS=" (its setting starts at 1)
    int numberOfFabrics = 1;          // "NUM_FABRICS="
    int dents = 0;                    // derived: width in the reed x reed number
    double widthInReed = 170.0;       // centimetres
    double reedNumber = 16.0;         // "REED_NO=" dents per centimetre
    double reedWidth = 160.0;         // "REED_WIDTH="
    int densityTech = 0;              // "DENSITY_TECH=" densities from the denting

    // Descriptive data (the texts of the fabric data dialog).
    int utf8 = 0;                     // "UTF8=" texts are UTF-8
    int firstWarpThreadRight = 0;     // "FIRST_WARP_THREAD_RIGHT=" present
    std::string division;             // "DIVISION="
    std::string fabricName;           // "FNAME="
    std::string fabricCode;           // "FCODE="
    std::string design;               // "FDESIGN="
    std::string variant;              // "FVARIANT="
    std::string season;               // "SEASON="
    std::string customer;             // "CUSTOMER="
    std::string status;               // "STATUS="
    std::string derivedFrom;          // "DERIVED_FROM="
    int fabricCut = 0;                // "FABRIC_CUT=" 0..2
    std::string type;                 // "TYPE="
    int typeBits = 0;                 // "TYPE_BITS="
    std::string designer;             // "DESIGNER="
    std::string cardName;             // "CARD_NAME="
    std::string notes;                // "NOTES=" (0x01 read as newline)
    // Widths, reed and denting.
    double rawWidth = 165.0;          // "RAW_WIDTH="
    std::string dentingCode;          // "DENTING_CODE=" at most 49 characters
    std::string denting = "2";        // "DENTING="
    std::string regulator;            // "REGULATOR="
    std::string selvedgeDenting;      // "SELVEDGE_DENTING="
    // Finishing.
    std::string finishing;            // "FINISHING="
    int finishingBits = 0;            // "FINISHING_BITS="
    // Warping.
    std::string warpCode;             // "WARP_CODE="
    std::string warp2Code;            // "WARP2_CODE="
    int numberOfWarpSections = 0;     // "NUM_WARP_SECTIONS=" 0..40
    int warperNumber = 0;             // "WARPER_NUM="
    int warpIncludeSelvedges = 0;     // "WARP_INCLUDE_SELVEDGES="
    WarpSection warpSections[kWarpSections];  // "WARP_SECTION="
    double warpReedNumber = 16.0;     // "WARP_REED_NO="
    std::string warpDenting = "3";    // "WARP_DENTING="
    double warpBeamWidth = 0;         // "WARP_BEAM_WIDTH="
    std::string warpNotes;            // "WARP_NOTES="
    std::string warpPatternCode;      // "WARP_PATTERN_CODE="
    uint32_t warpPatternHash = 0;
    std::string weftPatternCode;      // "WEFT_PATTERN_CODE="
    uint32_t weftPatternHash = 0;
    int firstWarpFromCreel = 0;       // "FIRST_WARP_FROM_CREEL="
    // Two warp beams.
    int twoWarpBeams = 0;             // "TWO_WARP_BEAMS=" 0..5
    int twoBeamsShaft = 2;            // "TWO_BEAMS_SHAFT=" 2..100
    int twoBeamsDent = 1;             // "TWO_BEAMS_DENT=" 1..16
    int twoBeamsThreadsWarp1 = 0;     // "TWO_BEAMS_THREADS_WARP1="
    std::string twoBeamsYarn = "A";   // "TWO_BEAMS_YARN="
    std::string twoWarpBeamsCustom = "2";  // "TWO_WARP_BEAMS_CUSTOM="
    float takeUpWarp2 = 0;            // "TAKE_UP_WARP2="
    int secondWarpFromCreel = 0;      // "SECOND_WARP_FROM_CREEL="
    // Variable patterns: texts of pattern records 3..10 ("VAR_WEFT_DENSITY=",
    // "VAR_WARP_TENSION=", "VAR_LOOM_SPEED=", "VAR_SELVEDGES=", "TERRY=",
    // "PILE_HEIGHT=", "TENSION_PILE=", "TENSION_GROUND=") and their values.
    std::string variablePattern[11];
    float varWeftDensityValues[9] = {};   // "VAR_WEFT_DENSITY_VALUES="
    int varWarpTensionValues[9] = {};     // "VAR_WARP_TENSION_VALUES="
    int varLoomSpeedValues[9] = {100, 100, 100, 100, 100, 100, 100, 100, 100};  // "VAR_LOOM_SPEED_VALUES="
    float varPileHeightValues[9] = {};    // "VAR_PILE_HEIGHT_VALUES="
    // Overprint: [0] warp, [1] weft.
    std::string overprintFile[2];     // "OVERPRINT_FILE=" / "OVERPRINT_FILE_WEFT="
    int overprintZoom[2] = {100, 100};    // "OVERPRINT_ZOOM=" / "_WEFT="
    int overprintAutoZoom[2] = {0, 0};    // zoom 0 read: follows the fabric
    int overprintIntensity[2] = {0, 0};   // "OVERPRINT_INTENSITY=" / "_WEFT="
    int overprintTransparent[2] = {0, 0}; // "OVERPRINT_TRANSPARENT_COL=" / "_WEFT="
    int overprintTransparentGiven[2] = {0, 0};  // the fabric named that colour
    int overprintAbsorb[2] = {0, 0};      // "OVERPRINT_ABSORB_X=" / "_Y="
    int overprintIkat[2] = {0, 0};        // "OVERPRINT_IKAT_X=" / "_Y="
    int overprintOffset[2] = {0, 0};      // "OVERPRINT_OFFSET_X=" / "_Y="
    std::string unprintable[2];           // "UNPRINTABLE_WARP=" / "_WEFT="
    int overprintColourCount = 0;         // "OVERPRINT_COLORS_WARP="
    std::vector<std::string> overprintColourLines;  // its colour lines as read
    int overprintControlsSensitive = 0;
    // Wrinkles.
    std::string wrinkleFile;              // "WRINKLE_FILE="
    int wrinkleZoom = 100;                // "WRINKLE_ZOOM="
    std::string unwrinkable[2];           // "UNWRINKABLE_WARP=" / "_WEFT="
    int wrinkleIntensity = 0;             // "WRINKLE_INTENSITY="
    int wrinkleDisplacement[2] = {0, 0};  // "WRINKLE_DISPLACEMENT_X=" / "_Y="
    int wrinkleDentRegularity[2] = {0, 0};// "WRINKLE_DENT_REG_X=" / "_Y="
    int wrinkleOffset[2] = {0, 0};        // "WRINKLE_OFFSET_X=" / "_Y="
    // Colour-weave generator.
    std::string cwwYarns;                 // "CWW_YARNS="
    int cwwType = 0;                      // "CWW_TYPE="
    int cwwForceLengths = 0;              // "CWW_FORCE_LENGTHS="
    std::string cwwLengths;               // "CWW_LENGTHS="
    int cwwFollowLengths = 0;             // "CWW_FOLLOW_LENGTHS="
    int cwwMin = 1;                       // "CWW_MIN="
    int cwwMax = 10;                      // "CWW_MAX=" (default maximum 10)
    int cwwSkipProtected = 0;             // "CWW_SKIP_PROTECTED="
    int cwwAllowEqualConsecutive = 0;     // "CWW_ALLOW_EQUAL_CONSECUTIVE="
    int cwwFollowYarns = 0;               // "CWW_FOLLOW_YARNS="
    int cwwStretchPattern = 0;            // "CWW_STRETCH_PATTERN="
    int cwwRandomize = 0;                 // "CWW_RANDOMIZE="
    int cwwRepeat = 1;                    // "CWW_REPEAT="
    int cwwFixRepeat = 0;                 // "CWW_FIX_REPEAT="
    // Colour shades: [0] warp, [1] weft.
    int shades[2] = {1, 1};               // "B_SHADES_X=" / "_Y="
    std::string shadeSeparator[2];        // "B_SEPARATE_X=" / "_Y="
    int shadeReset[2] = {0, 0};           // "B_RESET_X=" / "_Y="
    int shadeWidth[2] = {0, 0};           // "B_WIDTH_X=" / "_Y="
    std::vector<uint8_t> shadeMap[2];     // "B_MAP_X=" / "_Y="
    // Simulation values of the reset.
    int simulationMode = 2;
    int floatType[2] = {0, 0};            // "FLOAT_TYPE="
    int selvedgeFlag2 = 0;
    std::string shadeFields[2];
    std::string jacquardField;
    double rawMarginPrice = 0;            // price: raw margin
    double takeUp = 0;                    // the first take-up field, percent
    int patternType[2] = {0, 0};          // warp and weft pattern types -1..2
    int densityTechToggle = 0;            // what the technical-density toggle shows
    FabricPrice price;                    // "PRICE" section (tailoring flag: priceTailoring)
    int priceRead = 0;                    // the section had a "PRICE" section
    // The TECH line's values shown in unit fields of their own.
    float techField31 = 0;                // value 3 (unit field 31)
    float techDensity30 = 0;              // value 7 (unit field 30), threads per 10 cm
};
extern FabricProperties fabricProperties;
// The fabric view's one-density flag: while set, a design image loaded with
// "DENSITY_FROM_IMAGE=" on sets the single density (unit field 30) from its
// vertical resolution instead of the warp and weft densities.
extern int oneDensityFlag;

// The colourway values the reset and the titles use.
struct FabricColourways {
    int count = 1;          // "VARIANTS="
    int type = 1;           // "VARIANTS_TYPE="
    int protect = 0;        // "VAR_PROTECT="
    int current = 0;        // index of the current colourway
    int numberingFlag = 0;  // "VAR_DUMMY0=" 1: colourways are numbered from 0
    int firstWefts = 0;     // wefts of the first colourway (0: no table)
    bool table = false;     // a colourway table exists
};
extern FabricColourways fabricColourways;

// The design image is the jacquard conversion's record.
#include "jacquard/design_image.h"

// Rebuilds the title of the window of a mode (0 main window, 1 weave editor,
// 2 colour table, 20 jacquard design, 23 loom layout, 54 HTML options; other
// modes have no title): the title builder makes the text, the sink sets it
// on the window's shell. Both stay null where no title is built (tests of
// other modules).
void updateWindowTitle(const char *name, int mode);
extern int windowTitleUpdates;
#include <string>
extern std::string (*windowTitleBuilder)(const char *name, int mode);
extern void (*windowTitleSink)(int mode, const std::string &title);

// A file is being loaded or saved (the load and save dispatchers hold a
// scope around their work; loads nest). The fabric view leaves its modified
// indicator alone meanwhile.
int fileOperationActive();
struct FileOperationScope {
    FileOperationScope();
    ~FileOperationScope();
    FileOperationScope(const FileOperationScope &) = delete;
    FileOperationScope &operator=(const FileOperationScope &) = delete;
};
