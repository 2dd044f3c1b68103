// Engine-internal hand-overs between the state and the file code.
#pragma once

// The show image: taken over (malloc'd, 3 bytes per pixel), null clears it.
void takeShowImage(unsigned char *rgb, int width, int height);
// The highest occupied texture position (-1: none).
void setEngineLastTexture(int last);
// Replaces the model by one m times as large (bilinear, or repeated pixels);
// RGB or, with alpha, RGBA. False (nothing changed) when memory runs out.
bool multiplyModelPixels(int m, bool bilinear);
// Gives a fresh region its 30 shade tables (from its maps' curves). False
// when memory runs out.
struct DrapeRegion;
bool initShadeTables(DrapeRegion *region);
