// The weft blanket page of the fabric report: the blanket's size, its
// separation and title weaves and one table of its entries (one row per
// entry, or one per line of each entry with "WB_REPEAT_LINES_HTML=").
#pragma once

#include <string>

// The page; with `withTitle` a heading with the report's title first.
std::string buildWeftBlanketHtml(int withTitle);
