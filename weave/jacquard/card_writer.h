// The card writer: the card of the current weave in the selected loom
// format, under the names the destination, the card name and the format's
// suffix rule give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

struct LoomCard;

namespace cardfiles {
struct ExecutionListEntry;
}

// The pseudo-formats of the controllers' execution lists: the list that
// closes a run of JC5 cards (format 7) and of JC4 cards (formats 5 and 6).
// The writer takes the list from the multi-image list's rows.
constexpr int kExecutionListJc5 = 100;
constexpr int kExecutionListJc4 = 101;
// The rows the list names (the multi-image list's, set by its module;
// null: none).
struct MultiImageListRow;
extern std::vector<MultiImageListRow> (*executionListRows)();
// The entries of the execution list of `format` (100 or 101): each row's
// card file as the controller's card format names it.
std::vector<cardfiles::ExecutionListEntry> executionListEntries(int format);

// Wc callback; code calls it with "0". Non-zero only when every card file
// was written.
int writeCardCB(Widget w, XtPointer client, XtPointer call);
// Why the last call wrote nothing (empty after a write).
const char *cardWriterRefusal();
// Where the last call put the card: a line of text and the files written,
// one a line (empty when nothing was written).
const char *cardWriterReport();

// The text of the card name field (widget slot 133).
extern std::string loomCardName;

// The path of the first (first != 0) or second card file of the current
// format; empty when the format has no such file.
std::string cardOutputName(int first);

// The folder the card files go to instead of the destination's (the read-back
// check's private folder); empty: the destination's.
extern std::string cardFolderOverride;
// Destinations 0 (one floppy), 4 (several floppies) and 6 (the USB floppy
// emulator): the card files go into the transfer's folder, and the paths of
// each written set are handed on to the transfer. Null: those destinations
// have no folder.
extern std::string (*transferCardFolder)();
extern void (*cardsWrittenForTransfer)(const std::vector<std::string> &paths);
// Whether written cards are recorded in writtenCardNames (not the read-back
// check's, which is removed at once).
extern int cardWriterRecords;
// The libQload loader index that reads the first (second 0) or second file
// of a dobby format; 0 none.
int cardFileLoader(int format, int second);

// The card files written since the list was last emptied (at most 200; the
// oldest goes first when the list is full).
constexpr int kWrittenCardNames = 200;
extern std::vector<std::string> writtenCardNames;
void recordWrittenCardName(const std::string &path);

// The bytes of one card file of format `format`, or an empty vector with
// `why` set when the format cannot hold the card. `second` selects the
// second file of the two-file formats.
std::vector<uint8_t> encodeCardFile(int format, const LoomCard &card, int second, std::string &why);
// The JC4 hook module the writer assumes when the width allows several
// (0 automatic: the smallest; 1 1344, 2 1536, 3 3072): the readers' default
// mapping, which the dispatcher sets for both.
extern int cardJc4Mapping;
// The current weave (hooks = ends, rows = picks) as a card file of `format`,
// for the save dialog's loom formats; empty with `why` set when refused.
std::vector<uint8_t> weaveAsCardBytes(int format, const std::string &name, std::string &why);
// The lifting plan of the current weave as the card of a dobby loom: one row
// per body pick, shaft 1 in the first column. False with `why` set when the
// weave has no draft.
bool liftingPlanCard(LoomCard &card, std::string &why);
// Why the writer refuses a format it has no byte layout for.
const char *cardFormatRefusal(int format);
// Whether the writer has a byte layout for the format.
bool cardFormatWritable(int format);
