// The message table: every text of the interface by number, read from the
// message file of the interface language ("<common>/weave.<suffix>").
// Logic only: no X here.
#pragma once
#include <string>

// The table holds 2000 entries: the message file numbers the program's own
// later messages from 1300 on (the words of load failures and the like).
constexpr int kMessageCount = 2000;
// Text codes below this are message numbers; from it on they are taken mod
// 1000 (see textOfCode), whatever numbers the message file reaches.
constexpr int kTextCodeMessages = 1300;

// Entry N is message N; never null once a file was read (empty when the file
// does not give it).
extern char *messageTable[kMessageCount];

// Reads "<commonDir>/weave.<suffix>" into the table. False when the suffix is
// missing or empty, the file cannot be opened (table unchanged), or an entry
// number is out of range (the entries read so far stay).
bool readMessageFile(const char *commonDir, const char *suffix);

// Message n, or "" when out of range or not loaded.
const char *message(int n);

// The highest number the message file read last gave (-1 before a file was
// read): numbers past it are out of range for the texts that the resource
// file names by number (setAnyTextCB, showHelpCB).
int lastMessageNumber();

// The text of a text code: below 1300 message code; 1300..1999 message
// (code mod 1000); 2000..9999 message (code mod 1000) with the suffix of the
// thousands digit (" X", " Y", " XY", " (%)", " 1", " 2", " 8", " (mm)");
// from 10000 message (code mod 1000). "..." appended with dots.
std::string textOfCode(int code, bool dots);
