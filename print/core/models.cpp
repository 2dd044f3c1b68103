// Table data of the printer models of slots 7-115 and their printerInfo.
#include "models.h"

namespace qprint {

// Turns a slot number into the capabilities of one printer and records which model was asked for.
// Two constant tables hold the models, and each info function picks its row by the slot's distance
// from the first slot of its table, so rows must stay in slot order without gaps. The function
// derives the resolution lists from the row, fills the caller's output arguments, then stores the
// row's address in a selection object that lives until the program ends. Stylus slots share one
// such object, the outside models have one per family. An info call therefore has to come before
// anything that reads the selection.
const StylusModel kStylusModels[18] = {
    {7, "Stylus", 0, 2880, 3960, {3, 14, 3}, "StylusPro"},
    {8, "StylusPro", 0, 5760, 7920, {3, 14, 3}, "StylusPro"},
    {9, "StylusProXL", 0, 9155, 13181, {3, 14, 3}, "StylusPro"},
    {10, "Stylus800", 1, 5760, 7920, {3, 14, 3}, "Stylus800"},
    {11, "Stylus850", 1, 5760, 7920, {3, 14, 3}, "Stylus800"},
    {12, "Stylus1520", 1, 9779, 16355, {3, 14, 3}, "Stylus800"},
    {13, "Stylus3000", 1, 11622, 16355, {3, 14, 5}, "Stylus800"},
    {14, "StylusPhoto", 2, 5760, 7920, {3, 14, 3}, "StylusPhoto"},
    {15, "StylusPhoto700", 2, 5760, 7920, {3, 14, 3}, "StylusPhoto"},
    {16, "StylusPhotoEX", 2, 8220, 11423, {3, 14, 3}, "StylusPhoto"},
    {17, "StylusPhoto5000", 2, 11622, 16355, {3, 14, 5}, "StylusPhoto"},
    {18, "StylusPhoto750", 3, 5760, 7920, {3, 14, 3}, "StylusPhoto2"},
    {19, "StylusPhoto1200", 3, 9155, 13181, {3, 14, 3}, "StylusPhoto2"},
    {20, "StylusPhoto870", 4, 5760, 7920, {3, 14, 3}, "StylusPhoto3"},
    {21, "StylusPhoto1270", 4, 9155, 13181, {3, 14, 3}, "StylusPhoto3"},
    {22, "StylusPhoto790", 4, 5760, 7920, {3, 14, 3}, "StylusPhoto3"},
    {23, "StylusPhoto890", 4, 5760, 7920, {3, 14, 3}, "StylusPhoto3"},
    {24, "StylusPhoto1290", 4, 9155, 13181, {3, 14, 3}, "StylusPhoto3"},
};

// slot, name, driver id, family, group, x extent, x dpi list, count,
// y extent, y dpi list, count, margins A B C, ink, paper, colour profile
const OutsideModel kOutsideModels[91] = {
    {25, "StylusPhotoEX3 (gutenprint)", "escp2-ex3", kGutenprint, 0, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {3, 4, 3}, "", "w907h1275", "screen"},
    {26, "HP Deskjet 850C (gimp-print)", "pcl-850", kGimpPrint, 7, 3300, {300}, 1, 4537, {300}, 1, {3, 4, 3}, "", "A4", "screen"},
    {27, "HP Deskjet 1100C (gimp-print)", "pcl-1100", kGimpPrint, 7, 4800, {600, 300}, 2, 6600, {600, 300}, 2, {3, 4, 3}, "", "A4", "screen"},
    {28, "HP Deskjet 1120C (gimp-print)", "pcl-1120", kGimpPrint, 7, 3300, {300, 150}, 2, 4537, {300, 150}, 2, {3, 4, 3}, "", "A3", "screen"},
    {29, "HP Deskjet 1220C (gimp-print)", "pcl-1220", kGimpPrint, 7, 6600, {600, 300}, 2, 9074, {600, 300}, 2, {3, 4, 3}, "", "A3", "screen"},
    {30, "HP CP1700 (gimp-print)", "pcl-900", kGimpPrint, 7, 6600, {600, 300}, 2, 9075, {600, 300}, 2, {3, 4, 3}, "", nullptr, "screen"},
    {31, "Canon PIXMA iP4000 (gutenprint)", "bjc-iP4000", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {32, "Canon PIXMA iP4100 (gutenprint)", "bjc-PIXMA-iP4100", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {33, "Canon PIXMA iP4200 (gutenprint)", "bjc-PIXMA-iP4200", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {34, "Canon PIXMA iP4300 (gutenprint)", "bjc-PIXMA-iP4300", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {35, "Canon PIXMA iP4500 (gutenprint)", "bjc-PIXMA-iP4500", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {36, "Canon PIXMA iP5000 (gutenprint)", "bjc-PIXMA-iP5000", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {37, "Canon PIXMA iP5200 (gutenprint)", "bjc-PIXMA-iP5200", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {38, "Canon PIXMA iP5300 (gutenprint)", "bjc-PIXMA-iP5300", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {39, "Canon PIXMA iP6000D (gutenprint)", "bjc-PIXMA-iP6000D", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {40, "Canon PIXMA iP6700 (gutenprint)", "bjc-PIXMA-iP6700", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {41, "Canon PIXMA iP8500 (gutenprint)", "bjc-PIXMA-iP8500", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {42, "Canon PIXMA iX5000 (gutenprint)", "bjc-PIXMA-iX5000", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {43, "Canon PIXMA Pro9500 (gutenprint)", "bjc-PIXMA-Pro9500", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {44, "Canon PIXMA MP150 (gutenprint)", "bjc-PIXMA-MP150", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {45, "Canon PIXMA MP160 (gutenprint)", "bjc-PIXMA-MP160", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {46, "Canon PIXMA MP170 (gutenprint)", "bjc-PIXMA-MP170", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {47, "Canon PIXMA MP180 (gutenprint)", "bjc-PIXMA-MP180", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {48, "Canon PIXMA MP500 (gutenprint)", "bjc-PIXMA-MP500", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {49, "Canon PIXMA MP520 (gutenprint)", "bjc-PIXMA-MP520", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {50, "Canon PIXMA MP610 (gutenprint)", "bjc-PIXMA-MP610", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {51, "Canon PIXMA MP700 (gutenprint)", "bjc-PIXMA-MP700", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {52, "Canon PIXMA MP710 (gutenprint)", "bjc-PIXMA-MP710", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {53, "Canon PIXMA MP730 (gutenprint)", "bjc-PIXMA-MP730", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {54, "Canon PIXMA MP740 (gutenprint)", "bjc-PIXMA-MP740", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {55, "Canon PIXMA MP750 (gutenprint)", "bjc-PIXMA-MP750", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {56, "Canon PIXMA MP760 (gutenprint)", "bjc-PIXMA-MP760", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {57, "Canon PIXMA MP770 (gutenprint)", "bjc-PIXMA-MP770", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {58, "Canon PIXMA MP780 (gutenprint)", "bjc-PIXMA-MP780", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {59, "Canon PIXMA MP790 (gutenprint)", "bjc-PIXMA-MP790", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {60, "Canon PIXMA MP830 (gutenprint)", "bjc-PIXMA-MP830", kGutenprint, 0, 5950, {600}, 1, 8300, {600}, 1, {3, 4, 3}, "", "A4", "screen"},
    {61, "StylusProLX (gimp-print)", "escp2-pro-xl", kGimpPrint, 7, 8300, {720, 360}, 2, 11700, {720, 360}, 2, {0, 4, 0}, "CMYK", "A3", "screen"},
    {62, "Stylus3000 (gimp-print)", "escp2-3000", kGimpPrint, 7, 11622, {720, 360}, 2, 16355, {720, 360}, 2, {3, 4, 3}, "CMYK", "A2", "screen"},
    {63, "StylusPro5500 (gimp-print)", "escp2-5500", kGimpPrint, 7, 11622, {720, 360}, 2, 16355, {720, 360}, 2, {3, 4, 3}, "CMYK", "A3", "screen"},
    {64, "Stylus9000 (gimp-print)", "escp2-9000", kGimpPrint, 7, 11622, {720, 360}, 2, 16355, {720, 360}, 2, {3, 4, 3}, "PhotoCMYK", "A2", "screen"},
    {65, "StylusC70 (gimp-print)", "escp2-c70", kGimpPrint, 2, 11520, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 3}, "CMYK", "A4", "StylusC80"},
    {66, "StylusC80 (gimp-print)", "escp2-c80", kGimpPrint, 2, 11520, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 3}, "CMYK", "A4", "StylusC80"},
    {67, "Stylus880 (gimp-print)", "escp2-880", kGimpPrint, 7, 11520, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "CMYK", "A4", "screen"},
    {68, "StylusC64 (gimp-print)", "escp2-c64", kGimpPrint, 7, 11520, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "CMYK", "A4", "screen"},
    {69, "StylusC82 (gimp-print)", "escp2-c82", kGimpPrint, 7, 11520, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "CMYK", "A4", "screen"},
    {70, "StylusC88 (gutenprint)", "escp2-c88", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "screen"},
    {71, "Stylus670 (gimp-print)", "escp2-670", kGimpPrint, 7, 11520, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 3}, "CMYK", "A4", "screen"},
    {72, "Stylus1160 (gimp-print)", "escp2-1160", kGimpPrint, 7, 16600, {1440, 720, 360}, 3, 11700, {720, 360}, 2, {0, 4, 0}, "CMYK", "A3", "screen"},
    {73, "StylusCX3200 (gimp-print)", "escp2-cx3200", kGimpPrint, 7, 11520, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 3}, "CMYK", "A4", "screen"},
    {74, "StylusPhoto870 (gimp-print)", "escp2-870", kGimpPrint, 0, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusPhoto4"},
    {75, "StylusPhoto1270 (gimp-print)", "escp2-1270", kGimpPrint, 0, 16600, {1440, 720, 360}, 3, 11700, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A3", "StylusPhoto4"},
    {76, "StylusPhoto890 (gimp-print)", "escp2-890", kGimpPrint, 1, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusPhoto5"},
    {77, "StylusPhoto1290 (gimp-print)", "escp2-1290", kGimpPrint, 1, 16600, {1440, 720, 360}, 3, 11700, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A3", "StylusPhoto5"},
    {78, "StylusPhoto830 (gimp-print)", "escp2-830", kGimpPrint, 3, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusPhoto830"},
    {79, "StylusPhoto935 (gimp-print)", "escp2-935", kGimpPrint, 4, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusPhoto950"},
    {80, "StylusPhoto950 (gimp-print)", "escp2-950", kGimpPrint, 4, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusPhoto950"},
    {81, "StylusPhoto2100 (gimp-print)", "escp2-2100", kGimpPrint, 6, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A3", "StylusPhoto2100"},
    {82, "StylusPhoto2200 (gimp-print)", "escp2-2200", kGimpPrint, 6, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A3", "StylusPhoto2100"},
    {83, "StylusR200 (gimp-print)", "escp2-r200", kGimpPrint, 5, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusR200"},
    {84, "StylusR300 (gimp-print)", "escp2-r300", kGimpPrint, 5, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusR200"},
    {85, "StylusRX500 (gimp-print)", "escp2-rx500", kGimpPrint, 5, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusR200"},
    {86, "StylusRX600 (gimp-print)", "escp2-rx600", kGimpPrint, 5, 11900, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "PhotoCMYK", "A4", "StylusR200"},
    {87, "StylusCX6600 (gutenprint)", "escp2-cx6600", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "screen"},
    {88, "StylusR200 (gutenprint)", "escp2-r200", kGutenprint, 1, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "StylusR200GP"},
    {89, "StylusR230 (gutenprint)", "escp2-r230", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "screen"},
    {90, "StylusR270 (gutenprint)", "escp2-r270", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "screen"},
    {91, "StylusR285 (gutenprint)", "escp2-r285", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "screen"},
    {92, "StylusR290 (gutenprint)", "escp2-r290", kGutenprint, 6, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "screen"},
    {93, "StylusR350 (gutenprint)", "escp2-r350", kGutenprint, 2, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "StylusR360"},
    {94, "StylusR360 (gutenprint)", "escp2-r360", kGutenprint, 2, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "StylusR360"},
    {95, "StylusR390 (gutenprint)", "escp2-r390", kGutenprint, 2, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "StylusR360"},
    {96, "StylusD68 (gutenprint)", "escp2-d68", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "screen"},
    {97, "StylusDX3850 (gutenprint)", "escp2-dx3850", kGutenprint, 3, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "StylusDX3850"},
    {98, "StylusDX8400 (gutenprint)", "escp2-dx8400", kGutenprint, 8, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "StylusDX8400"},
    {99, "StylusR800 (gutenprint)", "escp2-r800", kGutenprint, 7, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "StylusR800"},
    {100, "Stylus B-300 (gutenprint)", "escp2-b300", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "screen"},
    {101, "Stylus B-500DN (gutenprint)", "escp2-b500dn", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {3, 4, 3}, "", "A4", "screen"},
    {102, "Stylus Photo 1290 (gutenprint)", "escp2-1290", kGutenprint, 0, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {3, 4, 3}, "", "w907h1275", "screen"},
    {103, "Stylus Photo P50/T50 (gutenprint)", "escp2-t50", kGutenprint, 9, 46200, {5760, 2880, 1440, 720}, 4, 33200, {2880, 1440, 720}, 3, {3, 4, 3}, "", "A4", "StylusP50"},
    {104, "Stylus Photo T60 (gutenprint)", "escp2-t60", kGutenprint, 10, 23100, {2880, 1440, 720, 360}, 4, 16200, {1440, 720, 360}, 3, {3, 4, 3}, "", "A4", "screen"},
    {105, "Stylus Photo L1800 (gutenprint)", "escp2-l1800", kGutenprint, 10, 33200, {2880, 1440, 720, 360}, 4, 23800, {1440, 720, 360}, 3, {3, 4, 3}, "", "w907h1275", "screen"},
    {106, "Stylus1400 (gutenprint)", "escp2-1400", kGutenprint, 0, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {3, 4, 3}, "", "w907h1275", "screen"},
    {107, "StylusR1800 (gutenprint)", "escp2-r1800", kGutenprint, 0, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {3, 4, 3}, "", "w907h1275", "screen"},
    {108, "StylusR1900 (gutenprint)", "escp2-r1900", kGutenprint, 11, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {3, 4, 3}, "", "w907h1275", "StylusR2400"},
    {109, "StylusR2000 (gutenprint)", "escp2-r2000", kGutenprint, 12, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {3, 4, 3}, "", "w907h1275", "StylusR2400"},
    {110, "StylusR2400 (gutenprint)", "escp2-r2400", kGutenprint, 5, 16600, {1440, 720, 360}, 3, 11900, {720, 360}, 2, {3, 4, 3}, "", "w907h1275", "StylusR2400"},
    {111, "StylusR3000 (gutenprint)", "escp2-r3000", kGutenprint, 13, 33200, {2880, 1440, 720, 360}, 4, 23800, {1440, 720, 360}, 3, {3, 4, 3}, "", "w907h1275", "StylusR3000"},
    {112, "StylusD120 (gutenprint)", "escp2-d120", kGutenprint, 4, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "StylusD120"},
    {113, "Stylus ME 300 (gutenprint)", "escp2-me300", kGutenprint, 0, 11550, {1440, 720, 360}, 3, 8300, {720, 360}, 2, {0, 4, 0}, "", "A4", "screen"},
    {114, "PostScript A4 (gutenprint)", "ps2", kGutenprint, 0, 5950, {600, 300, 150}, 3, 8300, {600, 300, 150}, 3, {0, 4, 0}, "", "", "screen"},
    {115, "PostScript A3 (gutenprint)", "ps2", kGutenprint, 0, 8300, {600, 300, 150}, 3, 11900, {600, 300, 150}, 3, {0, 4, 0}, "", "", "screen"},
};

// Gives access to the one selection shared by slots 7 to 24. A later stylusPrinterInfo call for
// another slot replaces the model held here, so the content belongs to the slot asked last and not
// to a particular job.
StylusSelection &stylusSelection() {
    // A function-local static is built on the first call, exactly once even when several threads
    // arrive together. That guarantee covers the construction only: no lock is taken here for the
    // reads and writes that follow through the reference.
    static StylusSelection s;
    // The reference leads to the static itself, so what a caller assigns through it is still there
    // at the next call. A caller that stores the result in a plain variable instead of a reference
    // changes only its own copy.
    return s;
}

// Keeps the choices of the two outside families apart: asking for a gutenprint slot leaves the
// model and paper last chosen for gimp-print as they were, and the other way round.
OutsideSelection &outsideSelection(OutsideFamily family) {
    // One element for each of the two family values used in kOutsideModels. A third family needs a
    // larger array here as well as its new enumerator.
    static OutsideSelection s[2];
    // The enumerator serves directly as the array index, so the family values have to be 0 and 1.
    // Renumbering them in the enum would make this read outside the array.
    return s[family];
}

// Reports a Stylus model by copying fields of its table row and working out two resolutions per
// direction. Every output pointer is written without a null check, so the caller has to supply all
// of them, with room for two entries in bandTypes, resX and resY. The two strings handed out
// belong to the table: they stay valid for the whole run and must not be freed. The call also
// changes stylusSelection, so it is more than a query.
void stylusPrinterInfo(int slot, int *bandTypes, int *nBandTypes, PrinterResolution *resX,
                       int *nResX, PrinterResolution *resY, int *nResY, int *marginA, int *marginB,
                       int *marginC, int *isFileOutput, const char **name,
                       const char **colorProfileName) {
    // The slot must be one of 7 to 24, as the index is not checked here. Slot 7 is row 0 and slot
    // 13 is row 6. The row is bound by reference because its address is kept below, after this
    // function has returned.
    const StylusModel &m = kStylusModels[slot - kFirstStylusSlot];
    // Stylus slots announce PRINT_COLOUR as their colour type, where the outside models announce
    // PRINT_RGB, so the two groups take different colour bands.
    bandTypes[0] = PRINT_COLOUR;
    // Bilevel is the second type offered, and the count that follows has to match the number of
    // entries filled here.
    bandTypes[1] = PRINT_BILEVEL;
    *nBandTypes = 2;
    // The second value is the resolution in dpi times 1000, the same unit outsidePrinterInfo
    // produces, and the first is the extent in dots at that resolution. Slot 8 gives 5760 dots at
    // 720 dpi, which is 8 inches.
    resX[0] = {m.maxDotsX, 720000};
    // Half the dots at half the resolution cover the same length: for slot 8, 2880 dots at 360 dpi
    // are again 8 inches. The integer division drops a half dot, so slot 9 with 9155 dots gives
    // 4577.
    resX[1] = {m.maxDotsX / 2, 360000};
    *nResX = 2;
    // The y direction uses the same two resolutions in the same order, so for these models an
    // index means the same dpi in both lists. Slot 8 gives 7920 dots, or 11 inches.
    resY[0] = {m.maxDotsY, 720000};
    // An odd extent is rounded down here too: the 13181 dots of slot 9 become 6590, so the lower
    // resolution never reaches past the length of the higher one.
    resY[1] = {m.maxDotsY / 2, 360000};
    *nResY = 2;
    *marginA = m.margins[0];
    *marginB = m.margins[1];
    *marginC = m.margins[2];
    *isFileOutput = 0;
    *name = m.name;
    *colorProfileName = m.colorProfile;
    // The pointer refers to the constant table and not to a local copy, so it remains valid after
    // the return and nobody has to release it. It stays in place until the next Stylus slot is
    // asked for.
    stylusSelection().model = &m;
}

// Works like stylusPrinterInfo, but the resolutions come from the row's own dpi lists, whose
// lengths differ from model to model and between the two directions. With the present table the
// caller needs room for four entries in resX and three in resY (slot 103 uses both limits) and two
// in bandTypes. All output pointers are written unconditionally. The selection of the row's family
// is updated last.
void outsidePrinterInfo(int slot, int *bandTypes, int *nBandTypes, PrinterResolution *resX,
                        int *nResX, PrinterResolution *resY, int *nResY, int *marginA,
                        int *marginB, int *marginC, int *isFileOutput, const char **name,
                        const char **colorProfileName) {
    // Valid slots are 25 to 115, and the range is not checked here. Slot 25 is row 0 and slot 30
    // is row 5, so a model inserted in the middle would shift every slot behind it.
    const OutsideModel &m = kOutsideModels[slot - kFirstOutsideSlot];
    // Colour is announced as PRINT_RGB for both families, whatever the row's ink field says.
    bandTypes[0] = PRINT_RGB;
    // The order of the two types is the same as for the Stylus slots: colour first, bilevel
    // second.
    bandTypes[1] = PRINT_BILEVEL;
    *nBandTypes = 2;
    // The table holds one extent per direction, valid for the first dpi of the list. The table is
    // constant, so a local variable carries the value that is halved from step to step.
    int extent = m.maxDotsX;
    // Halving once per entry is right only because each dpi list starts at its highest value and
    // each further value is half the one before. A list such as 1200, 400 would get wrong extents.
    // Slot 104 starts at 23100 and yields 23100, 11550, 5775 and 2887 dots for 2880, 1440, 720 and
    // 360 dpi, the last one rounded down.
    for (int i = 0; i < m.nDpiX; ++i, extent /= 2) resX[i] = {extent, m.dpiX[i] * 1000};
    *nResX = m.nDpiX;
    // The variable has to be set anew, as the x loop leaves it halved once per entry: for slot 25
    // it has gone from 16600 down to 2075, while y must start at 11900.
    extent = m.maxDotsY;
    // The y list has its own count and may start at another dpi, so equal indexes need not mean
    // equal resolutions: for slot 25, resX[0] is 1440 dpi but resY[0] is 720 dpi. For slot 30 the
    // loop gives 9075 dots at 600 dpi and 4537 at 300 dpi.
    for (int i = 0; i < m.nDpiY; ++i, extent /= 2) resY[i] = {extent, m.dpiY[i] * 1000};
    *nResY = m.nDpiY;
    *marginA = m.margins[0];
    *marginB = m.margins[1];
    *marginC = m.margins[2];
    *isFileOutput = 0;
    *name = m.name;
    *colorProfileName = m.colorProfile;
    // The family is read from the row because slot ranges do not separate the two: slot 70 is a
    // gutenprint model between the gimp-print slots 69 and 71.
    OutsideSelection &sel = outsideSelection(m.family);
    // The model is replaced on every call, unlike the paper below, so after a slot without paper
    // the two can come from different slots. After slot 29 and then slot 30, the model is that of
    // slot 30 and the paper is still A3.
    sel.model = &m;
    // A slot without paper (the HP CP1700) keeps the paper of the family's
    // previous job (empty at start).
    if (m.paper) sel.paper = m.paper;
}

}  // namespace qprint
