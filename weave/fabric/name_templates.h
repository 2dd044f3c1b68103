// File naming: the "$" name templates, hiding and cutting extensions,
// counting a name up until it is free and the suffixes of the save formats.
#pragma once

#include <string>

// Template 0 (automatic file name), 1 (HTML report), 2 and 3 (the two title
// lines of a multi-fabric print item) expanded with the fabric's data
// fields. Never fails: missing fields give nothing. When no code inserts
// anything the fabric's file name stands in; `inserted` (when given) says
// whether a code did.
std::string expandNameTemplate(int number, bool *inserted = nullptr);
// Expands `text` as a template (what expandNameTemplate does with the
// setting's text).
std::string expandNameTemplateText(const char *text, bool *inserted = nullptr);
// The name without its last four characters when the suffix setting is on,
// the name has 5..499 characters and the fourth-last is "."; else the name.
std::string hideFileExtension(const std::string &name);
// Cuts the extension of `name` in place: a numbered part extension for the
// JC4 network loader, else an extension of 2..4 characters. Returns `name`.
char *stripJc4NetworkSuffix(char *name, int loaderIndex);
// The next name after `name` (counted up with the name counter) for which
// no readable file exists; its base name. `name` at most 511 characters.
std::string nextFreeFileName(const std::string &name);

// The suffix tables of the file dialog's format menus (without the dot).
constexpr int kWeaveFormatCount = 11;
constexpr int kImageFormatCount = 4;
constexpr int kColourFormatCount = 3;
const char *weaveFormatSuffix(int format);
// (The image formats' suffixes: imageFormatSuffix of the file dialog.)
const char *colourFormatSuffix(int format);
// `path` with the suffix of `suffix` ("" removes only a trailing dot), as the
// format menus give the remembered path their suffix.
std::string withFormatSuffix(const std::string &path, const char *suffix);

// The colour file format chosen in the file dialog.
extern int saveColourFormat;

// The folder `name` made inside `folder` for the file dialog's new-folder
// prompt: 0 made; otherwise the number of the message to show (722 it
// exists, 157 no permission, 137 another failure).
int makeNewFolder(const std::string &folder, const std::string &name);
