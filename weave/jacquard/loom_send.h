// Sending card files to looms (networked looms over FTP, local folders that
// stand for looms), the listing of a loom's folder, fetching and deleting
// there, and the weaving log of a loom. Logic only: sendJacCB in
// loom_send_x.cpp drives it.
#pragma once
#include <string>
#include <vector>

#include "jacquard/loom_list.h"

// The chosen card file (load type 33) and the send flags.
struct SendState {
    std::string chosenCard;
    bool sending = false;
    bool fetching = false;
    int selectedLoom = -1;  // record number of the chosen network loom
    int listMode = 0;       // 0 list files, 1 weaving logs
    std::string loomText;   // looms of the last send (name, blanks, address)
    std::vector<std::string> remoteNames;  // the last listing
    bool listingUnreadable = false;        // the last listing gave no file to read
    int deleteIndex = -1;
};
extern SendState sendState;

// The multi-image conversion's folder option and name (multi_image.cpp).
int multiImageMakeFolder();
const char *multiImageFolderName();

// Copies a card file into a folder loom's folder under its file name (0666).
// 1 on success.
int copyCardToFolder(const std::string &card, const std::string &folder);
// Sends the card files (the written ones, or the chosen one when none were
// written) to the looms of the record numbers; the report text, one line
// per file and loom. Sets the loom text.
std::string sendCardsToLooms(const std::vector<int> &records, const std::string &chosenCard,
                             const std::vector<std::string> &written);
// What a send did: the report (a failed line ends with ": " and the cause in
// words), the loom text, and whether any file failed.
struct SendOutcome {
    std::string report, loomText;
    bool failed = false;
};
// The same on copies of the loom records (safe on a thread of its own while
// the windows go on); sendStepText says meanwhile which file goes to which
// loom. A cancel (ftpCancel) ends the file under way and skips the rest.
SendOutcome sendCardsToLoomRecords(const std::vector<LoomListRecord> &looms, const std::string &chosenCard,
                                   const std::vector<std::string> &written);
std::string sendStepText();
// The send window's progress line before the first card and while a cancel
// takes effect; the error of Loom network > Open when the loom refuses the
// login.
constexpr const char *kSendStartingText = "Connecting...";
constexpr const char *kSendCancellingText = "cancelling...";
constexpr const char *kLoomLoginRefusedText = "The loom refused the login.";
// The card formats a loom takes: those whose full name holds the text of
// its format column (four characters at least, as the send list matches),
// else `current`.
std::vector<int> loomCardFormats(const LoomListRecord &loom, int current);
// Why `card` may not be sent to a loom that takes `formats`, in words; ""
// when it may. Refused: a file that cannot be read, an empty one, and a
// picture (JPEG, PNG, ...) that is no card of any of the formats. Cards of
// formats the loader library does not know are not judged.
std::string cardSendRefusal(const std::string &card, const std::vector<int> &formats);
// The clean-up after a send or a close: the written card files of a temporary
// send are removed, those in the user's folders stay; the list is emptied.
void finishSend(bool temporarySend);
// The looms of the last send for the multi-image report, "" before any.
const char *getSendLoomText();

// Lists the loom's folder into sendState.remoteNames. The result of the
// connection (1 when it opened); with a connection but no listing file to
// read (no temporary file, the server refused the list) the names are empty
// and sendState.listingUnreadable is set.
int listLoomFolder(int record);
// Fetches a listed file into a private folder; its local path, empty on
// failure.
std::string fetchRemoteFile(int record, const std::string &name);
// Deletes a listed file; on success the last name takes its place.
int deleteRemoteFile(int record, int index);

// Fetches the loom's weaving log ("/log/weavinglog.3") into a private file
// named after the loom; its path, empty on failure.
std::string fetchWeavingLog(const LoomListRecord &loom);
// "<folder of PATH_HTML=>/<loom>.html", the file of a loom's weaving report.
std::string weavingReportFilePath(const std::string &loom);
// Writes the report of the current log to weavingReportFilePath(loom); its
// path, empty when it cannot be written.
std::string writeWeavingReportFile(const std::string &loom);
