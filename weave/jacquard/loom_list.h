// The loom network's list of looms: the file ".looms" in the loom folder,
// its records, the send list of the looms that take the current card format
// and the list of networked looms. Logic only: the windows are in
// loom_send_x.cpp.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// One loom of the network (the file's columns in this order, except that the
// number comes before the seventh column's text).
struct LoomListRecord {
    std::string name;
    std::string address;     // "host[/folder]", or a local folder when it begins with "/"
    std::string user;
    std::string password;    // empty: asked on the terminal at each connection
    std::string folder;      // changed into before a transfer; empty for none
    std::string cardFormat;  // text of the card formats the loom takes
    int number = 0;          // eighth column, 0..65533
    std::string seventh;     // seventh column, kept and shown

    bool operator==(const LoomListRecord &) const = default;
};

constexpr int kMaxLooms = 300;
constexpr int kLoomGridColumns = 8;
// The longest text each cell of the editor takes, in file order: a row full
// in every cell still makes a line of 150 characters with its quotes, tabs
// and line end, the longest the reader takes.
constexpr int kLoomCellMaxLengths[kLoomGridColumns] = {16, 45, 12, 12, 20, 12, 6, 5};
constexpr int kLoomLineMax = 150;

// The records read at start, and the send list's positions mapped to record
// numbers.
extern std::vector<LoomListRecord> loomRecords;
extern std::vector<int> sendListMap;

// A loom whose address is a local folder.
inline bool loomIsFolder(const LoomListRecord &r) { return !r.address.empty() && r.address[0] == '/'; }
// The host of an address (the part before the first "/") and the folder after
// it (empty without one).
std::string loomHost(const std::string &address);
std::string loomAddressFolder(const std::string &address);

// "<folder of PATH_LOOM=>/.looms".
std::string loomListPath();

// Reads the records of an open loom list (the first line is the header).
std::vector<LoomListRecord> parseLoomList(FILE *f);
// Reads the file; false when it cannot be opened.
bool readLoomListFile(const std::string &path, std::vector<LoomListRecord> &records);
// The eight column titles of the header and the grid, in file order.
std::vector<std::string> loomColumnTitles();
// The eight cells of a record in file order, and the record of eight cells
// (false when the number is not 0..65533; an empty number cell is 0).
std::vector<std::string> loomRecordCells(const LoomListRecord &r);
bool loomRecordFromCells(const std::vector<std::string> &cells, LoomListRecord &r);
// Writes the file as the editor saves it: an existing writable file is first
// copied to PATH".old"; the file is replaced atomically. Both are mode 0600
// (the list holds passwords), whatever mode an older file had. False with
// errno set when it cannot be written.
bool writeLoomListFile(const std::string &path, const std::vector<LoomListRecord> &records);

// The send list: with a format name (null for all looms), the looms that take
// it; each entry the text shown and the record number.
struct SendListEntry {
    std::string text;
    int record;
};
std::vector<SendListEntry> sendListEntries(const std::vector<LoomListRecord> &records, const char *formatFullName);
// The record numbers of the networked looms (address not beginning with "/").
std::vector<int> networkLoomRecords(const std::vector<LoomListRecord> &records);
