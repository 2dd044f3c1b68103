// The colour and yarn records of the weaving program: a colour entry, the
// thread-colour table's slot arithmetic and a yarn record. Plain records
// only (no X, no tables): fabric readers, the simulation and the drape side
// include this header.
#pragma once

#include <cstdint>

// One colour. L, a and b are hundredths of L*, a*, b*; all three zero means
// the colour was never measured. A match error of kNotMatched asks for device
// matching again. Holds two owned strings: copy it with copyColorEntry, and
// rely on nothing about its size.
struct ColorEntry {
    char *name;              // owned, may be null
    char *code;              // owned, may be null (article or shade number)
    uint32_t pixel;          // X pixel value, derived from one of the triples
    int16_t L, a, b;
    int16_t screenError;     // distance left after matching to the screen profile
    int16_t printError;      // distance left after matching to the print profile
    uint8_t separatePrint;   // 0: the print triple follows the screen triple
    uint8_t screenR, screenG, screenB;
    uint8_t printR, printG, printB;
};

constexpr int16_t kNotMatched = 0x7fff;

inline bool isMeasured(const ColorEntry &e) { return e.L != 0 || e.a != 0 || e.b != 0; }

// Thread-colour table: slot = shade x 1500 + step x 250 + component x 50 +
// colour; colours 0..24 warp 'A'..'Y', 25..49 weft 'a'..'y'; slot 4500 is the
// fabric's background.
constexpr int kThreadColors = 50;
constexpr int kThreadColorSlots = 4501;
constexpr int kBackgroundSlot = 4500;
constexpr int threadColorSlot(int shade, int step, int component, int colour) {
    return shade * 1500 + step * 250 + component * 50 + colour;
}

// One yarn: what a thread colour is made of and how the simulation draws it.
// Strings and the effect table are owned (heap, malloc); copy with copyYarn.
struct YarnRecord {
    int effectSamples;       // samples across the yarn per effect entry (15 once prepared)
    int effectEntries;
    uint8_t *effectTable;    // effectEntries x 16 bytes
    char *code;
    char *name;
    char *colorCode;
    char *colorName;
    float diameter;          // millimetres (derived)
    float count;             // of the finished yarn, always Nm
    float diameterFactor;
    float price;             // per weight unit
    float twistStep;         // shear step of the twist (derived)
    float twist;             // turns per metre
    float twistContraction;  // percent 0..30
    int metallicZoom;        // percent
    int textureStepX, textureStepY;
    uint8_t countUnit;       // 0..11, see countUnitNames
    uint8_t model;           // 0..5
    uint8_t currentStep;     // 0..5
    uint8_t twistDirection;  // 'S', 'Z' or '0'
    uint8_t colorSteps;      // 1..6
    uint8_t stepQuantities[6];
    uint8_t stepMetallic[6];
    uint8_t effectLength;
    uint8_t plies;
    uint8_t variation;       // percent 0..50
    uint8_t moulineColors;
    uint8_t melangeColors;
    uint8_t correlation;
    uint8_t hairLength;
    uint8_t hairProbability;
    uint8_t luster;
    uint8_t randomize;
    uint8_t transparency;
    uint8_t stretch;         // percent
    uint8_t fibreCount;      // 1..5
    uint8_t fibrePercent[5];
    uint8_t listed;          // yarn library only: passes the browser's filter
    char *fibreNames[5];
};

// Bytes per effect-table entry: byte 0 unused, samples 1..15.
constexpr int kEffectEntryBytes = 16;
// Records of yarnTable: 0..49 thread colours, 50 the yarn of a non-thread
// current colour, 51 spare.
constexpr int kYarnRecords = 52;
