// Finding the smallest repeat of a picture: the exact searches compare every
// row and column; the approximate ones sample random rows and columns within
// a time budget and take the period with the smallest mean colour
// difference. Pixels are one index byte (indexed) or three bytes R, G, B.
#pragma once

class PictolImage;

namespace repeatfind {

// The time budget of one approximate search, in milliseconds.
constexpr int kBudgetMs = 1000;

// The smallest period with which every row repeats; width when none does.
int findExactRepeatX(const PictolImage &image, int width, int height);
// The smallest period with which the first repeatWidth columns repeat
// vertically; height when none does.
int findExactRepeatY(const PictolImage &image, int repeatWidth, int height);
// The approximate searches (periods from n/3 on); n when no period scores
// below 19n/20. Rows and columns are drawn from the suite's random source.
// `iterations`, when given, receives the number of rows or columns sampled.
int findRepeatX(const PictolImage &image, int width, int height, int *iterations = nullptr);
int findRepeatY(const PictolImage &image, int repeatWidth, int height, int *iterations = nullptr);

}  // namespace repeatfind
