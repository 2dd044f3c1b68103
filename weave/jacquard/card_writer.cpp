/*
 * Names, encodes and writes the loom card in the selected format. writeCardCB runs the whole path:
 * it takes the file names from cardOutputName, gets the card from liftingPlanCard for dobby
 * formats or buildLoomCard for the others, has encodeCardFile make the bytes and lets writeAll
 * replace the targets. Execution lists branch off before a card is built. Format, options and card
 * name are read from the globals loomLayout and loomCardName, which two functions here swap for a
 * moment and put back. Failures leave their text in `refusal`, successes in `report`.
 */
#include "jacquard/card_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jacquard/card_formats.h"
#include "jacquard/card_writer_formats.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/multi_image.h"

#include "qbase/leftovers.h"
#include "qbase/safefile.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

const char *message(int n);

// A name shorter than 10 characters in upper case when "CAPITAL_SUFFIX_CAM="
// is on; otherwise the name itself.
const char *cardNameUpperCase(const char *name) {
    // One shared buffer for up to 9 characters and the ending zero: the next call that converts a
    // name overwrites it, so a caller must copy the result first.
    static char upper[12];
    if (!name || !setupInt(SK_CAPITAL_SUFFIX_CAM) || std::strlen(name) >= 10) return name;
    size_t i = 0;
    for (; name[i]; ++i) upper[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    upper[i] = '\0';
    return upper;
}

std::string loomCardName;
std::vector<std::string> writtenCardNames;
std::string (*transferCardFolder)() = nullptr;
void (*cardsWrittenForTransfer)(const std::vector<std::string> &paths) = nullptr;

namespace {

std::string refusal;
std::string report;

std::string folderOfDestination() {
    // The override wins over the destination, and later steps test it too: with an override no
    // folder is made and nothing is handed on for transfer.
    if (!cardFolderOverride.empty()) return cardFolderOverride;
    switch (loomOutput.destination) {
    case 1: {
        const char *home = std::getenv("HOME");
        return std::string(home ? home : "") + "/Desktop";
    }
    case 2: return "/tmp";
    // The floppy destinations name no folder of their own: their cards go
    // to the transfer folder that the floppy step reads, never to "/".
    case 0:
    case 4:
    case 6: return transferCardFolder ? transferCardFolder() : std::string();
    case 3: return otherDestinationFolder(loomOutput.otherDestination);
    default: return std::string();
    }
}

// Copies out of the shared buffer at once, which lets one expression use two converted texts, as
// the name of format 10 does.
std::string upper(const char *text) { return cardNameUpperCase(text); }

// Writes every file to a temporary file beside its target; only when all of
// them are complete and closed do they replace their targets.
bool writeAll(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files) {
    std::vector<std::string> temps;
    auto dropTemps = [&temps] {
        for (const std::string &t : temps) unlink(t.c_str());
    };
    for (const auto &[target, bytes] : files) {
        // Named and locked so that a killed writer's file is known and swept.
        std::string temp;
        const int fd = qbase::openSaveTemp(target, temp);
        if (fd < 0) {
            refusal = std::string(message(143)) + "\n" + target + ": " + std::strerror(errno);
            dropTemps();
            return false;
        }
        temps.push_back(temp);
        size_t done = 0;
        // write may take only part of the bytes or be interrupted by a signal, so the loop goes on
        // from `done` until everything is out.
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        // A card written over keeps its bits; a new one gets a new file's.
        const bool written =
            done == bytes.size() && fchmod(fd, qbase::replacementMode(target)) == 0 && fsync(fd) == 0;
        // close runs even after a failed write, so the descriptor is not lost, and its result
        // counts: some file systems report a write error only here.
        const bool closed = close(fd) == 0;
        if (!written || !closed) {
            refusal = std::string(message(written ? 146 : 143)) + "\n" + target;
            dropTemps();
            return false;
        }
    }
    // The targets are swapped one at a time. A failure removes the temporaries not yet renamed;
    // targets replaced before it stay replaced.
    for (size_t i = 0; i < files.size(); ++i) {
        if (rename(temps[i].c_str(), files[i].first.c_str()) != 0) {
            refusal = std::string(message(143)) + "\n" + files[i].first + ": " + std::strerror(errno);
            for (size_t j = i; j < temps.size(); ++j) unlink(temps[j].c_str());
            return false;
        }
    }
    report = files.size() > 1 ? "Cards written:" : "Card written:";
    for (const auto &f : files) report += "\n" + f.first;
    return true;
}

// The desktop folder of a fresh home does not exist yet: it is made, as the
// print to a file makes it. False (and the refusal says which folder) when
// it cannot be.
bool destinationFolderReady() {
    // Only the desktop folder is made here; for the other destinations true means that nothing was
    // checked.
    if (!cardFolderOverride.empty() || loomOutput.destination != 1) return true;
    const std::string folder = folderOfDestination();
    if (qbase::makeFolders(folder, 0755)) return true;
    refusal = std::string(message(9)) + "\n" + folder + ": " + std::strerror(errno);
    return false;
}

// High byte first: 1000 becomes 0x03, 0xE8. The buffer must already hold at + 2 bytes.
void put16be(std::vector<uint8_t> &b, size_t at, int v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

}  // namespace

const char *cardWriterRefusal() { return refusal.c_str(); }
const char *cardWriterReport() { return report.c_str(); }

// Builds a card with one column per shaft instead of one per hook. On failure `card` is left as it
// was and `why` gives the reason.
bool liftingPlanCard(LoomCard &card, std::string &why) {
    const WeaveDraftState &st = weaveState;
    const BitMatrix &plan = st.liftingPlan;
    if (st.shafts < 1 || st.shafts >= kMaxShafts || !plan.bits || plan.height < 1 || plan.width < st.shafts) {
        why = "the weave has no draft (100 shafts or more)";
        return false;
    }
    countCardRows();
    const int rows = loomCard.bodyPicks > 0 ? loomCard.bodyPicks : plan.height;
    card = LoomCard();
    card.rowBits = st.shafts;
    card.hookBytes = card.rowBytes = (st.shafts + 7) / 8;
    card.rows = rows;
    card.bodyPicks = rows;
    card.totalRows = rows;
    card.data.assign(size_t(rows) * size_t(card.rowBytes), 0);
    // The plan repeats to fill the rows: with a plan 8 high, row 20 takes plan row 4. The first
    // column is the highest bit, so shaft 9, counted from 0, sets 0x40 in byte 1.
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < st.shafts; ++s)
            if (getMatrixBit(&plan, s, r % plan.height))
                card.data[size_t(r) * size_t(card.rowBytes) + size_t(s / 8)] |= uint8_t(0x80 >> (s % 8));
    return true;
}

// Mend: the latest 200 paths are kept, the oldest dropped. Restarting the
// list at its first entry with a count of 1 after the 200th path would drop
// the 199 cards written just before from the loom-network list.
void recordWrittenCardName(const std::string &path) {
    if (writtenCardNames.size() >= size_t(kWrittenCardNames)) writtenCardNames.erase(writtenCardNames.begin());
    writtenCardNames.push_back(path);
}

std::string cardOutputName(int first) {
    const int format = loomLayout.cardFormat;
    const std::string folder = folderOfDestination();
    const std::string &name = loomCardName;
    const std::string base = folder + "/" + name;
    const int option = loomLayout.dobbyFormatOption;
    // An empty name means there is no second file, and writeCardCB passes over it. For formats 34
    // and 39 the option's value 2 asks for the second file and 1 for the first, so 3 gives both
    // and 2 only the second.
    if (!first) {
        if (format == 10) return folder + "/" + upper("s") + name + upper(".p");
        if (format == 34 && (option & 2)) return base + upper(".cop");
        if (format == 39 && (option & 2)) return base + upper(".piw");
        return std::string();
    }
    switch (format) {
    case kExecutionListJc5: return base + upper(".jx5");
    case kExecutionListJc4: return base + upper(".jx4");
    case 10: return folder + "/" + upper("d") + name + upper(".s01");
    case 5:
    case 6:
        // Without DOS line ends the hook count is the suffix: 1344 hooks give "name.1344".
        return loomLayout.dosLineEnds ? base + upper(".jc4") : base + "." + std::to_string(loomLayout.hooks);
    case 1: return base + upper(".ep") + (loomLayout.gzip ? "_" : "");
    case 7:
    case 8: return base + upper(loomLayout.gzip ? ".zc5" : ".jc5");
    case 34: return option & 1 ? base + upper(".dop") : std::string();
    case 39: return option & 1 ? base + upper(".pid") : std::string();
    case 30: {
        static const char *suffixes[] = {".d00", ".w00", ".a00"};
        // Options outside 1..3 keep the bare name, which also keeps the index inside the array.
        return option >= 1 && option <= 3 ? base + upper(suffixes[option - 1]) : base;
    }
    default: {
        const char *suffix = format >= 0 && format < kCardFormats ? CardFormatTable[format].suffix : "";
        // Any plain suffix ("d.d" of format 29 too); the "@" rules are the cases above.
        return suffix[0] && suffix[0] != '@' ? base + upper(suffix) : base;
    }
    }
}

int cardJc4Mapping = 0;

// The numbers 0..47 are split between this list and cardFormatWritable without overlap; a format
// that gets a writer must move from one to the other and be handled in encodeCardFile.
const char *cardFormatRefusal(int format) {
    switch (format) {
    case 18: case 21: case 22: case 29: case 31: case 37: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
        // Nothing could check what would be written: wrong bytes weave wrong cloth.
        return "the byte layout of this loom format is not known";
    default: return "no card writer for this loom format";
    }
}

// The two execution list codes count as writable here, yet encodeCardFile has no case for them:
// writeCardCB sends them to writeExecutionList first.
bool cardFormatWritable(int format) {
    switch (format) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 19: case 20: return true;
    case 23: case 24: case 25: case 26: case 27: case 28: case 30: case 32: case 33: case 34: case 35: case 36: case 38: case 39: case 40: return true;
    case kExecutionListJc5: case kExecutionListJc4: return true;
    default: return false;
    }
}

// `why` carries the verdict: writeCardCB treats any text in it as a refusal, so it must come in
// empty, and a branch that fails must set it.
std::vector<uint8_t> encodeCardFile(int format, const LoomCard &card, int second, std::string &why) {
    std::vector<uint8_t> out;
    const cardfiles::CardShape shape = cardfiles::cardShape(card, loomLayout.hooks);
    // Format 10 and the dobby formats are given `second` themselves, so they come before the check
    // that refuses a second file for the rest.
    if (format == 10) return cardfiles::encodeTis(card, shape, second, why);
    if (cardFormatWritable(format) && isDobbyFormat(format))
        return cardfiles::encodeDobby(format, card, loomCardName, second, why);
    if (second) {
        why = "this format has no second file";
        return out;
    }
    const int rows = card.rows, bits = card.rowBits;
    switch (format) {
    case 13:
    case 14:
    case 16:
    case 19: return cardfiles::encodeImage(card, shape, format, why);
    case 1: {
        out = cardfiles::encodeBonas(card, shape, loomCardName, loomLayout.linePadding, why);
        // Only a card with bytes is packed, so an empty result stays empty.
        if (!out.empty() && loomLayout.gzip) out = cardfiles::szddBytes(out, setupInt(SK_CAPITAL_SUFFIX_CAM) ? 'P' : 'p');
        return out;
    }
    case 2: return cardfiles::encodeGrosse(card, shape, why);
    case 40: return cardfiles::encodeWif(card, why);
    case 3: return cardfiles::encodeSchleicher(card, shape, loomCardName, why);
    case 9: return cardfiles::encodeTakemura(card, shape, why);
    case 12: return cardfiles::encodeVaritex(card, shape, why);
    case 15: return cardfiles::encodeEat(card, shape, why);
    case 17: return cardfiles::encodeSophis(card, shape, loomCardName, why);
    case 11: return cardfiles::encodeUpt(card, shape, why);
    case 4: return cardfiles::encodeJc3(card, shape, loomCardName, why);
    case 5:
    case 6: return cardfiles::encodeJc4(card, shape, loomCardName, loomLayout.dosLineEnds, cardJc4Mapping, why);
    case 7:
    case 8: {
        out = cardfiles::encodeJc5(card, shape, loomCardName, loomLayout.zones, why);
        if (!out.empty() && loomLayout.gzip) {
            // An empty return is taken as a failed compression; the text in `why` keeps
            // writeCardCB from writing an empty file.
            out = cardfiles::gzipBytes(out);
            if (out.empty()) why = "the card could not be compressed";
        }
        return out;
    }
    case 0: {  // 256-byte header, then each row's bits, first column in the lowest bit, row 0 first
        if (bits < 1 || bits > 65520 || rows < 1 || rows > 65520) {
            why = "the card must have 1 to 65520 hooks and rows";
            return out;
        }
        // 100 hooks take 13 bytes a row, so 10 rows make 256 + 130 = 386 bytes. The limit of 65520
        // lets both counts fit their two-byte header fields.
        const size_t rowBytes = size_t(bits + 7) / 8;
        out.assign(256 + rowBytes * size_t(rows), 0);
        out[0] = 0x5F;
        put16be(out, 9, bits);
        put16be(out, 11, rows);
        // The bit order is turned over against the card in memory, so bytes cannot be copied:
        // column 10 is 0x20 of byte 1 in the card and 0x04 of byte 1 here.
        for (int r = 0; r < rows; ++r)
            for (int b = 0; b < bits; ++b)
                if (card.bit(r, b)) out[256 + size_t(r) * rowBytes + size_t(b >> 3)] |= uint8_t(1u << (b & 7));
        return out;
    }
    case 20: {  // one text line per card row, row 0 first
        const char *end = loomLayout.dosLineEnds ? "\r\n" : "\n";
        for (int r = 0; r < rows; ++r) {
            for (int b = 0; b < bits; ++b) out.push_back(card.bit(r, b) ? '1' : '0');
            out.insert(out.end(), end, end + std::strlen(end));
        }
        // A card without rows must be told through `why`, or writeCardCB would write an empty
        // file.
        if (out.empty()) why = "the card is empty";
        return out;
    }
    default:
        why = "no card writer for this loom format";
        return out;
    }
}

// Encodes the current weave from a card of its own, so loomCard stays as it is, and hands back the
// bytes without writing a file.
std::vector<uint8_t> weaveAsCardBytes(int format, const std::string &name, std::string &why) {
    const WeaveDraftState &st = weaveState;
    if (!st.weave.bits || st.ends < 1 || st.picks < 1) {
        why = "no weave to write";
        return {};
    }
    // The card hooks-from-weave gives: one hook per end, one row per pick.
    LoomCard card;
    card.hookBytes = card.rowBytes = (st.ends + 7) / 8;
    card.rowBits = st.ends;
    card.rows = st.picks;
    card.data.assign(size_t(card.rowBytes) * size_t(card.rows), 0);
    // Ends or picks beyond the weave matrix stay unlifted.
    for (int p = 0; p < st.picks; ++p)
        for (int e = 0; e < st.ends; ++e)
            if (e < st.weave.width && p < st.weave.height && getMatrixBit(&st.weave, e, p))
                card.data[size_t(p) * size_t(card.rowBytes) + size_t(e / 8)] |= uint8_t(0x80 >> (e % 8));
    // The plain file of each format: unpacked, JC4 as the ".jc4" file.
    const LoomLayoutSettings saved = loomLayout;
    const std::string savedName = loomCardName;
    loomLayout.hooks = st.ends;
    loomLayout.weftBytes = 0;
    loomLayout.gzip = 0;
    loomLayout.dosLineEnds = format == 5 || format == 6;
    loomLayout.zones.clear();
    loomCardName = name;
    std::vector<uint8_t> bytes = encodeCardFile(format, card, 0, why);
    loomLayout = saved;
    loomCardName = savedName;
    return bytes;
}

std::vector<MultiImageListRow> (*executionListRows)() = nullptr;

// Borrows cardFormat and loomCardName so that cardOutputName gives each row the file name its card
// would be written under; both are put back before returning. Without an installed
// executionListRows the list is empty.
std::vector<cardfiles::ExecutionListEntry> executionListEntries(int format) {
    std::vector<cardfiles::ExecutionListEntry> entries;
    const int keptFormat = loomLayout.cardFormat;
    const std::string keptName = loomCardName;
    // The cards are named as the controller's card format names them.
    loomLayout.cardFormat = format == kExecutionListJc5 ? 7 : 5;
    const std::vector<MultiImageListRow> rows = executionListRows ? executionListRows() : std::vector<MultiImageListRow>();
    for (const MultiImageListRow &row : rows) {
        loomCardName = row.name;
        const std::string path = cardOutputName(1);
        cardfiles::ExecutionListEntry e;
        // Just the file name: "/tmp/rose.jc5" gives "rose.jc5".
        e.card = path.substr(path.rfind('/') + 1);
        e.executions = uint32_t(row.executions);
        e.picks = uint32_t(row.picks);
        entries.push_back(e);
    }
    loomLayout.cardFormat = keptFormat;
    loomCardName = keptName;
    return entries;
}

namespace {

// The execution list of the multi-image list's rows under the card name.
int writeExecutionList(int format, const std::string &path) {
    std::string why;
    // The list goes under the card name itself, which executionListEntries has put back by the
    // time it returns.
    std::vector<uint8_t> bytes = cardfiles::encodeExecutionList(format, loomCardName, executionListEntries(format),
                                                                loomLayout.dosLineEnds, why);
    if (bytes.empty()) {
        refusal = std::string(message(143)) + "\n" + path + "\n" + why;
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 0;
    }
    if (!writeAll({{path, std::move(bytes)}})) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 0;
    }
    if (cardWriterRecords) recordWrittenCardName(path);
    const int destination = loomOutput.destination;
    if (cardFolderOverride.empty() && cardsWrittenForTransfer && (destination == 0 || destination == 4 || destination == 6))
        cardsWrittenForTransfer({path});
    return 1;
}

}  // namespace

// Returns 1 when written, or 0 with the reason in cardWriterRefusal and on stderr. No card file is
// touched until the checks and the encoding have passed.
int writeCardCB(Widget, XtPointer, XtPointer) {
    refusal.clear();
    report.clear();
    const int format = loomLayout.cardFormat;
    const std::string first = cardOutputName(1), second = cardOutputName(0);
    if (!cardFormatWritable(format)) {
        refusal = std::string(message(143)) + "\n" + first + "\n" + cardFormatRefusal(format);
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 0;
    }
    // Both file names are empty when the option of format 34 or 39 has neither of its two bits
    // set.
    if (loomCardName.empty() || (first.empty() && second.empty())) {
        refusal = std::string(message(143)) + "\nThe card has no name. The card name is set in Loom > Loom output: "
                                              "type it into \"Card name\" or press \"From the fabric\".";
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 0;
    }
    if (!destinationFolderReady()) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 0;
    }
    // An execution list needs no card, so it leaves before one is built.
    if (format == kExecutionListJc5 || format == kExecutionListJc4) return writeExecutionList(format, first);
    // Dobby looms take the lifting plan; the others the card as built.
    LoomCard dobby;
    const bool liftingPlan = isDobbyFormat(format);
    if (liftingPlan) {
        std::string why;
        if (!liftingPlanCard(dobby, why)) {
            refusal = std::string(message(143)) + "\n" + first + "\n" + why;
            std::fprintf(stderr, "%s\n", refusal.c_str());
            return 0;
        }
    } else if (!buildLoomCard() || loomCard.rows < 1) {
        refusal = std::string(message(143)) + "\n" + first + "\nno card could be built";
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 0;
    }
    const LoomCard &card = liftingPlan ? dobby : loomCard;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // Both parts are encoded before either is written, so a refusal of the second leaves the first
    // file on disk as it was.
    for (int part = 0; part < 2; ++part) {
        const std::string &path = part ? second : first;
        if (path.empty()) continue;
        std::string why;
        std::vector<uint8_t> bytes = encodeCardFile(format, card, part, why);
        if (!why.empty()) {
            refusal = std::string(message(143)) + "\n" + path + "\n" + why;
            std::fprintf(stderr, "%s\n", refusal.c_str());
            return 0;
        }
        files.emplace_back(path, std::move(bytes));
    }
    if (!writeAll(files)) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 0;
    }
    // Reached only after writeAll has replaced every target, so the list names finished files.
    if (cardWriterRecords)
        for (const auto &f : files) recordWrittenCardName(f.first);
    const int destination = loomOutput.destination;
    if (cardFolderOverride.empty() && cardsWrittenForTransfer &&
        (destination == 0 || destination == 4 || destination == 6)) {
        // Destinations 0, 4 and 6 write into the transfer folder; the paths of both parts are
        // handed on together in one call.
        std::vector<std::string> paths;
        for (const auto &f : files) paths.push_back(f.first);
        cardsWrittenForTransfer(paths);
    }
    return 1;
}
