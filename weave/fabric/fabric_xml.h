// The fabric's XML export (save type 4), the customer code lists that the
// program writes back (save types 48, 49, 50 and 58) and the fabric page
// (save type 15). No X here.
#pragma once

#include <cstdio>
#include <string>

// A text as XML character data or attribute value: & < > " ' escaped,
// line ends as character references, other control characters dropped,
// bytes that are not UTF-8 taken as Latin-1.
std::string xmlEscaped(const std::string &text);

// The XML document of the current fabric: its descriptive fields, widths,
// densities, threads, weave size, the warp and weft colour sequences and,
// for each colour letter in use, its yarn code, colour code, names and RGB.
bool writeFabricXml(FILE *out);

// The list name of a code-list save type ("VelmorYarnColorImport" for 48 and
// 58, "VelmorYarnImport" 49, "VelmorWarpImport" 50); null for other types.
const char *codeListNameOfType(int type);
// The code list of that type in the layout the customer-list reader reads:
// 48/58 the colour code and colour name of every colour in use, 49 the yarn
// code and yarn name, 50 the warp code(s) with the warp pattern text. Each
// code once, in colour order.
bool writeCodeListXml(FILE *out, int type);

// The folder of "PATH_XML=": the path itself when it is a folder, else the
// folder it lies in (as the customer-list reader takes it).
std::string xmlFolder();

// The fabric page of save type 15; set at start by the program that links
// the report (null: type 15 has no writer and writes nothing).
extern std::string (*fabricPageHtml)();
