#pragma once

#include <string>
#include <vector>

// Puts the simulation's records, the fabric, the weave and the view back to
// their start values.
void resetSimulationWorld();
// Puts every setting back to the value a fresh start of the test program
// holds (numbers 0, no texts), so a report built after another test's
// settings reads only the ones its own test sets.
void resetSettingsToFreshStart();
// Sets the weave from rows of '1' (end up) and '.' (weft up), pick 0 first.
void setWeaveRows(const std::vector<std::string> &rows);
