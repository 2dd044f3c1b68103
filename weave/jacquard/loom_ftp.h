// The FTP connection layer of the loom network: one connection at a time,
// opened, used for one operation (send, fetch or delete) and closed; the
// progress of a transfer; the server-log copies and the XML import. Logic
// only: the progress bars are drawn through ftpProgressUi.
#pragma once
#include <string>
#include <vector>

struct LoomListRecord;

// The operation of the next ftpTransfer.
enum FtpOperation { kFtpSend = 1, kFtpFetch = 2, kFtpDelete = 4 };

// The connection's login data (copied; the password is wiped on close) and
// flags.
struct FtpConnectionState {
    std::string host, user, password;
    int loggedIn = 0;
    int passive = 0;
    int operation = kFtpSend;
};
extern FtpConnectionState ftpConnection;

// A transfer that makes no progress for this long is aborted (seconds).
extern int ftpStallSeconds;

// Why the last operation of the layer failed, for the words the windows
// show (ftpFailureWords); kind Fine after a success or before any failure.
enum class FtpFailureKind {
    Fine, NoPassword, NoConnection, LoginRefused, Silent, Dropped, Unexpected, Cancelled, LocalFile,
    SendCut,   // a send the loom hung up on before it confirmed the file
    SendShort, // a send the loom confirmed while it holds fewer bytes
    SendStalled,  // a send the loom stopped taking before every byte went out
    Unconfirmed   // a send whose every byte went out and that the loom never confirmed
};
struct FtpFailure {
    FtpFailureKind kind = FtpFailureKind::Fine;
    unsigned long bytes = 0;  // Dropped: what had gone through; SendCut, SendShort: what the loom holds
    unsigned long total = 0;  // SendCut, SendShort, SendStalled, Unconfirmed: the size of the file sent
    unsigned long sent = 0;   // SendStalled: the bytes handed to the connection
    bool loomTold = false;    // SendCut: `bytes` is what the loom said it holds, not what went out
    int seconds = 0;          // Silent, SendStalled, Unconfirmed: how long nothing came
    std::string detail;       // the server's reply, or the system's words
};
extern FtpFailure ftpLastFailure;
// The failure in words: "login refused (530 ...)", "no answer for 35 s",
// "connection dropped after 4096 bytes", "unexpected reply: ...", "the loom
// closed the connection after 100 of 3000 bytes", ...
std::string ftpFailureWords(const FtpFailure &failure);

// Cancels the exchange under way from any thread: its connection is shut
// down at once and the operation fails as cancelled; later operations fail
// too until ftpClearCancel.
void ftpCancel();
void ftpClearCancel();
bool ftpCancelRequested();

// The transfer under way, readable from any thread: bytes done and the size
// (0 when unknown). Bytes done of a send are those the loom confirmed: none
// until it answers that it has the file (and says its size, where it can),
// then what it holds; ftpProgressSent counts what went into the connection,
// which the loom may not have taken yet.
unsigned long ftpProgressDone();
unsigned long ftpProgressSize();
unsigned long ftpProgressSent();
// A send whose every byte went out and that waits for the loom's answer.
bool ftpProgressWaitingForLoom();
// The progress of the transfer under way for the line of the send window:
// ": 1200 of 3000 bytes sent", ": sent, waiting for the loom", ": 3000 / 3000
// bytes" (a fetch, or a send the loom confirmed); empty when the size is not
// known.
std::string ftpProgressWords();
// Forgets the count of the last transfer (done at each new connection and
// when a send starts, so a new send never shows the old one's bytes).
void ftpResetProgress();
// Set on a thread that runs transfers away from the windows: the progress
// bar is then not drawn from there (the windows poll the numbers above).
extern thread_local bool ftpOffWindowThread;

// What the windows lend the layer: the progress bars (flag 20 send, 21
// fetch: only called while that window is open) and the terminal prompt.
struct FtpProgressUi {
    bool (*windowOpen)(int flag);
    void (*draw)(int flag, unsigned long done, unsigned long size);
};
extern FtpProgressUi ftpProgressUi;

// Reads a password on the controlling terminal without echo (the prompt
// "Password: "); empty when there is no terminal or nothing was typed.
std::string readTerminalPassword();

// 1 open and logged in; 0 no host; 7 no password given; 4 no connection;
// 5 login refused.
int ftpOpenConnection();
// 1 when the remote folder was changed into; 0 otherwise (the server's answer
// on standard error).
int ftpChangeDir(const char *folder);
// Performs the current operation on the path (non-zero on success).
int ftpTransfer(const char *path);
// Quits the connection and forgets the password.
void ftpCloseConnection();
// The loom's login data into the connection, then open it and change into the
// address's folder and the loom's folder. 1 when ready; otherwise the result
// of the open (or 0 for a folder that could not be changed into), closed.
int ftpConnectToLoom(const LoomListRecord &loom, int operation);

// One complete connection: send the local file (or folder) to the loom; fetch
// the remote file of the local path's name into the local path. Non-zero on
// success, 0 when no connection opens or the transfer fails.
int ftpPutToLoom(const LoomListRecord &loom, const char *localPath);
int ftpGetFromLoom(const LoomListRecord &loom, const char *localPath);
// Deletes a file in the loom's folder: 1 done, 0 failed.
int ftpDeleteOnLoom(const LoomListRecord &loom, const std::string &name);
// The loom's folder listing into a private temporary file; empty on failure
// (`openResult` gets the result of the open).
std::string ftpListLoom(const LoomListRecord &loom, int *openResult);

// A remote name that may become a local file name: no "/", not "." or "..",
// no control characters, not empty.
bool ftpRemoteNameSafe(const std::string &name);
// The names of a listing file: dot names and short lines dropped, names that
// may not become local file names refused, at most 10000, sorted.
std::vector<std::string> readFtpListing(const std::string &path);

// The private folder of the server-log copies (made on first use, 0700).
std::string serverLogFolder();
// Copies `file` into the server-log folder as "<name>-XXXXXX"; the copy's
// path into `copyPath`. 1 on success.
int copyToServerLog(const char *name, const char *file, std::string &copyPath);
// Brings the import file `name` into the folder of PATH_XML= (via FTP or from
// the folder of FTP_IMPORT_XML_DIR=). 1 done, 0 nothing to do or failed;
// `report` gets the text the information dialog shows on failure.
int copyAndUnpackImportFile(const char *name, int viaFtp, std::string *report = nullptr);
// The same for the customer lists' import of the fabric library.
int fetchImportFile(const char *name, int viaFtp, std::string *report);
// Unpacks a ".gz" file in place (the name without ".gz"); 1 on success. A
// file that unpacks past qbase::unpackLimit is refused (why names it) and
// leaves no unpacked file.
int gunzipInPlace(const std::string &gzPath, std::string *why = nullptr);
