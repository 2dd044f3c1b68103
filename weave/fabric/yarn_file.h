// Yarn records as the fabric files give them. Stand-in: the yarn file reader
// comes with the fabric readers; only the reset of a record is here.
#pragma once

#include "colour/color_entry.h"

// The record's defaults; frees its code and fibre names.
void resetYarnRecord(YarnRecord *yarn);
