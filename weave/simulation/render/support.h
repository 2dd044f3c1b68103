// Small operations around the simulation: the redraw suspension and the
// shrinkage and weight factors of the fabric data.
#pragma once

void setRedrawSuspended(int on);
int isRedrawSuspended();

// Bits of the INVERT_PERCENTAGE= setting: 0x10 counts the weaving shrinkage,
// 0x20 the finishing shrinkage and weight change, on the finished length.
extern int invertPercentageBits;

// The factors of the fabric's percentages. A percentage of 100 or more
// counted on the finished length has no factor: the result is 1.
double weavingShrinkageFactor();
double finishingShrinkageFactor();
double inverseFinishingShrinkageFactor();
double finishingWeightFactor();

// Density limits of the fabric data.
extern double minimumDensity, maximumDensity;
// Mean weft density of the variable-density pattern.
double meanVariableWeftDensity();
// With DENSITY_TECH= on: the warp and weft densities from the groupings.
void updateTechnicalDensities();
// The thread colour of weave cell (end, pick), either may be -1: the warp
// colour where the end is up, else the weft colour. -1 when both are missing.
int pickColorFromWeaveCell(int end, int pick);
// Start-up values of the fabric data (until a file is loaded).
void initFabricDefaults();
