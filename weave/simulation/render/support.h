// Small operations around the simulation: the redraw suspension and the
// shrinkage and weight factors of the fabric data.
#pragma once

#include <cstdint>
#include <vector>

void setRedrawSuspended(int on);
int isRedrawSuspended();

// Bits of the INVERT_PERCENTAGE= setting: 0x10 counts the weaving shrinkage,
// 0x20 the finishing shrinkage and weight change, on the finished length.

// The factors of the fabric's percentages. A percentage of 100 or more
// counted on the finished length has no factor: the result is 1.
double weavingShrinkageFactor();
double finishingShrinkageFactor();
double inverseFinishingShrinkageFactor();
double finishingWeightFactor();
// The fabric's take-up factor: the weaving shrinkage's factor with the bit
// 0x10 of INVERT_PERCENTAGE= as the setting holds it now.
double takeUpFactor();
// The fabric's second weft density value: the loom weft density in picks per
// cm (unit field 30, one of the consumption inputs), which the jacquard side
// multiplies by the take-up factor for multi-weft designs and takes as the
// resolution of a design made from the fabric.
double secondWeftDensity();

// Density limits of the fabric data.
extern double minimumDensity, maximumDensity;
// Reads the fields of the variable-density pattern: the nine densities in
// use (unit fields 10..18), then unit field 30, through the reader the
// window side sets (null without widgets: the values stand as they are).
extern void (*unitFieldReader)(int field);
void readVariableDensityFields();
// Mean weft density of the variable-density pattern (the fields read first).
double meanVariableWeftDensity();
// With DENSITY_TECH= on: the warp and weft densities from the groupings;
// the density fields then show them (showTechnicalDensities, set by the
// window side).
void updateTechnicalDensities();
extern void (*showTechnicalDensities)();
// The thread colour of weave cell (end, pick), either may be -1: the warp
// colour where the end is up, else the weft colour; with one side missing,
// the other side's colour. -1 when both are missing.
int weaveCellColour(int end, int pick);
// Prepares the 50 thread colours' yarns for the simulation; with withTables
// and the simulation shown, both thread pixel tables are rebuilt.
void prepareAllYarns(int withTables);
// The yarn's description followed by its colour name or, without one, the
// thread colour's name (one static buffer).
const char *yarnColourLabel(int colour);
// The cross-section layers of the two sides (empty at start).
extern std::vector<uint8_t> crossSectionLayers[2];
extern int crossSectionLayerSizes[2];
void clearViewBuffers();
// Start-up values of the fabric data (until a file is loaded); ends with
// fabricDefaultWidgets when the window side set it (spin entries 28, 29 and
// the main window's three labels).
extern void (*fabricDefaultWidgets)();
void initFabricDefaults();
