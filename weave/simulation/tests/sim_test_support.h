#pragma once

#include <string>
#include <vector>

// Puts the simulation's records, the fabric, the weave and the view back to
// their start values.
void resetSimulationWorld();
// Sets the weave from rows of '1' (end up) and '.' (weft up), pick 0 first.
void setWeaveRows(const std::vector<std::string> &rows);
