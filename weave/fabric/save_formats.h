// The weave formats of save type 1 other than the program's own (WIF, the
// weave images and the loom card formats) and the colour files of save
// type 2.
#pragma once

#include <string>

// Why the last save of these writers wrote nothing (empty after a write).
extern std::string saveRefusalText;
// The card format of the loom output that weave format 6..10 ("ep", "wea",
// "jc4", "jc5", "upt") is written in; -1 for the other formats.
int cardFormatOfWeaveFormat(int weaveFormat);
// Writes `target` in weave format 1..10 or colour format 0..2. 1 written;
// 0 a write failed (message 146); -1 no temporary file (143); -2 refused
// (the bell; nothing written, saveRefusalText says why).
int writeWeaveFormatFile(const std::string &target, int weaveFormat);
int writeColourFile(const std::string &target, int colourFormat);
