/*
 * Carries cards between folders and floppy disks or the slots of a USB floppy emulator, using the
 * user's own commands, the staubli tool and direct device access. A read by disk runs from
 * beginFloppyRead through readFloppyOnce and floppyNeedsMore for each disk to finishFloppyRead,
 * which makes the received folder the result and joins split volumes. A write starts with
 * multiFloppyFolder and the list of card names, sends one card to each disk or slot, and ends with
 * clearMultiFloppy. Both directions keep their progress in the globals floppyRead and multiFloppy,
 * so one read and one write can be under way at a time.
 */
#include "fabric/floppy_transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fabric/load_unpack.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "qbase/process.h"
#include "qload.h"
#include "qprint.h"
#include "shell/config.h"
#include "shell/setupkeys.h"
#include "qbase/openfile.h"

const char *message(int n);

std::string transferDataDir;
FloppyReadState floppyRead;
MultiFloppyState multiFloppy;

namespace {

bool endsWithNoCase(const std::string &s, const char *suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Runs the user's command with the arguments; 1 when it ended with status 0.
int runCommand(const std::string &command, const std::vector<std::string> &args) {
    // An unset command counts as a failure, so callers need no test of their own for a setting
    // left empty.
    if (command.empty()) return 0;
    // Text still buffered goes out first, so it stands ahead of anything the child prints to the
    // same output.
    std::fflush(stdout);
    return qbase::runUserCommand(command, args, {"/dev/null", "", ""}).ok() ? 1 : 0;
}

// Runs a program of the data folder with its arguments; 0 when it is not there.
int runTool(const std::string &path, const std::vector<std::string> &args) {
    if (access(path.c_str(), X_OK) != 0) return 0;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::fflush(stdout);
    return qbase::runProgram(argv, {"/dev/null", "", ""}).ok() ? 1 : 0;
}

// Cards in these formats are written by the staubli tool; the others go through the user's copy
// command.
bool isStaubliFormat(int format) { return format >= 4 && format <= 6; }

long long fileSize(const std::string &path) {
    struct stat st;
    // A file that cannot be examined gives -1, which stays negative when a header length is taken
    // off and so fails the size test in joinFloppyVolumes.
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// Copies `count` bytes from `in` at its position to `out`; false on a short
// read or a failed write.
bool copyBytes(FILE *in, FILE *out, long long count) {
    char buffer[65536];
    while (count > 0) {
        // The last piece is cut to what remains: 150000 bytes go as 65536, 65536 and 18928. Asking
        // for a full buffer there would read past the wanted part or look like a short read.
        const size_t want = size_t(std::min<long long>(count, (long long)sizeof buffer));
        if (std::fread(buffer, 1, want, in) != want) return false;
        if (std::fwrite(buffer, 1, want, out) != want) return false;
        count -= (long long)want;
    }
    return true;
}

// Reads or writes `size` bytes of `file` at `offset` of the device.
bool transferSlot(const std::string &device, long long offset, const std::string &file, bool toDevice) {
    // Opened without O_CREAT, so a mistyped device name fails instead of leaving an ordinary file
    // of that name.
    const int dev = open(device.c_str(), toDevice ? O_WRONLY : O_RDONLY);
    if (dev < 0) return false;
    const int f = toDevice ? open(file.c_str(), O_RDONLY) : open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (f < 0) {
        close(dev);
        return false;
    }
    // One whole slot is held at a time and starts out as zeros, which is what fills the rest of a
    // short image.
    std::vector<char> buffer(size_t(kEmulatorSlotSize), 0);
    bool ok;
    if (toDevice) {
        // An image shorter than a slot is written with zeros after it.
        ssize_t got = 0, n;
        // read may return less than asked, so it is repeated until the slot is full or the file
        // ends. Anything in the file beyond one slot is not sent.
        while (got < kEmulatorSlotSize && (n = read(f, buffer.data() + got, size_t(kEmulatorSlotSize - got))) > 0)
            got += n;
        // fsync makes success mean that the device took the data, not merely the system's cache.
        ok = pwrite(dev, buffer.data(), buffer.size(), offset) == ssize_t(buffer.size()) && fsync(dev) == 0;
    } else {
        // A short read fails the transfer, so a slot that runs past the end of the device does not
        // count as read.
        ok = pread(dev, buffer.data(), buffer.size(), offset) == ssize_t(buffer.size()) &&
             write(f, buffer.data(), buffer.size()) == ssize_t(buffer.size());
    }
    // The close stands first in the expression so that it runs even after a failure; the other way
    // round a false ok would skip it and leak the descriptor. Its own error also turns the result
    // false.
    ok = close(f) == 0 && ok;
    close(dev);
    return ok;
}

std::string lineOf(int i, const std::string &name, int result, const TransferSettings &s) {
    // Cards are counted from 0 in the program and from 1 in the text, so index 0 reads as number
    // 1. A text longer than the buffer is cut, not overrun.
    char text[1024];
    if (s.destination == 6)
        std::snprintf(text, sizeof text, "%s %s %d: %s ... %s", message(1127), message(430), i + 1, name.c_str(),
                      message(result ? 54 : 432));
    else
        std::snprintf(text, sizeof text, "%s %d: %s ... %s", message(430), i + 1, name.c_str(),
                      message(result ? 54 : 432));
    return text;
}

}  // namespace

// Gathers the settings in one value that is passed through the steps, so a caller can also fill
// one in by hand. A setting that is null becomes an empty string.
TransferSettings currentTransferSettings() {
    TransferSettings s;
    auto str = [](SetupKey k) { return std::string(setupStr(k) ? setupStr(k) : ""); };
    s.copyCommand = str(SK_COPY_TO_DOS_COMMAND);
    s.formatCommand = str(SK_FORMAT_FLOPPY_COMMAND);
    s.device = str(SK_FLOPPY_EMULATOR_DEVICE);
    s.capitalSuffix = setupInt(SK_CAPITAL_SUFFIX_CAM);
    s.cardFormat = loomLayout.cardFormat;
    s.destination = loomOutput.destination;
    s.dataDir = transferDataFolder();
    // The Staubli folder of the start state, unless a data folder of the
    // transfer's own was given (the transfer tool, tests).
    if (transferDataDir.empty()) s.staubliTool = staubliFolder;
    return s;
}

std::string transferDataFolder() { return transferDataDir.empty() ? commonDir : transferDataDir; }

// An empty tool path means the program "staubli" inside the data folder, so "/data" gives
// "/data/staubli".
std::string staubliToolPath(const TransferSettings &s) {
    return s.staubliTool.empty() ? s.dataDir + "/staubli" : s.staubliTool;
}

// Mend: the floppy and emulator steps work in private folders (mode 0700)
// instead of the fixed shared names in /tmp ("floppy", "floppy2",
// "imagefile", the card's own name) with "chmod -R 777": another user could
// read, replace or link them (unsafe shared names and modes). The dd steps
// run inside the program (transferSlot), and a slot past the end of the
// device is refused rather than written beyond it.
std::string makePrivateFolder(const char *stem) {
    const char *base = llibGetTmpDir();
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + "XXXXXX";
    // mkdtemp writes the random name over the six X in place, so it needs a writable copy that
    // ends in a zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // An empty result means that no folder was made. Callers must test for it, or paths built on
    // it would start at the root.
    if (!mkdtemp(buffer.data())) return "";
    // A strict umask may have taken bits from the new folder; this gives the owner full use of it
    // again.
    chmod(buffer.data(), 0700);
    return buffer.data();
}

int removeFolderTree(const std::string &path) {
    // An empty path does nothing, so callers may pass a folder name that was not set.
    if (path.empty()) return 0;
    struct stat st;
    // lstat does not follow links: a link to a folder is itself removed and the folder behind it
    // is left alone. A path that is already gone counts as success.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 1 : 0;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 1 : 0;
    int ok = 1;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            // A failure does not stop the loop. As much as possible is removed and the result
            // still turns to 0.
            ok &= removeFolderTree(path + "/" + e->d_name);
        }
        closedir(d);
    }
    return rmdir(path.c_str()) == 0 ? ok : 0;
}

std::vector<std::string> folderFiles(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) {
            struct stat st;
            // Folders and links are passed over, which also drops "." and "..".
            if (lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir gives names in no fixed order; sorting makes the result the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- reading ----------------------------------------------------------------

int beginFloppyRead() {
    floppyRead.flag = 0;
    // Removes what an unfinished read left behind. The result of the last finished read stays
    // until finishFloppyRead replaces it.
    removeFolderTree(floppyRead.receiving);
    floppyRead.receiving = makePrivateFolder("floppy-read-");
    return floppyRead.receiving.empty() ? 0 : 1;
}

int readFloppyOnce(int n, const TransferSettings &s) {
    if (floppyRead.receiving.empty()) return 0;
    // For n equal to 2 only packed files are asked for; other numbers take the whole disk. The
    // staubli tool is tried only when n is 1.
    int ok = runCommand(s.copyCommand, {n == 2 ? "a:*.gz" : "a:", floppyRead.receiving});
    if (!ok && n == 1) ok = runTool(staubliToolPath(s), {"-s2u"});
    if (!ok) {
        // One failed disk clears the flag that earlier disks had set. If disk 1 was copied and
        // disk 2 fails, finishFloppyRead drops the files of both.
        floppyRead.flag = 0;
        return 0;
    }
    floppyRead.flag = 1;
    return 1;
}

bool floppyNeedsMore() {
    const std::string &folder = floppyRead.receiving;
    // The list is made before anything is unpacked, so files that appear during the loop are not
    // looked at in this call. The first sign of another disk ends the loop, and later names wait
    // for the next call.
    for (const std::string &name : folderFiles(folder)) {
        // The tests below reach back up to three characters, so shorter names have to be out of
        // the way.
        if (name.size() <= 3) continue;
        const std::string path = folder + "/" + name;
        // Any name ending in "zc5" is a packed card; it unpacks to "jc5".
        if (endsWithNoCase(name, "zc5")) {
            unpackFileTo(path, unpackedCardName(path));
        } else if (isGzipName(path)) {
            unpackFileTo(path, path.substr(0, path.size() - 3));
        }
        // "card.z01" ends in two digits and so is one volume of a split card, with more disks to
        // come.
        if (isDigit(name[name.size() - 1]) && isDigit(name[name.size() - 2])) return true;
        // An .ep file of this size is taken to go on to another disk; a disk of 1440 blocks of
        // 1024 bytes holds 1474560 in all.
        if (endsWithNoCase(name, ".ep") && fileSize(path) > 1450000) return true;
    }
    return false;
}

std::string finishFloppyRead() {
    if (floppyRead.flag && !floppyRead.receiving.empty()) {
        // The receiving folder becomes the result folder as a whole.
        removeFolderTree(floppyRead.result);
        floppyRead.result = floppyRead.receiving;
        // The name must be cleared once it has moved to the result, or the removal below would
        // delete the files just received.
        floppyRead.receiving.clear();
    }
    removeFolderTree(floppyRead.receiving);
    floppyRead.receiving.clear();
    if (!floppyRead.result.empty()) joinFloppyVolumes(floppyRead.result);
    // Empty tells the caller that this read brought nothing, even while the folder of an earlier
    // one is still there.
    return floppyRead.flag ? floppyRead.result : std::string();
}

std::string resolveEmulatorDevice(const std::string &setting) {
    // A plain name such as "/dev/sdb" is returned untouched and no shell is started.
    if (setting.find_first_of("`$") == std::string::npos) return setting;
    // The user's own setting: the shell expands it, its first line is the device.
    const std::string folder = makePrivateFolder("device-");
    const std::string out = folder.empty() ? std::string() : folder + "/name";
    if (out.empty()) return "";
    // The setting stays unquoted because the shell has to expand it. If it expands to several
    // words, printf puts each on a line of its own and only the first is used. If the command
    // fails the line stays empty, which callers treat as no device.
    qbase::runProgram({"/bin/sh", "-c", "printf '%s\\n' " + setting}, {"/dev/null", out, "/dev/null"});
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    removeFolderTree(folder);
    return line;
}

int readFloppyEmulatorRange(int first, int last, const TransferSettings &s) {
    beginFloppyRead();
    int read = 0;
    const std::string device = resolveEmulatorDevice(s.device);
    const std::string work = makePrivateFolder("floppy-slot-");
    // The slots all add to one receiving folder. A slot that fails is passed over and, unlike in
    // readFloppyOnce, does not undo the others; the return value counts those that worked.
    for (int n = first; n <= last && !work.empty() && !floppyRead.receiving.empty(); ++n) {
        const std::string image = work + "/imagefile";
        // The printed line describes the transfer as a dd command, with the offset in blocks of
        // 1024 bytes, so slot 2 shows 3072. No dd is started: transferSlot does the work.
        std::printf("from USB floppy emulator with\ndd bs=1024 count=1440 skip=%lld of=%s if=%s\n",
                    (long long)n * 1536, image.c_str(), device.c_str());
        int ok = 0;
        if (!device.empty() && transferSlot(device, n * kEmulatorSlotStride, image, false)) {
            // The copy command gets the image in place of a drive; if it cannot read it, the
            // staubli tool is tried on the same image.
            ok = runCommand(s.copyCommand, {"-i", image, "::*", floppyRead.receiving});
            if (!ok) ok = runTool(staubliToolPath(s), {"-s2u", "-i", image});
        }
        unlink(image.c_str());
        if (ok) {
            floppyRead.flag = 1;
            ++read;
        }
    }
    removeFolderTree(work);
    // Also needed when no slot could be read, since it removes the receiving folder.
    finishFloppyRead();
    return read;
}

int joinFloppyVolumes(const std::string &folder) {
    // Returns 0 when the folder holds no volumes, 1 when they were joined and unpacked, and -1
    // when a step failed.
    std::string first;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            const size_t n = name.size();
            // At least two characters must come before the dot. Which volume the folder lists
            // first does not matter, because the number is set to 01 below.
            if (n > 5 && name[n - 4] == '.' && (name[n - 3] == 'z' || name[n - 3] == 'Z') && isDigit(name[n - 2]) &&
                isDigit(name[n - 1])) {
                first = name;
                break;
            }
        }
        closedir(d);
    }
    if (first.empty()) return 0;
    std::string volume = folder + "/" + first;
    volume.replace(volume.size() - 2, 2, "01");
    std::string output = volume;
    // "card.z03" has become "card.z01", and the joined file is then "card.zc5", the ending of a
    // packed card.
    output.replace(output.size() - 2, 2, "c5");
    auto readHeader = [](FILE *f, unsigned char *h) { return std::fread(h, 1, 8, f) == 8; };
    // Byte 5 holds the volume's own number and byte 7 the number of volumes. These differ from
    // file to file, so the caller checks them and only the fixed bytes are compared here.
    auto headerOk = [](const unsigned char *h) {
        return h[0] == 0x90 && h[1] == 0xEF && h[2] == 0x01 && h[3] == 0x01 && h[4] == 0x00 && h[6] == 0x00;
    };
    FILE *in = qbase::fopenRegularFile(volume, "rb");
    if (!in) return -1;
    unsigned char header[8];
    // A first volume that announces no count (0) is joined on its own.
    if (!readHeader(in, header) || !headerOk(header) || header[5] != 1 || header[7] > kFloppyVolumeMax) {
        std::fclose(in);
        return -1;
    }
    // A count of 0 or 1 leaves the loop below with nothing to do.
    const int count = header[7];
    // The data grows under a temporary name, so a file with the final name appears only when all
    // volumes are in it.
    const std::string partial = output + ".part";
    FILE *out = std::fopen(partial.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return -1;
    }
    // For failures while the output is still open: it closes the volume in hand, if there is one,
    // and removes the partial file.
    auto fail = [&](FILE *open) {
        if (open) std::fclose(open);
        std::fclose(out);
        unlink(partial.c_str());
        return -1;
    };
    // Only the data the header allows: a longer volume is cut there.
    auto copyVolume = [&](FILE *f, const std::string &path) {
        // The 8 header bytes have been read already, so the stream stands at the data and only the
        // rest of the file counts. A file shorter than its header gives a negative number and is
        // refused.
        const long long data = std::min(fileSize(path) - 8, kFloppyVolumeData);
        return data >= 0 && copyBytes(f, out, data);
    };
    if (!copyVolume(in, volume)) return fail(in);
    std::fclose(in);
    unlink(volume.c_str());
    for (int k = 2; k <= count; ++k) {
        // The two-digit number counts up with a carry into the first digit.
        char &units = volume[volume.size() - 1], &tens = volume[volume.size() - 2];
        // From "09" the next number is "10": the last digit goes back to 0 and the one before it
        // goes up.
        if (units == '9') {
            units = '0';
            ++tens;
        } else {
            ++units;
        }
        FILE *f = qbase::fopenRegularFile(volume, "rb");
        if (!f) return fail(nullptr);
        // Each volume must carry the number that is due and the same count as the first, so a
        // volume of another set or out of order is not joined.
        if (!readHeader(f, header) || !headerOk(header) || header[5] != k || header[7] != count ||
            !copyVolume(f, volume))
            return fail(f);
        std::fclose(f);
        unlink(volume.c_str());
    }
    // The data must be on the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (std::fflush(out) != 0 || fsync(fileno(out)) != 0) return fail(nullptr);
    // fclose ends the stream even when it reports an error, so the helper for failures, which
    // would close it again, cannot be used from here on.
    if (std::fclose(out) != 0 || rename(partial.c_str(), output.c_str()) != 0) {
        unlink(partial.c_str());
        return -1;
    }
    return unpackFileTo(output, unpackedCardName(output)) ? 1 : -1;
}

// ---- the multi-floppy write ----------------------------------------------------

std::string multiFloppyFolder() {
    // The folder is made on first use and stays the same until clearMultiFloppy. If it could not
    // be made the name stays empty and the next call tries again.
    if (multiFloppy.folder.empty()) multiFloppy.folder = makePrivateFolder("floppy-write-");
    return multiFloppy.folder;
}

void addMultiFloppyCard(const std::string &name) {
    // When the list is full a further card is dropped without a message; the caller can tell only
    // from the size of the list.
    if (multiFloppy.cards.size() < size_t(kMultiFloppyCards)) multiFloppy.cards.push_back(name);
}

void setMultiFloppyExtra(const std::string &name) {
    if (multiFloppy.cards.size() < size_t(kMultiFloppyCards)) multiFloppy.extra = name;
}

void clearMultiFloppy() {
    // The folder has to be removed while its name is still known, before the state is cleared.
    removeFolderTree(multiFloppy.folder);
    multiFloppy.folder.clear();
    multiFloppy.cards.clear();
    multiFloppy.extra.clear();
    multiFloppy.current = 0;
    for (auto &l : multiFloppy.lines) l.clear();
}

bool acceptableCardName(const std::string &name) {
    // Names are appended to folder paths and used as targets, so one with a slash or a leading
    // dot, such as "..", could lead out of the folder.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::string floppyTargetName(const std::string &name, const TransferSettings &s) {
    std::string target = name;
    // Only the last two characters change, so for card format 2 "card.ep" becomes "card.ea", or
    // "card.EA" with the capital setting.
    if (s.cardFormat == 2 && target.size() >= 2) target.replace(target.size() - 2, 2, s.capitalSuffix ? "EA" : "ea");
    return target;
}

std::string multiFloppyLineText(int i, const TransferSettings &s) {
    if (i < 0 || size_t(i) >= multiFloppy.cards.size()) return "";
    char text[1024];
    std::snprintf(text, sizeof text, "%s %s %d: %s ...", s.destination == 6 ? message(1127) : "", message(430), i + 1,
                  multiFloppy.cards[size_t(i)].c_str());
    return text;
}

int writeCardToFloppy(int i, const TransferSettings &s) {
    if (i < 0 || size_t(i) >= multiFloppy.cards.size()) return 0;
    const std::string &name = multiFloppy.cards[size_t(i)];
    int ok = 0;
    // The order matters, as formatting wipes the disk: the name and the folder are checked first,
    // and a disk that cannot be formatted gets no card.
    if (acceptableCardName(name) && !multiFloppy.folder.empty() && runCommand(s.formatCommand, {})) {
        const std::string card = multiFloppy.folder + "/" + name;
        if (isStaubliFormat(s.cardFormat))
            ok = runTool(staubliToolPath(s), {"-u2s", card});
        else
            ok = runCommand(s.copyCommand, {card, "a:" + floppyTargetName(name, s)});
        if (ok && !multiFloppy.extra.empty() && acceptableCardName(multiFloppy.extra)) {
            const std::string extra = multiFloppy.folder + "/" + multiFloppy.extra;
            // Outside formats 5 and 6 the extra file goes on every disk; with those two it goes
            // only on the disk of the last card. Its result replaces the card's, so a disk counts
            // as done only when both were written.
            if (s.cardFormat != 5 && s.cardFormat != 6)
                ok = runCommand(s.copyCommand, {extra, "a:" + multiFloppy.extra});
            else if (size_t(i) + 1 == multiFloppy.cards.size())
                ok = runTool(staubliToolPath(s), {"-u2s", extra});
        }
    }
    // The line is set after a failure too, so that card does not keep an older text.
    multiFloppy.lines[i] = lineOf(i, name, ok, s);
    return ok;
}

int copyCardsToFloppy(const std::vector<std::string> &paths, const TransferSettings &s) {
    int ok = paths.empty() ? 0 : 1;
    for (const std::string &path : paths) {
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // The copy is tried for each path even after one has failed, as &= does not cut the
        // evaluation short. Within one path an unacceptable name does skip its copy.
        ok &= acceptableCardName(name) && runCommand(s.copyCommand, {path, "a:" + floppyTargetName(name, s)});
    }
    return ok;
}

int formatFloppy(const TransferSettings &s) { return runCommand(s.formatCommand, {}); }

int copyCardsToDesktop(const std::string &desktop) {
    // An empty list gives 1 here, while copyCardsToFloppy gives 0 for one.
    int ok = 1;
    for (const std::string &name : multiFloppy.cards) {
        if (!acceptableCardName(name)) {
            ok = 0;
            continue;
        }
        const std::string from = multiFloppy.folder + "/" + name, to = desktop + "/" + name;
        ok &= copyMoveFile(from.c_str(), to.c_str(), 0, 0) ? 1 : 0;  // a new file's bits
    }
    return ok;
}

int emulatorTargetHolds(const std::string &device, int slot) {
    if (device.empty() || slot < 0) return 0;
    struct stat st;
    if (stat(device.c_str(), &st) != 0) return 0;
    long long size = -1;
    // An ordinary file can stand in for the device and reports its own size. For a block device
    // stat does not give the capacity, so the kernel is asked; if that fails the size stays -1 and
    // no slot fits.
    if (S_ISREG(st.st_mode)) {
        size = (long long)st.st_size;
    } else if (S_ISBLK(st.st_mode)) {
        const int fd = open(device.c_str(), O_RDONLY);
        unsigned long long bytes = 0;
        if (fd >= 0 && ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = (long long)bytes;
        if (fd >= 0) close(fd);
    } else {
        return 0;
    }
    // Slots count from 0, so slot 0 needs room for one whole stride and slot 2 for three.
    return size >= (long long)(slot + 1) * kEmulatorSlotStride ? 1 : 0;
}

void addEmulatorImageOption(std::vector<std::string> &args, const std::string &image, const TransferSettings &s) {
    if (s.destination == 6) {
        args.push_back("-i");
        args.push_back(image);
    }
}

namespace {

// One file into one emulator slot through an empty slot image.
int writeFileToSlot(const std::string &name, bool extraFile, int slot, const TransferSettings &s) {
    if (!acceptableCardName(name) || multiFloppy.folder.empty()) return 0;
    const std::string device = resolveEmulatorDevice(s.device);
    // Tested before any work starts, so a slot beyond the end costs no temporary folder and no
    // write is tried there.
    if (!emulatorTargetHolds(device, slot)) return 0;
    const std::string work = makePrivateFolder("floppy-slot-");
    if (work.empty()) return 0;
    const std::string image = work + "/imagefile";
    const std::string empty =
        s.dataDir + "/imagefile." + (isStaubliFormat(s.cardFormat) ? "jc4" : "dos");
    // Works on a copy of the empty image, so the one in the data folder stays empty for the next
    // card.
    int ok = copyMoveFile(empty.c_str(), image.c_str(), 0, 0) ? 1 : 0;
    const std::string card = multiFloppy.folder + "/" + name;
    if (ok) {
        if (isStaubliFormat(s.cardFormat)) {
            std::vector<std::string> args{"-u2s", card};
            addEmulatorImageOption(args, image, s);
            ok = runTool(staubliToolPath(s), args);
        } else {
            // A card may get the changed ending of its format, while the extra file keeps its own
            // name.
            ok = runCommand(s.copyCommand, {"-i", image, card, "::" + (extraFile ? name : floppyTargetName(name, s))});
        }
    }
    if (ok) {
        std::printf("to USB floppy emulator with\ndd bs=1024 count=1440 seek=%lld if=%s of=%s\n",
                    (long long)slot * 1536, image.c_str(), device.c_str());
        // The device is touched only once the image is complete, so a failed copy leaves the old
        // contents of the slot as they were.
        ok = transferSlot(device, slot * kEmulatorSlotStride, image, true) ? 1 : 0;
    }
    removeFolderTree(work);
    return ok;
}

}  // namespace

int writeCardToEmulator(int i, int startSlot, const TransferSettings &s) {
    if (i < 0 || size_t(i) >= multiFloppy.cards.size()) return 0;
    const std::string &name = multiFloppy.cards[size_t(i)];
    // Card i goes i slots after the start: with start 10 the third card, index 2, lands in slot
    // 12.
    const int ok = writeFileToSlot(name, false, startSlot + i, s);
    multiFloppy.lines[i] = lineOf(i, name, ok, s);
    return ok;
}

int writeExtraToEmulator(int startSlot, const TransferSettings &s) {
    const int count = int(multiFloppy.cards.size());
    // 0 can also mean that there was nothing to do: without an extra file, or in other formats, no
    // slot is written and no line is set.
    if (multiFloppy.extra.empty() || (s.cardFormat != 5 && s.cardFormat != 6)) return 0;
    // The extra file takes the slot after the last card, so start 10 with three cards puts it in
    // slot 13.
    const int ok = writeFileToSlot(multiFloppy.extra, true, startSlot + count, s);
    // Its line likewise follows those of the cards, at the index equal to their number.
    if (count <= kMultiFloppyCards) multiFloppy.lines[std::min(count, kMultiFloppyCards)] = lineOf(count, multiFloppy.extra, ok, s);
    return ok;
}
