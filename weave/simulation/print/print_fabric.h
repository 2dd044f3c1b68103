// The fabric print command: checks, colours matched to the printer, the
// page size (limited to one repeat when asked) and the job with the banded
// fabric renderer; the multi-fabric page while one of its modes is on.
#pragma once

// The page of one repeat at the view's scale `scale` (per mille) for a
// printer of extents printableWidth x printableHeight at dpiX x dpiY (x
// 1000), limited to the print image imageWidth x imageHeight: the repeat's
// width (twice with face and back) and height, the title and legend rows
// added, exchanged in landscape.
void oneRepeatPrintSize(int dpiX, int dpiY, int scale, int imageWidth, int imageHeight, int *width, int *height);
// Prints the fabric (File > Print, kind 0).
void printFabric();
// From the type check on, with a print image of width x height pixels (the
// dialog's, or a batch caller's): the job's status when it ran at once.
int printFabricSized(int width, int height);
// A multi-fabric mode is on: printFabric prints that page instead.
int multiFabricPrintActive();
