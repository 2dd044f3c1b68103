// The thread-count guess behind Tools > Guess weave: how many warp threads
// (across) and weft threads (down) an indexed picture of a fabric shows,
// each thread crossing being a small cell of pixels; and the two uses of a
// pair of counts: the preview of the thread grid as blocks of the cell
// centres' colours, and the picture of one pixel per crossing.
#pragma once

class PictolImage;

struct WeaveCounts {
    int warp = 0;  // threads across
    int weft = 0;  // threads down
};

// The guess for an indexed picture whose cells are at least minCellWidth x
// minCellHeight pixels: the counts whose cells differ least from the colour
// at their centres (summed RGB distances), the smaller count on a tie, 4
// where there is no candidate. A picture without pixels or not indexed
// gives 0 x 0.
WeaveCounts guessWeaveCounts(const PictolImage &image, int minCellWidth, int minCellHeight);

// The centre of cell i of n cells over extent pixels.
int weaveCellCentre(int i, int extent, int n);

// A pair of counts can be used on a w x h picture when each leaves at least
// 4 pixels per thread (a count below 1 cannot).
bool weaveCountsFit(int w, int h, int warp, int weft);

// Paints each crossing's centre colour as a block of odd size (cell size,
// less one when even) centred on it, clipped to the picture. Nothing when
// the counts do not fit or the picture is not indexed.
void paintWeaveBlocks(PictolImage &image, int warp, int weft);

// A warp x weft picture with the attributes of `image` (colour table,
// resolution, ...) whose pixel (i, j) is the colour index at the centre of
// crossing (i, j). False (result untouched) when the counts do not fit or
// the picture is not indexed.
bool weaveCrossingImage(const PictolImage &image, int warp, int weft, PictolImage *result);
