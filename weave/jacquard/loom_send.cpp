/*
 * Sends card files to looms, which are either folders reached by path or machines reached over
 * FTP, and brings files and weaving logs back from them. A send takes copies of the chosen loom
 * records, tries each card on each loom, and gathers a report line per attempt together with a
 * text naming the looms. That text, the last folder listing and the sending flag live in
 * sendState, so a listing has to succeed before a remote file can be deleted by its index. The
 * current step is kept apart under a mutex. Fetched files land in a private temporary folder,
 * while weaving reports go beside the configured HTML path.
 */
#include "jacquard/loom_send.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "fabric/failure_words.h"
#include "jacquard/card_formats.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_ftp.h"
#include "jacquard/loom_list.h"
#include "jacquard/weaving_log.h"
#include "qbase/openfile.h"
#include "qbase/safefile.h"
#include "qload.h"
#include "shell/loaddriver.h"
#include "qbase/tempdir.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"

SendState sendState;

void finishMultiImageConversion(int removeFiles, int report);

namespace {

std::string baseNameLoomSend(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as no folder.
bool isFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The pattern's "%s" in turn replaced by the texts (a "%s" inside a text,
// a file or loom name, stays as it is).
std::string line(const char *fmt, const std::vector<std::string> &values) {
    // Only the pattern is scanned, never the inserted text: "%s to %s" with "a%s" and "b" gives
    // "a%s to b". A "%s" left over once the values run out is copied literally.
    std::string s;
    size_t next = 0;
    for (const char *p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next < values.size()) {
            s += values[next++];
            ++p;
        } else {
            s += *p;
        }
    }
    return s;
}

// The private folder fetched files go into.
std::string fetchFolder() {
    std::string dir = qbase::privateTempDir();
    if (dir.empty()) return {};
    dir += "/loom";
    // The result is not checked because the folder normally exists after the first fetch; the
    // isFolder test below decides. Mode 0700 keeps other users out.
    mkdir(dir.c_str(), 0700);
    return isFolder(dir) ? dir : std::string();
}

// The loader library's picture loaders, and the card formats that are
// pictures of one of them.
constexpr int kPictureLoaders[] = {1, 2, 3, 4, 5, 11, 23};  // GIF PNG PCX JPEG TIFF PBM BMP
// 0 means the format is not a picture. It can't match a loader by accident, since cardSendRefusal
// compares only loaders listed in kPictureLoaders, and 0 is not among them.
int pictureLoaderOfFormat(int format) {
    switch (format) {
    case 13: return 23;  // BMP
    case 14: return 1;   // GIF
    case 16: return 2;   // PNG
    case 19: return 5;   // TIFF
    default: return 0;
    }
}

// Turns the single byte 0xE4 (a with diaeresis in Latin-1) into a plain a, so that names spelt
// either way compare equal. Null gives an empty text.
std::string plainA(const char *text) {
    std::string s = text ? text : "";
    for (char &c : s)
        if (static_cast<unsigned char>(c) == 0xE4) c = 'a';
    return s;
}

}  // namespace

// The loom's format text selects each table entry whose full name contains it, in table order, so
// one loom may accept several formats. A text under four bytes is ignored. Without a match the
// current format stands in, and if that is out of range the list is empty.
std::vector<int> loomCardFormats(const LoomListRecord &loom, int current) {
    std::vector<int> out;
    if (loom.cardFormat.size() >= 4) {
        const std::string text = plainA(loom.cardFormat.c_str());
        for (int n = 0; n < kCardFormats; ++n)
            if (plainA(CardFormatTable[n].fullName).find(text) != std::string::npos) out.push_back(n);
    }
    if (out.empty() && current >= 0 && current < kCardFormats) out.push_back(current);
    return out;
}

// Mend: number 0 refuses an unreadable, empty or unsuitable card with its
// cause before any loom is reached (a card that no loom could read was sent
// and reported as sent).
std::string cardSendRefusal(const std::string &card, const std::vector<int> &formats) {
    const int fd = qbase::openRegularFile(card.c_str());
    if (fd < 0) return systemErrorWords(errno);
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    // The descriptor served only for the open and size checks; the probe below opens the card by
    // its path.
    close(fd);
    if (known && st.st_size == 0) return loadFailureCause(card, -1);
    if (loaderCount < 2) bindLoaderTable();
    int width = 0, height = 0, type = 0, firstPart = 0;
    // Starts at 255, which is not in kPictureLoaders, so a probe that leaves it unset lets the
    // card pass.
    unsigned char loader = 255;
    const char *found = probeImageFile(card.c_str(), &width, &height, &type, &loader, &firstPart);
    // An unrecognised file is not refused here: only cards known to be pictures are checked
    // against the loom's formats.
    if (!found || !*found) return {};
    if (std::find(std::begin(kPictureLoaders), std::end(kPictureLoaders), int(loader)) == std::end(kPictureLoaders))
        return {};
    // One fitting format is enough. A PNG card (loader 2) passes if format 16 is in the list; a
    // JPEG (loader 4) has no card format mapped to it and is refused whatever the list holds.
    for (int f : formats)
        if (pictureLoaderOfFormat(f) == loader) return {};
    const char *format = formats.empty() ? "" : CardFormatTable[formats[0]].fullName;
    return std::string(returnLoaderString(loader)) + " " + message(1311) + " " + format;
}

// The copy keeps the card's base name: "/work/rose.ep" sent to "/mnt/loom" becomes
// "/mnt/loom/rose.ep". Returns 1 or 0 like the FTP calls, so both kinds of loom report alike.
int copyCardToFolder(const std::string &card, const std::string &folder) {
    if (!isFolder(folder)) return 0;
    return qbase::copyFileAtomically(card, folder + "/" + baseNameLoomSend(card)) ? 1 : 0;
}

namespace {

// Guards stepText, which may be read while a send is changing it.
std::mutex stepLock;
std::string stepText;

void setStep(const std::string &text) {
    std::lock_guard<std::mutex> guard(stepLock);
    stepText = text;
}

}  // namespace

// Returns a copy made under the lock, so the caller's text stays intact when the next step is set.
std::string sendStepText() {
    std::lock_guard<std::mutex> guard(stepLock);
    return stepText;
}

// Works on the records passed in and leaves sendState alone. After a cancel the loops still run to
// the end, so each remaining file and loom gets its failed line without being sent.
SendOutcome sendCardsToLoomRecords(const std::vector<LoomListRecord> &looms, const std::string &chosenCard,
                                   const std::vector<std::string> &written) {
    SendOutcome out;
    const std::vector<std::string> files = written.empty() ? std::vector<std::string>{chosenCard} : written;
    // One line per file and loom: OK, or failed and why (mend: a failed line
    // carries ": cause", and a report with one goes to the error dialog; a
    // failure without its cause left the user guessing). Only the lines of
    // written card files sent to a networked loom name the file.
    auto add = [&out](const char *fmt, std::vector<std::string> values, bool ok, const std::string &why) {
        values.push_back(message(ok ? 54 : 432));
        std::string l = line(fmt, values);
        if (!ok) {
            out.failed = true;
            // Inserts the cause before the last character, which relies on each pattern ending in
            // a line break: "... failed\n" becomes "... failed: cause\n".
            if (!why.empty()) l.insert(l.size() - 1, ": " + why);
        }
        out.report += l;
    };
    for (const LoomListRecord &loom : looms) {
        // A line break and "<br>" join the looms (the literal "/n<br>" would
        // show "/n" in the multi-image report).
        if (!out.loomText.empty()) out.loomText += "\n<br>";
        out.loomText += (loom.name + "   " + loom.address).substr(0, 100);
        if (loomIsFolder(loom)) {
            std::string target = loom.address;
            // Only written card files get a subfolder of their own, named after the last part of
            // the multi-image folder. It is created only if nothing of that name exists; a plain
            // file in its place is left alone and makes the copies below fail.
            if (!written.empty() && multiImageMakeFolder() && multiImageFolderName() && *multiImageFolderName()) {
                target += "/";
                target += baseNameLoomSend(multiImageFolderName());
                struct stat st;
                if (stat(target.c_str(), &st) != 0) mkdir(target.c_str(), 0777);
                sleep(1);
            }
            for (const std::string &card : files) {
                setStep(baseNameLoomSend(card) + " " + message(690) + " " + loom.name);
                // A target that is not a folder is refused, never replaced.
                errno = 0;
                const int ok = ftpCancelRequested() ? 0 : copyCardToFolder(card, target);
                // A cause is worked out even after success, but add uses it only for a failed
                // line. Cancelling is tested first, because no copy was then tried that could have
                // set errno.
                const std::string why = ftpCancelRequested() ? "cancelled"
                                        : !isFolder(target)   ? target + ": not a folder"
                                        : errno               ? systemErrorWords(errno)
                                                              : std::string();
                add(" %s %s ... %s\n", {message(690), loom.name}, ok, why);
            }
        } else {
            for (const std::string &card : files) {
                setStep(baseNameLoomSend(card) + " " + message(691) + " " + loom.name);
                const int ok = ftpCancelRequested() ? 0 : ftpPutToLoom(loom, card.c_str());
                // Cancelling goes first here too: with the transfer skipped, ftpLastFailure would
                // still describe an earlier one.
                const std::string why = ftpCancelRequested() ? "cancelled" : ftpFailureWords(ftpLastFailure);
                if (written.empty()) add("%s %s ... %s\n", {message(691), loom.name}, ok, why);
                else add("%s %s %s ... %s\n", {baseNameLoomSend(card), message(691), loom.name}, ok, why);
            }
        }
    }
    setStep("");
    return out;
}

std::string sendCardsToLooms(const std::vector<int> &records, const std::string &chosenCard,
                             const std::vector<std::string> &written) {
    std::vector<LoomListRecord> looms;
    // Record numbers outside the loom list are skipped without a report line.
    for (int rn : records)
        if (rn >= 0 && rn < int(loomRecords.size())) looms.push_back(loomRecords[size_t(rn)]);
    SendOutcome out = sendCardsToLoomRecords(looms, chosenCard, written);
    sendState.loomText = out.loomText;
    return out.report;
}

void finishSend(bool temporarySend) {
    finishMultiImageConversion(temporarySend ? 1 : 0, 0);
    writtenCardNames.clear();
    sendState.sending = false;
}

// The pointer belongs to sendState.loomText and holds only until the next send replaces that text.
const char *getSendLoomText() { return sendState.loomText.c_str(); }

int listLoomFolder(int record) {
    if (record < 0 || record >= int(loomRecords.size())) return 0;
    int result = 0;
    sendState.listingUnreadable = false;
    const std::string path = ftpListLoom(loomRecords[size_t(record)], &result);
    // On failure the previous remoteNames stay in place; they are replaced only when the listing
    // call reports 1.
    if (result != 1) return result;
    sendState.listingUnreadable = path.empty() || access(path.c_str(), R_OK) != 0;
    if (path.empty()) std::printf("no ftp ls file!\n");
    sendState.remoteNames = path.empty() ? std::vector<std::string>() : readFtpListing(path);
    // The listing file is only a carrier; once its names are read it is removed.
    if (!path.empty()) unlink(path.c_str());
    return 1;
}

std::string fetchRemoteFile(int record, const std::string &name) {
    // The name is checked before use because it becomes part of the local path.
    if (record < 0 || record >= int(loomRecords.size()) || !ftpRemoteNameSafe(name)) return {};
    const std::string dir = fetchFolder();
    if (dir.empty()) return {};
    const std::string local = dir + "/" + name;
    if (!ftpGetFromLoom(loomRecords[size_t(record)], local.c_str())) {
        // Removes whatever a failed transfer left, so a partial file is not taken for a fetched
        // one.
        unlink(local.c_str());
        return {};
    }
    return local;
}

int deleteRemoteFile(int record, int index) {
    std::vector<std::string> &names = sendState.remoteNames;
    if (record < 0 || record >= int(loomRecords.size()) || index < 0 || index >= int(names.size())) return 0;
    if (!ftpDeleteOnLoom(loomRecords[size_t(record)], names[size_t(index)])) return 0;
    // The last name fills the gap, so the order changes: deleting index 1 of a, b, c, d leaves a,
    // d, c. Indexes taken before the call may no longer fit.
    names[size_t(index)] = names.back();
    names.pop_back();
    return 1;
}

std::string fetchWeavingLog(const LoomListRecord &loom) {
    const std::string dir = fetchFolder();
    if (dir.empty()) return {};
    // The folder and address are changed on a copy, leaving the caller's record as it was.
    LoomListRecord logLoom = loom;
    logLoom.folder = "/log";
    // The loom's address folder is not used for the log either.
    logLoom.address = loomHost(loom.address);
    const std::string fetched = dir + "/weavinglog.3";
    if (!ftpGetFromLoom(logLoom, fetched.c_str())) {
        unlink(fetched.c_str());
        return {};
    }
    std::string safe = loom.name;
    for (char &c : safe)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // Avoids an empty or hidden file name: "Hall/2" gives "Hall_2.log", ".x" gives "_.x.log" and
    // an empty name "_.log".
    if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
    const std::string local = dir + "/" + safe + ".log";
    // Both names lie in the same folder, so the rename replaces an earlier log of this loom in one
    // step.
    if (std::rename(fetched.c_str(), local.c_str()) != 0) return {};
    return local;
}

std::string weavingReportFilePath(const std::string &loom) {
    const std::string html = setupPath(SK_PATH_HTML);
    const size_t slash = html.rfind('/');
    std::string safe = loom;
    for (char &c : safe)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // Only the folder part of the HTML path is used: "/home/out/page.html" and loom "A/1" give
    // "/home/out/A_1.html". A path without a slash means the working directory.
    return (slash == std::string::npos ? std::string(".") : html.substr(0, slash)) + "/" + safe + ".html";
}

std::string writeWeavingReportFile(const std::string &loom) {
    const std::string path = weavingReportFilePath(loom);
    // Set before the report is built, since buildWeavingReport is not passed the loom; it stays
    // set afterwards.
    weavingLogLoom = loom;
    const std::string report = buildWeavingReport(1);
    if (!qbase::writeFileAtomically(path, report.data(), report.size(), 0644)) return {};
    return path;
}
