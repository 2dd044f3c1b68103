/*
 * Holds the yarn library's two global switches and puts a yarn record back to its default values.
 */
#include "fabric/yarn_file.h"

#include <cstdlib>

int yarnLibraryMode = 0;
int yarnLibraryLoadOptions = 0;

void resetYarnRecord(YarnRecord *y) {
    if (!y) return;
    // The old pointers are freed, so the record must have been initialised before. Its name,
    // colour code and effect table are not touched here.
    free(y->code);
    y->code = nullptr;
    for (char *&s : y->fibreNames) {
        free(s);
        s = nullptr;
    }
    y->count = 50.8f;
    y->diameterFactor = 18.0f;
    y->price = 1.0f;
    y->twist = 300.0f;
    y->twistContraction = 0;
    y->metallicZoom = 100;
    y->countUnit = 2;
    y->model = 0;
    y->currentStep = 0;
    y->twistDirection = 'S';
    y->colorSteps = 1;
    for (int i = 0; i < 6; ++i) {
        y->stepQuantities[i] = 1;
        y->stepMetallic[i] = 0;
    }
    y->effectLength = 1;
    y->plies = 1;
    y->variation = 0;
    y->moulineColors = 0;
    y->melangeColors = 0;
    y->correlation = 0;
    y->hairLength = 0;
    y->hairProbability = 1;
    y->luster = 10;
    y->randomize = 0;
    y->transparency = 0;
    y->stretch = 100;
    y->fibreCount = 1;
    for (uint8_t &p : y->fibrePercent) p = 1;
}

