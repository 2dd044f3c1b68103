// The small imports: customer data lists in their XML layout, and the
// single-entry files of the stored-pattern and yarn libraries. No X here.
#pragma once

#include <cstdio>
#include <string>

#include "shell/settings_logic.h"

// A customer list as the fabric data window shows it.
struct CustomerList {
    int clientData;      // customDataImportCB's number (the lower of a pair)
    const char *name;    // the list's file name without ".xml"
    bool codes;          // code list (else value list)
    int slot;            // widget slot that shows it, 0 none
};
// The list of a client data number 8..18; null for others.
const CustomerList *customerListOf(int clientData);

// The program's customer lists (code lists by list name; value lists).
CodeNameList *customerCodeList(const char *name);
StringList *customerValueList(const char *name);

// True when the next three lines of `stream` are the XML head of `listName`.
int isXmlDocumentOf(FILE *stream, const char *listName);
// The XML entities of a text read back: the five named ones and numeric
// references (as UTF-8); anything else stays as it is.
std::string xmlUnescaped(const std::string &text);
// Appends a Unicode code point to a text as UTF-8.
void appendUtf8(std::string &out, unsigned long code);
// Cuts the line and gives two new texts when it holds a code and a name
// (entities decoded).
int parseCodeNameLine(char *line, CodeName *pair);
// Cuts the line and gives a new text when it holds a value.
int parseValueLine(char *line, char **value);

// What an import tells the user: `error` for the error dialog, `info` for
// the information dialog; `shown` says whether the information is shown.
struct ImportReport {
    std::string error;
    std::string info;
    bool shown = false;
};
// Replaces the list with the file's entries: the given path, else
// "<PATH_XML= folder>/<name>.xml" (fetched first with `fetch`). 1 read.
int importCodeListXml(CodeNameList *list, const char *name, const char *path, int fetch,
                      ImportReport *report = nullptr);
int importValueListXml(StringList *list, const char *name, ImportReport *report = nullptr);
// The room the last code list import grew to (500, doubled as needed).
extern int customerImportRoom;
// The fibre codes read at start-up (list "VelmorFiberImport").
extern CodeNameList fibreCodes;
