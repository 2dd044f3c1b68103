/*
 * Converts a list of images one after another into jacquard card files and reports the run as an
 * HTML page with pictures. The run's state lies in one shared record with an array entry per row,
 * and the window is reached through optional callbacks, so the code also works without a window.
 * Starting a run resets the rows and schedules a step; a step loads one image, converts it, writes
 * its card and schedules the next, until the list ends or a row fails. The report is written from
 * the values the steps left in the rows. Further routines make the icon of a loaded image and pass
 * the header and footer rows to and from the card writer.
 */
#include "jacquard/multi_image.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/image_exports.h"
#include "fabric/load_dispatch.h"
#include "fabric/shell_commands.h"
#include "fabric/window_titles.h"
#include "iconio/qiconio.h"
#include "jacquard/card_files_multi.h"
#include "jacquard/card_formats.h"
#include "jacquard/card_writer.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_list.h"
#include "jacquard/loom_send.h"
#include "jacquard/loom_weaves.h"
#include "qbase/safefile.h"
#include "weave_editor/long_floats.h"
#include "motifc/textutil.h"
#include "motifc/userhost.h"
#include "qbase/tempdir.h"
#include "qprint.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "simulation/print/image_export.h"
#include "simulation/view/view_state.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"

MultiImageRun multiImageRun;
MultiImageUi multiImageUi;
const char *const kMultiImageBase = "MultiImageJacquard";

// Gives the rows the same defaults as clearRow: one execution and no picks, so a row counts in the
// report and the lists without further input.
MultiImageRun::MultiImageRun() {
    for (int r = 0; r < kMultiImageRows; ++r) {
        executions[r] = "1";
        pickCount[r] = "0";
    }
}

// The loom send's view of the run's folder.
int multiImageMakeFolder() { return multiImageRun.makeFolder; }
// The pointer leads into the run's own string and goes stale when makeRunFolder assigns a new
// folder name.
const char *multiImageFolderName() { return multiImageRun.folderName.c_str(); }

namespace {

MultiImageRun &M = multiImageRun;
MultiImageUi &U = multiImageUi;

void redrawMultiImage() {
    if (U.redraw) U.redraw();
}
void busyMultiImage(int on) {
    if (U.busy) U.busy(on);
}
void bell() {
    if (U.bell) U.bell();
}
// Called before the row arrays are read or changed, so that the code works on what the window's
// fields hold and not on older values.
void pull() {
    if (U.pullFields) U.pullFields();
}
void push(int row) {
    if (U.pushRow) U.pushRow(row);
}
// With a timer callback the window calls the next step later. Without one only stepDue is set, and
// multiImageRunAll has to be called to carry out the steps.
void schedule(int ms) {
    if (U.schedule)
        U.schedule(ms);
    else
        M.stepDue = true;
}
void showErrorMultiImage(const std::string &text) {
    M.lastError = text;
    if (U.error)
        U.error(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Returns a reference, so assigning to it moves the selection in the list. The same index is the
// position of the run: the next step starts looking for an image at this row.
int &current() { return multiImageIndex; }

bool fileExists(const std::string &p) {
    struct stat st{};
    // lstat looks at the name itself, so a symbolic link counts as present even when its target is
    // missing.
    return lstat(p.c_str(), &st) == 0;
}

std::string baseNameOf(const std::string &p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The executions and picks fields as numbers 0..99999999 (anything else 0).
int fieldNumber(const std::string &text) {
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Text without leading digits or beyond the range of long long gives 0. Text after the digits
    // is ignored: "12abc" gives 12, "-5" is raised to 0 and "200000000" is lowered to 99999999.
    if (end == text.c_str() || errno != 0) return 0;
    return int(std::clamp<long long>(v, 0, 99999999));
}

// The first row from `from` on with an image; kMultiImageRows when none.
int nextRowWithImage(int from) {
    for (int r = std::max(from, 0); r < kMultiImageRows; ++r)
        if (!multiImagePaths[r].empty()) return r;
    // One past the last row, which callers must compare before using the result as an index.
    return kMultiImageRows;
}

// The row's name, path, icon and status; with `counts` also its executions
// ("1") and picks ("0"), as clearing all rows does (command 1, not 7).
void clearRow(int r, bool counts = true) {
    M.name[r].clear();
    if (counts) {
        M.executions[r] = "1";
        M.pickCount[r] = "0";
    }
    multiImagePaths[r].clear();
    M.state[r] = kMiWaiting;
    M.width[r] = M.height[r] = 0;
    M.cardPath[r].clear();
    push(r);
    if (U.reloadIcon) U.reloadIcon(r);
}

// The destination's base folder of the run folder (with "/"; empty: none).
std::string destinationBase() {
    // The result either is empty or ends with "/", so a folder name can be appended directly.
    // Destinations 0 and 4 take the default and therefore have no run folder.
    switch (loomOutput.destination) {
    case 1: {
        const char *home = std::getenv("HOME");
        return std::string(home ? home : "") + "/Desktop/";
    }
    // The run folder of destination 2 lies in "/tmp" beside its cards, named
    // by the user and kept after the program ends (the page and pictures
    // are written in the program's own folder and copied into it).
    case 2: return "/tmp/";
    case 3: return otherDestinationFolder(loomOutput.otherDestination) + "/";
    default: return std::string();
    }
}

// The run's folder, made when missing. A path that is there but not a
// folder is left alone and stops the run, as a folder that cannot be made.
bool makeRunFolder() {
    // The name is taken from the text at the run's first step. The report copies use this stored
    // name, so editing the text during the run does not separate them from the folder made here.
    M.folderName = M.folderText;
    const std::string base = destinationBase();
    // Without a base or a name there is no folder to make, which counts as success and lets the
    // run go on.
    if (base.empty() || M.folderName.empty()) return true;
    const std::string path = base + M.folderName;
    struct stat st{};
    bool ok;
    if (lstat(path.c_str(), &st) == 0)
        // Mend: in the shared "/tmp" a folder of that name made by another
        // user is not taken, or the run's copies would go where that user
        // reads and replaces them; it stops the run as an unwritable one.
        ok = S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0 &&
             (loomOutput.destination != 2 || st.st_uid == geteuid());
    else {
        // The mode is narrowed by the process's umask: with 022 the folder gets 0755.
        ok = mkdir(path.c_str(), 0777) == 0;
        if (ok && loomOutput.destination == 3 && U.schedule) sleep(1);
    }
    // The run is already stopped and the message shown when this returns false, so the caller only
    // has to return.
    if (!ok) {
        showErrorMultiImage(std::string(message(9)) + "\n" + message(714) + "\n" + path);
        stopMultiImageConversion();
        return false;
    }
    return true;
}

// The design as RGB rows (3 bytes a pixel).
std::vector<uint8_t> designRgb() {
    const DesignImage &d = designImage;
    // The sizes are widened before multiplying, because width times height times 3 can exceed an
    // int for a large design.
    std::vector<uint8_t> rgb(size_t(d.width) * size_t(d.height) * 3);
    for (int y = 0; y < d.height; ++y) {
        const uint8_t *row = d.pixels.data() + size_t(y) * size_t(d.bytesPerRow);
        for (int x = 0; x < d.width; ++x) {
            uint8_t *o = &rgb[(size_t(y) * size_t(d.width) + size_t(x)) * 3];
            if (d.imageType == 2) {
                std::memcpy(o, row + size_t(x) * 3, 3);
                continue;
            }
            // One-bit rows hold the leftmost pixel in the highest bit: x = 10 reads byte 10 >> 3 =
            // 1, shifted right by 7 - 2 = 5. Otherwise a pixel is one byte.
            int p;
            if (d.bitsPerPixel == 1 || d.imageType == 0)
                p = d.bitsPerPixel == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
            else
                p = row[x];
            // A colour map turns the pixel value into three bytes. Without one, a set pixel of a
            // two-level image is black and a clear one white, and other values are used directly
            // as grey.
            if (d.rgbMap) {
                std::memcpy(o, d.rgbMap + 3 * p, 3);
            } else {
                const uint8_t g = d.imageType == 0 || d.bitsPerPixel == 1 ? (p ? 0 : 255) : uint8_t(p);
                o[0] = o[1] = o[2] = g;
            }
        }
    }
    return rgb;
}

// Writes RGB pixels as an image file through the print library's writer.
bool writePicture(const std::string &path, std::vector<uint8_t> &rgb, int w, int h, const char *writer) {
    if (w < 1 || h < 1 || rgb.size() < size_t(w) * size_t(h) * 3) return false;
    return printRgbToFile(path.c_str(), rgb.data(), w, h, writer);
}

void makeThumbnail(int row) {
    const DesignImage &d = designImage;
    if (d.width < 1 || d.height < 1 || d.pixels.empty()) return;
    const int size = std::max(10, setupInt(SK_MJ_HTML_ICON_SIZE));
    int w, h;
    // The longer side gets the full size and the other keeps the proportion, with at least 10
    // pixels. With size 100, a 400 x 200 design becomes 100 x 50, while 1000 x 20 would give a
    // height of 2 and gets 10. The product is formed in 64 bits so that it cannot overflow.
    if (d.width >= d.height) {
        w = size;
        h = std::max(10, int(int64_t(size) * d.height / d.width));
    } else {
        h = size;
        w = std::max(10, int(int64_t(size) * d.width / d.height));
    }
    std::vector<uint8_t> rgb = designRgb();
    unsigned char *icon = reduceImageToIcon(rgb.data(), d.width, d.height, w, h);
    if (!icon) return;
    // The pixels move into a vector, as writePicture expects, and the icon's own block is freed at
    // once, so a failed write leaks nothing.
    std::vector<uint8_t> pixels(icon, icon + size_t(w) * size_t(h) * 3);
    std::free(icon);
    writePicture(multiImageThumbnailPath(row), pixels, w, h, "PNG");
}

void makeSimulation(int row) {
    if (!U.renderSimulation) return;
    const int size = std::max(10, setupInt(SK_MJ_HTML_ICON_SIZE));
    const int rulers = setupInt(SK_RULER_ON);
    // The rulers are off only while the picture is made. Nothing returns between here and the end
    // of the function, where the setting is put back; an early return added in between would have
    // to restore it too.
    setSetupInt(SK_RULER_ON, 0);
    // The real view: the window's switch, or without a window the sizes of
    // the simulation for the time of the picture.
    const int keptShown = simulationShown;
    if (U.realView)
        U.realView();
    else
        simulationShown = 1;
    int w = 0, h = 0;
    // This first size only tells whether the simulation is wider than tall. The size of the
    // picture comes from the second call, with the r worked out from that answer.
    computeSimulationPixelSize(1, 1, 300000, 300000, &w, &h, 1, 1);
    const double warpDensity = fabricProperties.warpDensity, weftDensity = fabricProperties.weftDensity;
    const int ends = std::max(1, weaveState.ends), picks = std::max(1, weavePickCount());
    // The longer direction decides r: ends and warp density when the simulation is wider,
    // otherwise picks and weft density. With size 100, a density of 200 and 50 ends, r is 100 *
    // 254 * 200 / 50 = 101600. Counts below 1 are taken as 1 to avoid dividing by zero.
    const int r = w > h ? int(std::trunc(double(size) * 254 * warpDensity / ends))
                        : int(std::trunc(double(size) * 254 * weftDensity / picks));
    if (r > 0) {
        computeSimulationPixelSize(1, 1, r, r, &w, &h, 1, 1);
        // Mend: a picture past 64 million pixels (192 MB of RGB) or past
        // the JPEG format's 65500 pixels a side is left out: rendered, it
        // would exhaust the memory and end the program, or fail to write.
        if (w > 0 && h > 0 && w <= 65500 && h <= 65500 && int64_t(w) * int64_t(h) <= int64_t(64) << 20) {
            std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
            U.renderSimulation(rgb.data(), w * 3, w, h, r);
            writePicture(multiImageSimulationPath(row), rgb, w, h, "JPEG");
        }
    }
    setSetupInt(SK_RULER_ON, rulers);
    // Put back only when this function changed it; after realView the window's switch stays as
    // that callback left it.
    if (!U.realView) simulationShown = keptShown;
}

// A row that fails stops the run there.
void failRow(int row, const char *why) {
    // The index stays on the failing row, so the list still points at it, whereas
    // stopMultiImageConversion returns to the first row. Cards already written stay in place.
    M.failure = why;
    M.state[row] = kMiFailed;
    M.running = false;
    busyMultiImage(0);
    redrawMultiImage();
}

// Writes the card under the name, destination 4 as 2 (staged in the private
// temporary folder). 1 when written.
int writeCardAs(const std::string &name) {
    // The card writer takes its name, destination and folder from globals, so they are set before
    // the call. The destination and folder are put back afterwards, whether or not the write
    // succeeded; the card name stays as set.
    loomCardName = name;
    if (U.setCardNameField) U.setCardNameField(name.c_str());
    const int destination = loomOutput.destination;
    const std::string keptFolder = cardFolderOverride;
    if (destination == 4) {
        loomOutput.destination = 2;
        cardFolderOverride = qbase::privateTempDir();
    }
    // If no private folder could be made for destination 4, the card writer is not called and the
    // result is 0.
    const int written = (destination != 4 || !cardFolderOverride.empty()) && writeCardCB(nullptr, nullptr, nullptr) != 0;
    loomOutput.destination = destination;
    cardFolderOverride = keptFolder;
    return written;
}

void endOfList() {
    const int format = loomLayout.cardFormat;
    // For card formats 5, 6 and 7 with the date folder switched on, one more file named after the
    // folder text is written when the list is done: format 7 uses 100, the other two use 101. The
    // layout's format is changed only for that call.
    if ((format == 5 || format == 6 || format == 7) && M.dateFolder && !M.folderText.empty()) {
        loomLayout.cardFormat = format == 7 ? 100 : 101;
        writeCardAs(M.folderText);
        loomLayout.cardFormat = format;
    }
    M.running = false;
    current() = 0;
    // For destination 4 the names of the written cards are handed over as one text with a name on
    // each line, instead of finishing the conversion here. The other destinations, and a run that
    // wrote nothing, take the second branch.
    if (loomOutput.destination == 4 && !writtenCardNames.empty()) {
        std::string joined;
        for (const std::string &p : writtenCardNames) {
            if (!joined.empty()) joined += "\n";
            joined += p;
        }
        if (U.collected) U.collected(joined);
    } else {
        finishMultiImageConversion(0, 1);
    }
    busyMultiImage(0);
    if (U.hideWindow) U.hideWindow();
    redrawMultiImage();
}

}  // namespace

// The report and its pictures go into the process's own temporary folder,
// not "/tmp" itself: fixed names in a shared folder could be planted or
// overwritten by another user. Only when that folder cannot be made are
// they written in "/tmp" under the fixed names, each through a temporary
// file that replaces a planted name rather than writing through it.
std::string multiImageWorkFolder() {
    const std::string &d = qbase::privateTempDir();
    return d.empty() ? std::string("/tmp/") : d + "/";
}

// Row 0 gives "MultiImageJacquard01.png". The report builds its image links from the same base and
// number format, so a change here has to be made there as well.
std::string multiImageThumbnailPath(int row) {
    char tail[40];
    std::snprintf(tail, sizeof tail, "%s%02d.png", kMultiImageBase, row + 1);
    return multiImageWorkFolder() + tail;
}

std::string multiImageSimulationPath(int row) {
    char tail[40];
    std::snprintf(tail, sizeof tail, "%s%02d.jpg", kMultiImageBase, row + 1);
    return multiImageWorkFolder() + tail;
}

std::string multiImageRowFile(int row) {
    // A row outside the list gives an empty text, so callers may pass an unchecked index.
    if (row < 0 || row >= kMultiImageRows) return {};
    return baseNameOf(multiImagePaths[row]);
}

std::string multiImageRowText(int row) {
    if (row < 0 || row >= kMultiImageRows) return {};
    char head[16];
    std::snprintf(head, sizeof head, "%d: ", row + 1);
    std::string text = head + multiImageRowFile(row);
    static const int kStateMessages[7] = {0, 754, 54, 432, 755, 344, 561};
    const uint8_t s = M.state[row];
    // A waiting row shows its size, as in "3: rose.png (640x480)"; a row in another state shows
    // that state's message instead. A state beyond the table is treated as waiting, which keeps
    // the index within the seven entries.
    if (s != kMiWaiting && s < 7) {
        text += std::string(" ...") + message(kStateMessages[s]);
    } else {
        char size[40];
        std::snprintf(size, sizeof size, " (%ux%u)", unsigned(M.width[row]), unsigned(M.height[row]));
        text += size;
    }
    return text;
}

// Reads the number after the last underscore, which must be one or two digits up to the end:
// "rose_12" gives 12 and "a_5_07" gives 7. "rose", "rose_", "rose_1a" and "rose_123" give -1,
// which is distinct from a real count of 0.
int multiImageNameExecutions(const std::string &name) {
    const size_t u = name.rfind('_');
    if (u == std::string::npos) return -1;
    const std::string digits = name.substr(u + 1);
    if (digits.empty() || digits.size() > 2) return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    return std::atoi(digits.c_str());
}

void multiImageChosen(int row) {
    if (row < 0 || row >= kMultiImageRows) return;
    pull();
    const std::string &path = multiImagePaths[row];
    // The name field: the file name without a three-letter extension.
    std::string name = baseNameOf(path);
    // "rose.tif" becomes "rose". "rose.jpeg" stays whole, because its fourth character from the
    // end is not a dot, and so does ".png", which would leave no name.
    if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    M.name[row] = name;
    M.state[row] = kMiWaiting;
    const int n = multiImageNameExecutions(name);
    // A count in the file name replaces the executions and clears the picks. Without one both
    // fields keep what they held.
    if (n >= 0) {
        M.executions[row] = std::to_string(n);
        M.pickCount[row] = "0";
    }
    // The image's size and icon from the icon library.
    BrowseImageRecord record{};
    static unsigned char cmap[768 * 4];
    setImageBrowseCmap(cmap);
    const std::string file = baseNameOf(path);
    record.name = strdup(file.c_str());
    // The length field is one byte, so a longer name is recorded as 255 rather than wrapping round
    // to a small number.
    record.nameLength = uint8_t(std::min<size_t>(file.size(), 255));
    // An icon that comes with the file is used first; only when there is none is the image itself
    // loaded to make one.
    if (loadImageI(path.c_str(), &record, 0) <= 0 || !record.icon) {
        setBrowsePath(path.c_str());
        loadImageMakeIcon(&record, cmap, nullptr, 1);
    }
    // The sizes have to be copied out before the record is freed below.
    M.width[row] = int(record.width);
    M.height[row] = int(record.height);
    freeImageI(&record);
    push(row);
    if (U.reloadIcon) U.reloadIcon(row);
}

void multiImagePress(int button, int y, int height) {
    int &row = current();
    if (button == 1) {
        if (height <= 0) return;
        // The height is divided evenly among the rows, so a press halfway down selects the middle
        // of the list. A position outside it wraps round; the remainder of a negative number is
        // negative in C++, hence the added row count and second remainder.
        row = ((y * kMultiImageRows / height) % kMultiImageRows + kMultiImageRows) % kMultiImageRows;
    } else if (button == 5) {
        // The wheel, which X11 reports as buttons 4 and 5, stops at the ends of the list instead
        // of wrapping.
        row = std::min(row + 1, kMultiImageRows - 1);
    } else if (button == 4) {
        row = std::max(row - 1, 0);
    } else {
        return;
    }
    redrawMultiImage();
}

void stopMultiImageConversion() {
    // A step that is still scheduled finds the run switched off and returns without doing
    // anything, so the timer need not be cancelled.
    M.running = false;
    busyMultiImage(0);
    current() = 0;
    redrawMultiImage();
    bell();
}

void multiImageStart() {
    if (M.running) return;
    pull();
    // Pictures of an earlier run are removed, because the report links them by row number and a
    // row without a new picture would show the old one.
    if (M.thumbnails)
        for (int r = 0; r < kMultiImageRows; ++r)
            for (const std::string &p : {multiImageSimulationPath(r), multiImageThumbnailPath(r)})
                if (access(p.c_str(), W_OK) == 0) unlink(p.c_str());
    finishMultiImageConversion(0, 0);
    current() = 0;
    // The first step normally follows after 10 ms. When the loom weaves first have to be shown, it
    // waits 300 ms.
    int delay = 10;
    if (U.loomWeavesReady && !U.loomWeavesReady()) {
        if (U.showLoomWeaves) U.showLoomWeaves();
        delay = 300;
    }
    // The folder of the other destination is tested before the run is marked as started, so on
    // failure the rows keep their states and no step is scheduled.
    if (loomOutput.destination == 3) {
        std::string folder = destinationBase();
        if (folder.empty()) folder = ".";
        if (access(folder.c_str(), W_OK) != 0) {
            char text[1200];
            std::snprintf(text, sizeof text, "%s: %s\n", message(143), folder.c_str());
            showErrorMultiImage(text);
            return;
        }
    }
    // Must be set before the step is scheduled, since a step returns at once when no run is on.
    M.running = true;
    busyMultiImage(1);
    for (int r = current(); r < kMultiImageRows; ++r) M.state[r] = kMiWaiting;
    redrawMultiImage();
    schedule(delay);
}

void multiImageConvertStep() {
    // Cleared first, so that a schedule call later in this step can set it again for
    // multiImageRunAll.
    M.stepDue = false;
    if (!M.running) return;
    pull();
    if (U.closeLoomWeaves) U.closeLoomWeaves();
    int &row = current();
    // The folder is made only while the index is 0, which is where multiImageStart puts it.
    if (row == 0 && M.makeFolder && !makeRunFolder()) return;
    row = nextRowWithImage(row);
    // Reached when no row from the index on has an image, for instance with an empty list. The run
    // ends here with the bell and without the closing work of endOfList.
    if (row >= kMultiImageRows) {
        M.running = false;
        busyMultiImage(0);
        row = 0;
        redrawMultiImage();
        bell();
        return;
    }
    const std::string name = M.name[row];
    if (name.empty()) {
        failRow(row, "no card name");
        return;
    }
    M.state[row] = kMiLoading;
    redrawMultiImage();
    // Taken before the load, so that the weave size menu can bring back the earlier size after the
    // design has been replaced.
    const int keptEnds = designImage.jacquardWeaveWidth, keptPicks = designImage.jacquardWeaveHeight;
    const std::string path = multiImagePaths[row];
    // Set only during the load, so that loads made outside the run are not marked as belonging to
    // it.
    multiImageLoadFlag = 1;
    const int loaded = loadFileByType(path.c_str(), 20);
    multiImageLoadFlag = 0;
    // The load does not move the list.
    row = std::clamp(row, 0, kMultiImageRows - 1);
    if (!loaded || designImage.pixels.empty()) {
        failRow(row, "not loaded");
        return;
    }
    if (M.thumbnails) makeThumbnail(row);
    // Choice 1 restores the earlier ends before its command runs, and choice 2 restores both ends
    // and picks. Choice 3 multiplies the image size by the jacquard system: 400 pixels with a
    // factor of 2 give 800 ends, kept between 1 and kJacquardWeaveMax. Other choices keep the size
    // present after the load.
    switch (conversionSettings.weaveSizeMenu) {
    case 1:
        designImage.jacquardWeaveWidth = keptEnds;
        convertImageCommand("25");
        break;
    case 2:
        designImage.jacquardWeaveWidth = keptEnds;
        designImage.jacquardWeaveHeight = keptPicks;
        break;
    case 3:
        designImage.jacquardWeaveWidth =
            std::clamp(designImage.width * std::max(1, conversionSettings.jacquardSystem[0]), 1, kJacquardWeaveMax);
        designImage.jacquardWeaveHeight =
            std::clamp(designImage.height * std::max(1, conversionSettings.jacquardSystem[1]), 1, kJacquardWeaveMax);
        break;
    default: break;
    }
    M.ends[row] = conversionEnds();
    M.picks[row] = conversionPicksWanted();
    M.state[row] = kMiConverting;
    redrawMultiImage();
    // Cleared before the conversion, so that a nonzero value afterwards comes from this row and
    // not from the one before.
    conversionDone = 0;
    runConversion("0");
    bool converted = conversionDone != 0;
    if (converted && (conversionSettings.conversionType == 7 || conversionSettings.conversionType == 8))
        removeRedundantThreads(0, 1);
    // With the float check on, a value of 255 in one of the four limits counts as an error: the
    // row is treated as not converted and no card is written for it.
    if (converted && M.floatCheck &&
        (floatLimits[0] == 255 || floatLimits[1] == 255 || floatLimits[32] == 255 || floatLimits[33] == 255)) {
        showErrorMultiImage(message(829));
        converted = false;
    }
    if (!converted) {
        failRow(row, "not converted");
        return;
    }
    if (M.floatCheck) {
        M.state[row] = kMiChecking;
        redrawMultiImage();
        longFloatReportText(1);
    }
    M.state[row] = kMiWriting;
    redrawMultiImage();
    // Comparing the count before and after shows whether this write recorded a file name. If not,
    // the path stays empty and the report works out the name with cardFileOf.
    const size_t before = writtenCardNames.size();
    const int written = writeCardAs(name);
    M.cardPath[row] = written && writtenCardNames.size() > before ? writtenCardNames.back() : std::string();
    M.state[row] = written ? kMiDone : kMiFailed;
    if (!written) M.failure = cardWriterRefusal();
    // The simulation picture is made only for a row whose card was written, and while this row's
    // design and weave are still loaded.
    if (M.thumbnails && written) makeSimulation(row);
    redrawMultiImage();
    // Set even when the card failed, so that a report can also show a run that stopped part of the
    // way.
    M.reportPending = true;
    if (!written) {
        M.running = false;
        busyMultiImage(0);
        redrawMultiImage();
        return;
    }
    // The index moves to the next image before the following step is scheduled, 500 ms later with
    // a timer. After the last image the closing work runs within this same step.
    row = nextRowWithImage(row + 1);
    if (row < kMultiImageRows) {
        schedule(500);
        return;
    }
    endOfList();
}

// Runs the list in one call when there is no timer. Each step either schedules a successor, which
// sets stepDue, or ends the run, so the loop stops by itself; with a timer stepDue stays false and
// it returns at once.
void multiImageRunAll() {
    while (M.running && M.stepDue) multiImageConvertStep();
}

void multiImageCommand(int n) {
    switch (n) {
    case 1:
        for (int r = 0; r < kMultiImageRows; ++r) clearRow(r);
        current() = 0;
        redrawMultiImage();
        break;
    case 3: redrawMultiImage(); break;
    case 4: multiImageStart(); break;
    // Stops the run but leaves the index where it is. A step already scheduled then returns
    // without converting.
    case 5:
        busyMultiImage(0);
        M.running = false;
        break;
    case 7: {
        pull();
        const int r = std::clamp(current(), 0, kMultiImageRows - 1);
        // Keeps the executions and picks of the row, then moves on to the next one, so that
        // repeating the command clears the list row by row.
        clearRow(r, false);
        current() = (r + 1) % kMultiImageRows;
        redrawMultiImage();
        break;
    }
    case 8: M.floatCheck = !M.floatCheck; break;
    case 9: finishMultiImageConversion(0, 0); break;
    case 10: showMultiImageReportLocation(); break;
    case 11: M.dateFolder = !M.dateFolder; break;
    case 12:
        captureUserHostDate();
        M.folderText = std::string(dayText) + "-" + monthText + "-" + yearText;
        break;
    case 13: multiImageChosen(current()); break;
    case 14: M.thumbnails = !M.thumbnails; break;
    case 15: M.makeFolder = !M.makeFolder; break;
    case 17:
        current() = (current() + 1) % kMultiImageRows;
        redrawMultiImage();
        break;
    case 18:
        // The row count is added before taking the remainder, so going back from row 0 gives the
        // last row and not -1.
        current() = (current() + kMultiImageRows - 1) % kMultiImageRows;
        redrawMultiImage();
        break;
    case 20: M.reportHeader = !M.reportHeader; break;
    case 102:
    case 103:
    case 104:
        // Commands 102, 103 and 104 become locations 1, 2 and 3; location 3 uses the chosen
        // folder.
        M.reportLocation = n - 101;
        showMultiImageReportLocation();
        break;
    default: break;
    }
}

// ---- the report ----

namespace {

std::string escMultiImage(const std::string &text) { return escapeHtml(text.c_str()); }

std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...) {
    va_list a;
    va_start(a, format);
    char small[512];
    va_list b;
    // The first formatting uses up its argument list, so a second one is copied beforehand for the
    // case that the text does not fit.
    va_copy(b, a);
    const int n = std::vsnprintf(small, sizeof small, format, a);
    va_end(a);
    std::string out;
    // The length excludes the closing zero: 511 characters still fit in the small buffer, while
    // 512 need the second pass. That pass reserves one byte more for the zero and then cuts it
    // off.
    if (n < int(sizeof small)) {
        out = small;
    } else {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, b);
        out.resize(size_t(n));
    }
    va_end(b);
    return out;
}

std::string destinationText() {
    switch (loomOutput.destination) {
    case 0: return "a:";
    case 1: {
        const char *home = std::getenv("HOME");
        return std::string(home ? home : "") + "/Desktop";
    }
    case 2: return "/tmp";
    case 3: {
        std::string b = destinationBase();
        // The slash at the end is dropped for display, except for the root folder, which would
        // otherwise become empty.
        if (b.size() > 1 && b.back() == '/') b.pop_back();
        return b;
    }
    case 4:
        return sendState.selectedLoom >= 0 && sendState.selectedLoom < int(loomRecords.size())
                   ? loomRecords[size_t(sendState.selectedLoom)].name
                   : std::string();
    default: return std::string();
    }
}

// The card file written for a row: the card writer's name of it.
std::string cardFileOf(int row) {
    // The card writer builds the file name from the global card name, so the row's name is put
    // there for the call and the earlier one is restored.
    const std::string kept = loomCardName;
    loomCardName = M.name[row];
    std::string p = cardOutputName(1);
    loomCardName = kept;
    return baseNameOf(p);
}

void copyInto(const std::string &src, const std::string &folder) {
    // A missing picture is passed over silently, so the caller can try all rows without knowing
    // which pictures were made.
    if (!fileExists(src)) return;
    const std::string dst = folder + baseNameOf(src);
    if (copyMoveFile(src.c_str(), dst.c_str(), 0, 0) != 0) return;
    // The umask can only be read by setting it, so it is set to 0 and put back at once. The copy
    // then gets the usual mode for a new file, 0644 with a mask of 022, whatever mode the working
    // file had.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(dst.c_str(), 0666 & ~mask);
}

}  // namespace

int writeMultiImageReport(const char *path) {
    // One report is written per batch of converted rows. The flag is cleared before the file is
    // opened, so after a failed write another call returns 0 until a further row has been
    // converted.
    if (!M.reportPending) return 0;
    M.reportPending = false;
    // Through a temporary file beside it: a failed write leaves the old
    // report, and a FIFO or link under its name is replaced, never opened.
    qbase::AtomicFile file;
    FILE *f = file.open(path, qbase::newFileMode(), qbase::ModeRule::Exact);
    if (!f) {
        showErrorMultiImage(std::string(message(142)) + "\n" + path);
        return 0;
    }
    std::string page;
    const std::string title = windowTitleState.programTitle;
    const std::string fabric = hideFileExtension(baseNameOf(setupPath(SK_PATH_FABRIC)).c_str(), hideExtensions);
    page += "<HTML>\n<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\"><title>";
    page += escMultiImage(title) + ": " + escMultiImage(fabric) + "</title>\n";
    page += "\n</HEAD>\n<BODY>\n<TABLE border=0 width=\"100%\"><tr><td><h1>";
    std::string heading = "Multi Image Conversion Report";
    if (M.dateFolder) heading += ": " + M.folderText;
    page += escMultiImage(heading) + "</h1>\n";
    if (M.reportHeader) {
        captureUserHostDate();
        page += "<td><h6 align=right>" + escMultiImage(title) + "<br>\n";
        page += "<a href=\"https://www.quillmark.example/\">https://www.quillmark.example/</a><br>\n";
        page += escMultiImage(userName) + ":" + escMultiImage(hostName) + "<br>\n";
        page += fmt("%s.%s.%s</h6>\n", dayText, monthText, yearText);
    }
    page += "</table>\n<table border=0 width=\"100%\"><tr><td>";
    page += escMultiImage(getCurrentCardFormatFullName()) + "\n<br>";
    page += fmt("%s: %d\n<br>", message(572), loomLayout.hooks);
    page += fmt("%s:\n<br>", message(540)) + escMultiImage(destinationText());
    if (loomOutput.destination != 0 && M.makeFolder && M.dateFolder) page += "/" + escMultiImage(M.folderText);
    page += "<td>";
    if (M.floatCheck)
        page += fmt("<table border=1><caption>%s</caption><tr align=center><th>%s<th>%s<th>%s\n"
                    "<tr align=center><th>%s<td>%d<td>%d\n<tr align=center><th>%s<td>%d<td>%d\n</table>",
                    message(561), message(543), message(196), message(197), message(48), floatLimits[0],
                    floatLimits[1], message(49), floatLimits[32], floatLimits[33]);
    else
        page += message(829);
    page += "</table>";
    page += fmt("<table border=1><caption>%s</caption><tr><th>%s<th>%s<th>%s<th>%s<th>%s<th>%s<th>%s\n", message(7),
                message(318), message(20), message(828), message(560), message(968), message(492), message(450));
    // The width and height in the units of the fabric's width and height
    // fields (4 and 5), which follow the mixed unit system too.
    const int metricX = fieldIsMetric(4), metricY = fieldIsMetric(5);
    for (int r = 0; r < kMultiImageRows; ++r) {
        if (multiImagePaths[r].empty()) continue;
        const int executions = fieldNumber(M.executions[r]), picks = fieldNumber(M.pickCount[r]);
        // A row with neither executions nor picks is left out, just as multiImageListRows leaves
        // it out of the card writer's lists.
        if (executions == 0 && picks == 0) continue;
        const double warpDensity = fabricProperties.warpDensity > 0 ? fabricProperties.warpDensity : 1;
        const double weftDensity = fabricProperties.weftDensity > 0 ? fabricProperties.weftDensity : 1;
        // The density counts threads per 100 mm: 3000 ends at a density of 300 give 3000 * 100 /
        // 300 = 1000 mm. A metric value is then divided by 10 to match the centimetre label. The
        // densities were replaced by 1 above when not positive, which avoids dividing by zero.
        double w = mmToUnit(M.ends[r] * 100.0 / warpDensity, metricX);
        double h = mmToUnit(M.picks[r] * 100.0 / weftDensity, metricY);
        if (metricX) w /= 10;
        if (metricY) h /= 10;
        const std::string ws = formatFloat(w, 2), hs = formatFloat(h, 2);
        // The picture links have no folder, so they work only while the page and its pictures lie
        // together, which is why the pictures are copied along with the page. A link is written
        // even when its picture was not made.
        page += fmt("<tr><td>%s<td align=center>%ux%u %s<br>%ux%u %s<br>%sx%s %s<td>%s<td align=center>%d"
                    "<td align=center>%d<td align=center><img src=\"%s%02d.png\">\n<td align=center>"
                    "<img src=\"%s%02d.jpg\">\n",
                    escMultiImage(multiImagePaths[r]).c_str(), unsigned(M.width[r]), unsigned(M.height[r]), message(370),
                    unsigned(M.ends[r]), unsigned(M.picks[r]), message(184), ws.c_str(), hs.c_str(),
                    unitNameInCm(metricX), escMultiImage(M.cardPath[r].empty() ? cardFileOf(r) : baseNameOf(M.cardPath[r])).c_str(), executions, picks, kMultiImageBase, r + 1,
                    kMultiImageBase, r + 1);
    }
    page += "</table></BODY></HTML>\n";
    const bool ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
    if (!ok) file.abort();
    if (!ok || !file.commit()) {
        showErrorMultiImage(std::string(message(142)) + "\n" + path);
        return 0;
    }
    return 1;
}

void finishMultiImageReport() {
    // The thumbnails switch governs the whole report: without it no page is written or opened.
    if (!M.thumbnails) return;
    std::string page = multiImageWorkFolder() + kMultiImageBase + ".html";
    if (!writeMultiImageReport(page.c_str())) return;
    const int destination = loomOutput.destination;
    const std::string base = destinationBase();
    // For a destination with a run folder the page and pictures are copied there, and from then on
    // the page path means the copy. Otherwise the page in the working folder is the one recorded
    // and opened.
    if (M.makeFolder && destination != 0 && destination != 4 && !base.empty() && !M.folderName.empty()) {
        const std::string folder = base + M.folderName + "/";
        copyInto(page, folder);
        for (int r = 0; r < kMultiImageRows; ++r) {
            copyInto(multiImageSimulationPath(r), folder);
            copyInto(multiImageThumbnailPath(r), folder);
        }
        page = folder + kMultiImageBase + ".html";
    }
    M.reportPath = page;
    const char *browser = setupStr(SK_WWW_BROWSER_COMMAND);
    const std::string link = encodeFileLink(page.c_str(), 1, 1);
    // Without a browser command the report is still written and its path recorded; it is just not
    // opened.
    if (browser && *browser) {
        if (U.runLater)
            U.runLater(browser, link, 1000);
        else
            startShellCommand(browser, {link});
    }
}


// Takes over the heap pair of command and argument and deletes it after use, so a pair may be
// passed to one scheduled call only.
void runDeferredShellCommand(XtPointer client, unsigned long *) {
    auto *c = static_cast<std::pair<std::string, std::string> *>(client);
    if (!c) return;
    startShellCommand(c->first.c_str(), {c->second});
    delete c;
}

std::string multiImageReportLocationText() {
    std::string where;
    switch (M.reportLocation) {
    case 1: {
        const char *home = std::getenv("HOME");
        where = std::string(home ? home : "") + "/Desktop";
        break;
    }
    case 2: {
        // Mend: the page is written in the program's own temporary folder
        // (see multiImageWorkFolder), so the label names that folder, where
        // it is, not "/tmp".
        where = multiImageWorkFolder();
        // The slash is removed because the return below adds one for all locations.
        if (where.size() > 1 && where.back() == '/') where.pop_back();
        break;
    }
    default: where = M.reportChosenFolder; break;
    }
    return std::string(message(533)) + " " + where + "/";
}

void showMultiImageReportLocation() {
    if (U.showLocation) U.showLocation(multiImageReportLocationText());
}

// ---- the icon of a loaded image ----

namespace {

// Packs an icon's bytes into the record with its type and size. 0 when the
// packing fails.
int storeLoadedImageIcon(BrowseImageRecord *record, const unsigned char *bytes, int size, int type, int width,
                         int height) {
    int packed = 0;
    unsigned char *z = compressIconData(bytes, size, &packed);
    // When packing fails the record is left as makeLoadedImageIcon prepared it, with a null icon
    // and a packed length of 0.
    if (!z) return 0;
    record->icon = z;
    record->packedLength = uint16_t(packed);
    record->iconType = uint8_t(type);
    // The icon sizes are stored in one byte each, which is enough because the callers pass at most
    // 120 in either direction.
    record->iconWidth = uint8_t(width);
    record->iconHeight = uint8_t(height);
    return 1;
}

}  // namespace

int makeLoadedImageIcon(BrowseImageRecord *record, const unsigned char *pixels, int bytesPerRow,
                        const unsigned char *palette) {
    if (!record || !pixels) return 0;
    // The old icon is released before the size checks, so each failing return leaves the record
    // without an icon instead of with an outdated one.
    std::free(record->icon);
    record->icon = nullptr;
    record->iconPalette = nullptr;
    record->packedLength = 0;
    const double w = record->width, h = record->height;
    if (w < 1 || h < 1) return 0;
    const double rx = record->dpiX, ry = record->dpiY;
    const int t = record->colourType;
    double s, iw, ih;
    // Equal resolutions, or a missing one, mean square pixels. A 600 x 300 image has s = min(120 /
    // 300, 120 / 600) = 0.2 and becomes 120 x 60.
    if (rx == ry || rx == 0 || ry == 0) {
        s = std::min(120 / h, 120 / w);
        iw = w * s;
        ih = h * s;
    } else {
        // Unequal resolutions stretch the direction with fewer dots, so that the icon has the
        // printed proportions. For 200 x 200 pixels at 100 by 200 dpi, q is 0.5, the width counts
        // as 400, s is 0.3 and the icon is 120 x 60.
        const double q = rx / ry;
        if (q <= 1) {
            s = std::min(120 / (w / q), 120 / h);
            iw = w / q * s;
            ih = h * s;
        } else {
            s = std::min(120 / (h * q), 120 / w);
            iw = w * s;
            ih = h * q * s;
        }
    }
    // Rounded to the nearest pixel and kept between 1 and 120: an image of 2000 x 4 gives a height
    // of 0.24, which would round to 0.
    const int icw = std::clamp(int(iw + 0.5), 1, 120), ich = std::clamp(int(ih + 0.5), 1, 120);
    record->previewB = 255;
    const bool unequal = rx != ry && rx != 0 && ry != 0;
    if ((s < 1 || unequal) && t == 7) {
        // A picture with alpha keeps its four bytes a pixel, sampled as the
        // icon library reduces RGB pictures.
        std::vector<uint8_t> icon(size_t(icw) * size_t(ich) * 4);
        for (int y = 0; y < ich; ++y) {
            // Picks the source row by proportion, rounding down, so it stays inside the image:
            // with 300 rows reduced to 120, icon row 119 reads 119 * 300 / 120 = 297.
            const size_t sy = size_t(y) * size_t(h) / size_t(ich);
            for (int x = 0; x < icw; ++x) {
                const size_t sx = size_t(x) * size_t(w) / size_t(icw);
                std::memcpy(&icon[(size_t(y) * size_t(icw) + size_t(x)) * 4], pixels + sy * size_t(bytesPerRow) + sx * 4, 4);
            }
        }
        record->colours = 0;
        return storeLoadedImageIcon(record, icon.data(), int(icon.size()), 7, icw, ich);
    }
    if (s < 1 || unequal) {
        // An RGB picture of the image, scaled.
        std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < int(h); ++y)
            for (int x = 0; x < int(w); ++x) {
                const unsigned char *row = pixels + size_t(y) * size_t(bytesPerRow);
                uint8_t *o = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                if (t == 2 || t == 7) {
                    std::memcpy(o, row + size_t(x) * (t == 7 ? 4 : 3), 3);
                } else if (t == 0) {
                    // One-bit rows hold the leftmost pixel in the highest bit, and a set bit is
                    // black.
                    const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
                    o[0] = o[1] = o[2] = bit ? 0 : 255;
                } else if (palette) {
                    std::memcpy(o, palette + 3 * row[x], 3);
                } else {
                    o[0] = o[1] = o[2] = row[x];
                }
            }
        unsigned char *icon = reduceImageToIcon(rgb.data(), int(w), int(h), icw, ich);
        if (!icon) return 0;
        record->colours = 0;
        const int stored = storeLoadedImageIcon(record, icon, icw * ich * 3, 2, icw, ich);
        std::free(icon);
        return stored;
    }
    // Small enough: the image is its own icon.
    const int rows = int(h);
    // One buffer serves all indexed icons: a record's palette pointer holds its colours only until
    // the next such icon is made, and it must not be freed.
    static unsigned char iconPalette[768];
    if (t == 1) {
        bool used[256] = {};
        int count = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < int(w); ++x) {
                const uint8_t p = pixels[size_t(y) * size_t(bytesPerRow) + size_t(x)];
                if (!used[p]) {
                    used[p] = true;
                    ++count;
                }
            }
        // The count has one byte, so 256 used colours are stored as 0.
        record->colours = uint8_t(count >= 256 ? 0 : count);
        if (palette) std::memcpy(iconPalette, palette, 768);
        record->iconPalette = iconPalette;
    } else {
        record->colours = t == 0 ? 2 : 0;
    }
    return storeLoadedImageIcon(record, pixels, rows * bytesPerRow, t == 0 || t == 1 || t == 7 ? t : 2, int(w), rows);
}

// ---- the header and footer list ----

namespace {
// The card writer's execution lists take their rows from here.
[[maybe_unused]] const bool listRowsLent = (executionListRows = multiImageListRows, true);
}  // namespace

std::vector<MultiImageListRow> multiImageListRows() {
    pull();
    std::vector<MultiImageListRow> rows;
    for (int r = 0; r < kMultiImageRows; ++r) {
        // A row without an image counts as soon as it has a name, which is how header and footer
        // entries get in. A row with an image counts only after its card was written, so rows
        // still waiting or failed do not appear.
        if (M.name[r].empty() || (!multiImagePaths[r].empty() && M.state[r] != kMiDone)) continue;
        MultiImageListRow row;
        row.name = M.name[r];
        row.executions = fieldNumber(M.executions[r]);
        row.picks = fieldNumber(M.pickCount[r]);
        if (row.executions == 0 && row.picks == 0) continue;
        rows.push_back(row);
    }
    return rows;
}

void setHeaderFooterRows(int count, const char *const *names, const int *firstValues, const int *secondValues) {
    pull();
    for (int i = 0; i < count && i < kMultiImageRows; ++i) {
        // A missing value array counts as zeros, and values are held to the range that fieldNumber
        // reads back. Rows beyond the count keep their contents, and the image paths are not
        // touched.
        M.executions[i] = std::to_string(std::clamp(firstValues ? firstValues[i] : 0, 0, 99999999));
        M.pickCount[i] = std::to_string(std::clamp(secondValues ? secondValues[i] : 0, 0, 99999999));
        M.name[i] = names && names[i] ? names[i] : "";
        push(i);
    }
}
