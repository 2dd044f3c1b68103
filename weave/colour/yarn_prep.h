// Yarn preparation for the simulation: the diameter and the effect table of
// each thread colour's yarn, and the shade maps the renderer reads.
#pragma once

#include "fabric_common/color_entry.h"

#include <cstdint>

// The state of each thread colour's yarn at its last preparation.
extern YarnRecord preparedYarns[kThreadColors];
// Ply shade maps over sample values (0 identity, 1 and 2 the outer plies).
extern uint8_t plyShadeMaps[3][32];
// The identity and i + 30, i + 60 over the 30 sample values.
extern uint8_t yarnValueMaps[3][30];
// Builds the two kinds of maps (start-up, through startFabricModel).
void buildYarnShadeMaps();

// Prepares yarn n (0..49) when it changed since its last preparation.
void prepareYarnForSimulation(int n);
// Models 4 and 5: reverses the entries and mirrors each across (weft use).
void prepareEffectYarn(YarnRecord *yarn);
// Exchanges the yarn records of thread colours a and b (0..49); when they lie
// on different sides, each yarn is prepared for its new side.
void exchangeColourYarns(int a, int b);
// Copies the yarn record of thread colour `from` to thread colour `to`,
// prepared for the side of `to`.
void copyColourYarn(int from, int to);
void setYarnFactorFromDiameter(int n);
// Thickness factor of a thread from the irregularity table.
double yarnIrregularity(int a, int b, int v);
// Mode 0 mirrors every entry across; mode 1 reverses the entry order.
void flipEffectTable(YarnRecord *yarn, int mode);
// The entry count a yarn's model gives (models 4, 5: as read).
int effectEntryCount(const YarnRecord &yarn);

// The preparation's steps that the effect editor also runs on a table of
// `entries` entries (a power of two): the randomisation by the yarn's
// `randomize`, the ply shading (warp: map 1 first) and the twist shear
// (warp: entry i takes sample k of entry i + k - 1; weft: of i - k + 1).
void randomizeEffectTable(const YarnRecord &yarn, uint8_t *table, int entries);
void applyPlyShading(uint8_t *table, int entries, bool warp);
void shearEffectTable(uint8_t *table, int entries, bool warp);
