// The keyword lines of the fabric properties section, from "UTF8=" to the
// shade rows ("B_MAP_Y="), typed once as a table and read in their fixed
// order into the fabric state record.
#pragma once

#include <cstdio>

// Reads the keyword rows starting with the line in `line` (the shared line
// buffer, as readTrimmedLine left it). Each row is optional and compared once,
// in order; a matching line is handled and the next line read. `apply` 0
// consumes the rows marked apply without taking their values. A value out of
// range sets *result to 0 and reading goes on. Returns 1 when the stream
// still has a current line, 0 at its end.
int readPropertyKeywords(FILE *stream, char *line, int apply, int *result);
#include <string>
// A text of the section as UTF-8: as it stands when the section began with
// "UTF8=" (utf8 1), else converted from the settings' ISO-8859 code page.
std::string convertedFabricText(const char *text, int utf8);
// Rows in the table (for tests).
int propertyKeywordCount();
// Whether the line is one of the table's keyword lines ("REED_WIDTH=" too).
bool isPropertyKeywordLine(const char *line);
const char *propertyKeyword(int n);

#include <string>
#include <vector>
// The fabric state record's values of the table rows, one "KEYWORD=value"
// line each in the table's order (texts as stored, a newline of the notes
// written as "\n"; warp sections, shade maps and overprint colours one line
// per item).
std::vector<std::string> propertyValueLines();
// Writes the keyword rows of the fabric state as readPropertyKeywords reads
// them ("UTF8=" first; values the reader would refuse left out). False when
// the write failed.
bool writePropertyKeywords(FILE *out);
// Takes the values that live elsewhere while the fabric is open (variable
// patterns and their switches, double weft insertion, the shades of the
// pattern records, the overprint images, the widgets through the hook) into
// the fabric state record; the writer runs it first.
void takeLivePropertyValues();
// The shades of a side (0 warp, 1 weft) from its pattern record, separator
// field and restart toggle.
void takeLiveShades(int side);
extern void (*readFabricPropertyWidgets)();
// The file being written: the file paths of the rows are stored relative to
// its folder.
extern std::string fabricWritePath;
