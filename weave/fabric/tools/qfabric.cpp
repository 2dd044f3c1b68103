// qfabric [--seed N] [--set KEY=VALUE]... KIND FILE [KIND FILE]... [--convert N] [--save TYPE[:FORMAT] FILE]
//
// Configures itself as the weaving program does (built-in setup values, the
// setup file, the message file), reads each FILE with the reader of KIND into
// the one program state and prints what the program then holds. --save
// then writes that state with the writer of the save type (0 fabric, 1 and 5
// weave, 2 colour file; FORMAT the weave or colour file format; 27 the
// threading; nothing when a FILE did not read; 20 the design image
// and 17 the yarn effect image, FORMAT the image format; 29 the texture,
// FORMAT the texture format).
// After the files, --format N (a card format 0..47 or destination 100..106),
// --loom-option N (a loom output dialog command), --hook-order TEXT and
// --select P, --weave-op N and --panel-key KEY act on the weave-assignment
// panel in order and print its weaves and weft letters instead of the dump.
// --card (print the card: "card ROWS ROWBITS", one line of 0 and 1 per row,
// "hooktypes", "wefttypes" with weft bytes, "hookorder" when in force) and
// --write-card DIR/NAME (destination 3 with that path, NAME as the card name,
// the card writer run; "written PATH" for each file, exit status 1 when it
// wrote nothing) act in the order given, in place of the dump.
// --slot-weave SLOT FILE and --slot-letter SLOT CODE (after the files, before
// --convert) fill an assignment slot's weave and weft wish. After a
// conversion of type 7 or 8 the dump adds "weftcolours" with the weft colour
// of every pick, "grouping" with the weft grouping text and "cuterror N" for
// every cut error shown; after a shaded conversion (type 4) "threshold W H"
// and the threshold matrix rows, after an RGB conversion "combinations N"
// and one line per entry (R G B warp-shift weft-shift slot).
// --command N (repeatable, after the files, in the order given) runs the
// jacquard window's command N as its menus would, without X; numbers the
// conversion driver runs are only reported ("driver N"). The dump then
// also shows the seams, the colour order, the bells rung and the thread
// colour sequences.
// --jacquard-view Z W H FILE renders the top-left W x H pixels of the jacquard
// image view's canvas of the design (zoom setting Z: 1..16 or -2..-16; 0 fits
// the design into a W x H frame) into a binary PPM (indexed pixels as their
// palette's screen colour, black outside the canvas) and prints "canvas CW
// CH", "repeat RX RY" and "rowscale S", in place of the dump.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "qbase/paths.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "fabric/recent_menus.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_writer.h"
#include "fabric/viewer_textures.h"
#include "qprint.h"
#include "jacquard/header_footer.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/float_stats.h"
#include "shell/config.h"
#include "simulation/print/print_job.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/properties_keywords.h"
#include "fabric/weft_blanket.h"
#include "browse/weave_browse.h"
#include "jacquard/image_guess.h"
#include "jacquard/weave_blanket.h"
#include "jacquard/conversion.h"
#include "jacquard/card_formats.h"
#include "jacquard/loom_layout.h"
#include "fabric/colour_lines.h"
#include "fabric/conversion_settings.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "weave_editor/shell_services.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/weft_layout.h"
#include "jacquard/multi_weft.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "weave_editor/weave_ops.h"
#include "qbase/random.h"
#include "fabric/load_readers.h"
#include "fabric/palette_files.h"
#include "fabric/name_templates.h"
#include "fabric/save_files.h"
#include "fabric/save_formats.h"
#include "fabric/current_file.h"
#include "fabric/dobby_program.h"
#include "fabric/tech_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/yarn_file.h"
#include "fabric/small_imports.h"
#include "fabric/foreign_fabrics.h"
#include "colour/yarns.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/card_formats.h"
#include "jacquard/loom_card.h"
#include "jacquard/card_writer.h"
#include "shell/config.h"
#include "simulation/render/thread_positions.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "weave_editor/weave_state.h"

// Gives the text of a numbered message. The save at the end of main uses numbers 143 and 146, and
// the jacquard code gets the function through jacquardLinks.messageText.
const char *message(int n);

// The loom network options (qfabric_looms.cpp).
bool isLoomNetworkOption(const char *option);
// main calls this before startupConfiguration has run, so it hands over the program name and the
// --set lines collected so far. i is the index of the option in argv, and the result becomes the
// exit status.
int loomNetworkMain(const char *argv0, const std::vector<std::string> &settings, int argc, char **argv, int i);
// The fabric browser's folder scan (qfabric_browse.cpp).
bool isFabricBrowseOption(const char *option);
int fabricBrowseMain(const char *argv0, const std::vector<std::string> &settings, int argc, char **argv, int i);
// The batch conversions and the floppy transfer (qfabric_transfer.cpp).
bool isTransferOption(const char *option);
// Runs once the files before option i have been read, and its result is the exit status. It takes
// the rest of the command line, so main parses nothing after that option.
int runTransferOptions(int argc, char **argv, int i);
// title and blanket-size (qfabric_colourways.cpp).
bool isColourwayCommand(const char *word);
// Unlike the two modes above it gets neither the settings nor the program name, so --set lines
// given before such a command have no effect on it.
int colourwayMain(int argc, char **argv, int i);

// The image exports (qfabric_images.cpp).
bool isImageSaveType(int type);
// Returns 1 when the image was written; main turns every other value into exit status 1.
int saveImageByType(int type, int format, const std::string &path);
// Weaves from cards and the woven header and footer (qfabric_cards.cpp).
bool isCardWeaveOption(const char *option);
// The number of words that follow the option. main joins them with blanks into the single value
// that runCardWeaveOption gets, and uses the number to step over them.
int cardWeaveOptionArguments(const char *option);
// False makes runLoomActions end with status 1, though the actions after it still run.
bool runCardWeaveOption(const std::string &option, const std::string &value);

// The folder the user started qfabric in: start-up changes to the program's
// folder, and the files of the command line are named from this one.
std::string qfabricStartFolder;
// Works only once main has stored the start folder, which is its first statement. Paths from the
// command line go through here while they are parsed, because start-up moves the program to
// another folder before any of them is opened.
std::string absolutePath(const std::string &path) { return qbase::absoluteFrom(qfabricStartFolder, path); }

namespace {

// Returns the exit status 2, so a caller can write "return usage()". Status 2 stands for a bad
// command line, a failed start-up or a file that cannot be opened; 1 means that a reader, an
// action or the save did not succeed.
int usage() {
    std::fputs("usage: qfabric [--seed N] [--set KEY=VALUE]... KIND FILE [KIND FILE]... [--convert N] [--save TYPE[:FORMAT] FILE]\n"
               "kinds: weave lifting threading denting dobby yarn colours\n"
               "       fabric tech techsnap price pattern-warp pattern-weft loomlayout conversion\n"
               "       palette palette-names colorlist design weave-image yarn-image wif\n"
               "       after the files: --slot-weave SLOT FILE, --slot-letter SLOT CODE (before --convert)\n"
               "       after the files: --extract-layout, --card-to-weave, --shuffle N R S, --hf NAME=VALUE,\n"
               "               --header-footer MODE (each followed by the weave)\n"
               "       last after the files: --multi-image DIR IMAGE... (cards of the images into DIR, a report;\n"
               "               \"-\" an empty row), each --multi-image-command N before it (the window's commands)\n"
               "               --multi-image-steps N before it: Stop after N steps (the next step does nothing)\n"
               "       load:N (the load dispatcher with load type N; messages on standard error)\n"
               "       xmllist:NAME xmlvalues:NAME (a customer code or value list named NAME)\n"
               "       choose:N FOLDER (the labels of a folder menu, N 0 loom layouts, 1 palettes, 2 HTML\n"
               "               options; choose:card FOLDER: the card-layout chooser for the weave read before)\n"
               "       [FILES] --convert-images | --convert-weaves MASK[:FORMAT] | --read-emulator FIRST LAST |\n"
               "               --read-floppy N (--data DIR first: the data folder)\n"
               "       qfabric [--set KEY=VALUE]... browse FOLDER [--subfolders] (the fabric browser's scan)\n"
               "       qfabric title TEMPLATE [--n N] [--m M] [--f TEXT] [--y TEXT] [--file NAME]\n"
               "       qfabric blanket-size [--entry W,H,WEFTS,VERSIONS]... [--separation TEXT] [--titles] [--width N]\n"
               "               [--warp-limit L] [--pattern TEXT]\n",
               stderr);
    return 2;
}

// "/a/b.dob" gives "b.dob", a path without a slash comes back whole, and one that ends in a slash
// gives an empty name.
std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A C-quoted text ("" when absent).
std::string quoted(const char *text) {
    std::string out = "\"";
    // A null text and an empty one both come out as two quotes, so the output does not tell them
    // apart.
    for (const char *p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            // A control byte becomes a backslash and three octal digits, so a newline prints as
            // \012. The fixed width keeps a digit that follows in the text from being read as part
            // of the code. Bytes from 0x80 up pass unchanged, which leaves UTF-8 readable.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A colour counts as set when it has a name or code pointer, or when some byte from L to the end
// of the record is not zero. The comparison depends on the order of the fields: one placed before
// L, other than name and code, would not be noticed.
bool colourSet(const ColorEntry &c) {
    static const ColorEntry empty = {};
    return c.name || c.code || std::memcmp(&c.L, &empty.L, sizeof(ColorEntry) - offsetof(ColorEntry, L)) != 0;
}

int readYarnFile() {
    // As a yarn file is read: one block, single-yarn mode.
    char *value = nullptr;
    // readYarnSection expects its first line already in sharedLineBuffer, so that line is read
    // here. An empty file stops at this point with 0, which main counts as not read.
    currentFile.status = readTrimmedLine(currentFile.stream, 1, sharedLineBuffer, &value);
    if (!currentFile.status) return 0;
    return readYarnSection(sharedLineBuffer, &currentFile.status, 1, 1, -1, yarnTable, ThreadColorTable, 250, 0,
                           currentFile.stream, 0);
}

// Building a std::string from a null pointer is undefined, and many of the record's texts may be
// null, so they pass through here before printing or comparing.
std::string text(const char *t) { return t ? t : ""; }

// One line per field that differs from the reset record.
void dumpYarn(int n, const YarnRecord &y, const YarnRecord &r, const char *prefix = "") {
    // The second test also reports a field that is null on one side and empty on the other,
    // although both print as nothing. A file that gives an empty name can thus be told from one
    // that gives none.
    auto str = [&](const char *key, const char *a, const char *b) {
        if (text(a) != text(b) || (a == nullptr) != (b == nullptr))
            std::printf("%syarn %d %s%s\n", prefix, n, key, text(a).c_str());
    };
    auto num = [&](const char *key, int a, int b) {
        if (a != b) std::printf("%syarn %d %s%d\n", prefix, n, key, a);
    };
    // Nine significant digits are enough to bring back the same float, so two different values
    // never print alike.
    auto real = [&](const char *key, float a, float b) {
        if (a != b) std::printf("%syarn %d %s%.9g\n", prefix, n, key, double(a));
    };
    // For the fields with one byte for each of six steps: a difference in one of them prints all
    // six.
    auto six = [&](const char *key, const uint8_t *a, const uint8_t *b) {
        if (std::memcmp(a, b, 6) != 0)
            std::printf("%syarn %d %s%d %d %d %d %d %d\n", prefix, n, key, a[0], a[1], a[2], a[3], a[4], a[5]);
    };
    str("Y_CODE=", y.code, r.code);
    str("Y_NAME=", y.name, r.name);
    str("Y_CCODE=", y.colorCode, r.colorCode);
    str("Y_CNAME=", y.colorName, r.colorName);
    num("COUNT_UNIT=", y.countUnit, r.countUnit);
    real("Y_COUNT=", y.count, r.count);
    real("Y_DIM_FACTOR=", y.diameterFactor, r.diameterFactor);
    num("Y_VARIATION=", y.variation, r.variation);
    real("Y_TWIST_M=", y.twist, r.twist);
    real("Y_TWIST_CONTRACTION=", y.twistContraction, r.twistContraction);
    num("Y_PLY=", y.plies, r.plies);
    real("Y_PRICE=", y.price, r.price);
    if (y.twistDirection != r.twistDirection) std::printf("%syarn %d Y_TWIST_S=%c\n", prefix, n, y.twistDirection);
    num("Y_COLORS=", y.colorSteps, r.colorSteps);
    num("Y_LENGTH=", y.effectLength, r.effectLength);
    num("Y_MODEL=", y.model, r.model);
    six("Y_COL_QUANT=", y.stepQuantities, r.stepQuantities);
    num("Y_MOULINE_COLORS=", y.moulineColors, r.moulineColors);
    num("Y_MELANGE_COLORS=", y.melangeColors, r.melangeColors);
    num("Y_CORRELATION=", y.correlation, r.correlation);
    num("Y_RANDOMIZE=", y.randomize, r.randomize);
    num("Y_TRANSPARENCY=", y.transparency, r.transparency);
    num("Y_STRETCH=", y.stretch, r.stretch);
    num("Y_HAIR_LENGTH=", y.hairLength, r.hairLength);
    num("Y_HAIR_PROBABILITY=", y.hairProbability, r.hairProbability);
    num("Y_LUSTER=", y.luster, r.luster);
    num("Y_METALLIC_ZOOM=", y.metallicZoom, r.metallicZoom);
    six("Y_METALLIC=", y.stepMetallic, r.stepMetallic);
    // All five fibre slots are compared, even those beyond the count, so a change left behind
    // there also brings up the line. What is printed stops at the count, or at five when the count
    // is larger.
    bool fibres = y.fibreCount != r.fibreCount;
    for (int i = 0; i < 5; ++i)
        fibres = fibres || y.fibrePercent[i] != r.fibrePercent[i] || text(y.fibreNames[i]) != text(r.fibreNames[i]);
    if (fibres) {
        std::printf("%syarn %d Y_FIBRE=%d", prefix, n, y.fibreCount);
        for (int i = 0; i < y.fibreCount && i < 5; ++i)
            std::printf(" %d %s", y.fibrePercent[i], text(y.fibreNames[i]).c_str());
        std::printf("\n");
    }
    if (y.effectTable && (y.model == 4 || y.model == 5)) {
        // A checksum stands in for the table to keep this to one line. Each byte is added after
        // the sum so far is multiplied by 31, so order matters: bytes 1, 2 give 33 and 2, 1 give
        // 63. Overflow wraps, which is defined for unsigned numbers. main prints the table itself
        // at the end of the dump.
        uint32_t sum = 0;
        for (int i = 0; i < y.effectEntries * kEffectEntryBytes; ++i) sum = sum * 31 + y.effectTable[i];
        std::printf("%syarn %d Y_CUSTOM_IMAGE=%d %d %08x\n", prefix, n, y.effectSamples, y.effectEntries, sum);
    }
}

int readWeaveFile() {
    // As the load dispatcher loads a weave file into the weave editor.
    saveUndoSnapshot();
    // Text 1 is the one the dump prints as REGULATOR=. It is emptied first so that the text of a
    // weave read earlier does not carry over. The undo snapshot taken just before is what
    // applySlotAction later returns to.
    setSpacingText(1, "");
    return readWeaveSection(fabricReaderSettings.saveSelvedgeInWeave);
}

// The caller's columns and rows fix the shape of the output, not the matrix. Cells beyond the
// matrix, or all of them when it has no bits, print as 0, so a 4 x 4 matrix asked for as 6 x 4
// gives four lines with "00" at the end.
void printMatrixRows(const BitMatrix &m, int columns, int rows) {
    std::string line;
    for (int y = 0; y < rows; ++y) {
        line.assign(size_t(columns), '0');
        for (int x = 0; x < columns; ++x)
            if (m.bits && x < m.width && y < m.height && getMatrixBit(&m, x, y)) line[size_t(x)] = '1';
        std::printf("%s\n", line.c_str());
    }
}

// Writes the runs as count and letter: count 2 with letter 0, then count 1 with letter 1, becomes
// "2A 1B". The first run with a count of zero or less ends the layout, so a table filled up to
// kLayoutRows needs no such end mark.
std::string layoutText(const LayoutRow *rows) {
    std::string t;
    for (int i = 0; i < kLayoutRows && rows[i].count > 0; ++i) {
        if (!t.empty()) t += ' ';
        t += std::to_string(rows[i].count) + char('A' + rows[i].letter);
    }
    return t;
}

// The numbers are screen R G B, print R G B, then L a b. Code and name come last and quoted, so
// blanks or line breaks inside them cannot upset the columns.
void dumpColour(const char *prefix, int n, const ColorEntry &c) {
    std::printf("%scolour %d %d %d %d %d %d %d %d %d %d %s %s\n", prefix, n, c.screenR, c.screenG, c.screenB, c.printR,
                c.printG, c.printB, c.L, c.a, c.b, quoted(c.code).c_str(), quoted(c.name).c_str());
}

void dumpDesignImage();

namespace {

// The weaves of the colour slots that hold one: "slot S W H" and the rows.
void dumpSlotWeaves() {
    for (int s = 0; s < 4096; ++s) {
        const WeaveEntry &e = jacquardAssignment.weaveEntries[s];
        // Empty slots are left out, so the slot numbers printed may have gaps. The sizes are
        // tested as well as the bits, so a matrix without cells prints no header.
        if (!e.matrix.bits || e.matrix.width <= 0 || e.matrix.height <= 0) continue;
        std::printf("slot %d %d %d\n", s, e.matrix.width, e.matrix.height);
        for (int y = 0; y < e.matrix.height; ++y) {
            for (int x = 0; x < e.matrix.width; ++x) std::putchar(getMatrixBit(&e.matrix, x, y) ? '1' : '0');
            std::putchar('\n');
        }
    }
}

int guessOrBlanket(int depth, const std::vector<std::string> &sets, bool blanket,
                   const std::vector<std::string> &items) {
    // A depth above 0 selects the guess and wins when --blanket was given too. Otherwise the named
    // weave files are loaded into the browser's list and a blanket is made from them. Either
    // result is the exit status: 0 when done, 1 when it failed, 2 for a bad setting or an
    // unreadable weave.
    if (depth > 0) {
        GuessSettings &g = guessSettings;
        // Each name is paired with the address of its field, so a --guess-set writes straight into
        // the settings the guess reads. A new setting needs only a new pair here.
        const std::pair<const char *, int *> names[] = {
            {"cellx", &g.cellFactorX}, {"celly", &g.cellFactorY}, {"period", &g.periodFactor},
            {"weaves", &g.maxWeaves}, {"colours", &g.colorCount}, {"threadcolours", &g.useThreadColors},
            {"grid", &g.matchOnGrid}, {"isolated", &g.removeIsolated}, {"majority", &g.majorityFilter},
            {"voteisolated", &g.voteIsolated}, {"voteneighbours", &g.voteNeighbours}, {"skipweaves", &g.skipWeaves}};
        for (const std::string &s : sets) {
            // The part before '=' has to match a whole name: "grid=1" sets matchOnGrid, while
            // "gri=1" or "grid" without '=' is unknown. An unknown one stops with status 2 before
            // the guess starts.
            const size_t eq = s.find('=');
            bool known = false;
            for (const auto &[name, value] : names)
                if (eq != std::string::npos && s.compare(0, eq, name) == 0) {
                    *value = std::atoi(s.c_str() + eq + 1);
                    known = true;
                }
            if (!known) {
                std::fprintf(stderr, "qfabric: unknown guess setting %s\n", s.c_str());
                return 2;
            }
        }
        // The design and the slot weaves are printed whatever the result, so a run that stopped
        // early still shows how far it got; only the exit status tells them apart.
        const int result = runImageGuess(depth);
        std::printf("guess %d\n", result);
        dumpDesignImage();
        dumpSlotWeaves();
        std::fflush(stdout);
        return result == GuessDone ? 0 : 1;
    }
    (void)blanket;
    // The old items go first, because the pointer to them is overwritten just below.
    freeWeaveBrowseItems();
    WeaveBrowseState &b = weaveBrowse;
    // At least one entry is allocated, so with no --browser-item the list is a real array with a
    // count of 0.
    b.items = new WeaveEntry[std::max<size_t>(1, items.size())];
    b.itemCapacity = int(std::max<size_t>(1, items.size()));
    b.order.clear();
    b.itemCount = 0;
    for (const std::string &path : items) {
        // The count moves on only at the end of the loop, after a successful load, so the entry
        // being filled is the first one beyond the list.
        WeaveEntry &e = b.items[b.itemCount];
        if (!loadWeaveFile(path.c_str(), &e, 65533, 0, 0) || !e.matrix.bits) {
            std::fprintf(stderr, "qfabric: cannot read the weave %s\n", path.c_str());
            return 2;
        }
        if (!e.name) {
            // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole
            // path. The next line cuts at the last dot only: "/w/a.b.wea" is named "a.b", and a
            // name without a dot stays whole.
            const std::string base = path.substr(path.rfind('/') + 1);
            e.name = strdup(base.substr(0, base.rfind('.')).c_str());
        }
        b.order.push_back(b.itemCount++);
    }
    b.visibleCount = b.itemCount;
    b.folderCount = 0;
    b.position = 0;
    weaveBlanketBrowser = [] { return static_cast<const WeaveBrowseState *>(&weaveBrowse); };
    // The blanket is made in weaveState, so its size and rows are read from there. The row loop
    // tests the result too: after a failure only the "blanket 0" line appears, with the size the
    // editor holds.
    const int made = makeWeaveBlanket();
    std::printf("blanket %d %dx%d\n", made, weaveState.ends, weaveState.picks);
    for (int y = 0; made && y < weaveState.picks; ++y) {
        for (int x = 0; x < weaveState.ends; ++x) std::putchar(getMatrixBit(&weaveState.weave, x, y) ? '1' : '0');
        std::putchar('\n');
    }
    std::fflush(stdout);
    return made ? 0 : 1;
}

}  // namespace

// The design image of a jacquard fabric: its values under their keywords,
// its pixel rows in hexadecimal and the palette entries in use.
void dumpDesignImage() {
    const DesignImage &im = designImage;
    // Without a loaded design nothing at all is printed, not even the keywords.
    if (!im.loaded) return;
    std::printf("IMAGE_TYPE=%d\nIMAGE_X=%d\nIMAGE_Y=%d\nIMAGE_BPP=%d\nIMAGE_X_DPI=%d\nIMAGE_Y_DPI=%d\n", im.imageType,
                im.width, im.height, im.bitsPerPixel, im.dpiX, im.dpiY);
    std::printf("JAC_WEAVE_X=%d\nJAC_WEAVE_Y=%d\nJAC_DIV_X=%d\nJAC_DIV_Y=%d\nIMAGE_FNAME=%s\n", im.jacquardWeaveWidth,
                im.jacquardWeaveHeight, im.divisionX, im.divisionY, im.fileName.c_str());
    // The float classes and limits the weave editor works with (and saves).
    std::printf("CUT_FLOAT_IMAGE_BORDER=%d\nFLOAT_TYPE=%d %d\nFLOAT_LIMITS=", im.cutFloatImageBorder, warpFloatMode,
                weftFloatMode);
    // Only the numbers after the first get a blank in front, as the keyword ends in '='.
    for (int i = 0; i < kFloatLimitCount; ++i) std::printf(i ? " %d" : "%d", floatLimits[i]);
    std::printf("\ndesign\n");
    for (int y = 0; y < im.height && im.bytesPerRow > 0; ++y) {
        // The offset is worked out in size_t, since rows times bytes per row may pass the range of
        // int for a large design.
        const size_t at = size_t(y) * size_t(im.bytesPerRow);
        // The height and the pixel buffer are separate values. When the buffer ends early the dump
        // stops at the last whole row and does not read past the end.
        if (at + size_t(im.bytesPerRow) > im.pixels.size()) break;
        for (int x = 0; x < im.bytesPerRow; ++x) std::printf("%02x", im.pixels[at + size_t(x)]);
        std::printf("\n");
    }
    // The null test sits in the loop condition, so a design without a palette prints no entries.
    // An entry with no use count is skipped, and the last number on each line is that count.
    for (int n = 0; n < 256 && DesignPalette; ++n) {
        if (im.useCounts[n] <= 0) continue;
        const ColorEntry &c = DesignPalette[n];
        std::printf("designcolour %d %d %d %d %d %d %d %d %d %d %s %s %d\n", n, c.screenR, c.screenG, c.screenB,
                    c.printR, c.printG, c.printB, c.L, c.a, c.b, quoted(c.code).c_str(), quoted(c.name).c_str(),
                    im.useCounts[n]);
    }
}

// The colour table window: its colours, the palette header and the flag of
// the palette's yarn.
void dumpPalette() {
    std::printf("palette %d %d %d\n", paletteColorCount, paletteColumns, paletteRows);
    for (int n = 0; n < paletteColorCount && PaletteWindowColors; ++n) {
        const ColorEntry &c = PaletteWindowColors[n];
        std::printf("palettecolour %d %d %d %d %d %d %d %d %d %d %s %s\n", n, c.screenR, c.screenG, c.screenB,
                    c.printR, c.printG, c.printB, c.L, c.a, c.b, quoted(c.code).c_str(), quoted(c.name).c_str());
    }
    const PaletteHeader &h = paletteHeader;
    std::string warning;
    // Line breaks in the warning become the two characters \n, which keeps one line to a keyword.
    for (const char *p = h.warning ? h.warning : ""; *p; ++p) warning += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    std::printf("COPYRIGHT=%s\nCOPYRIGHT_WARNING=%s\nCOLOR_SYSTEM_NAME=%s\nCODE_PREFIX=%s\nCODE_SCREEN_SUFFIX=%s\n"
                "CODE_PRINT_SUFFIX=%s\nCOLOR_NAME_FIRST=%d\npalette-yarn %d\n",
                text(h.copyright).c_str(), warning.c_str(), text(h.systemName).c_str(), text(h.codePrefix).c_str(),
                text(h.screenSuffix).c_str(), text(h.printSuffix).c_str(), h.nameFirst, h.paletteYarn);
}

// The conversion settings under their keywords, the colour weaves of the
// assignment ("assign C PAGE W H" and the rows) and the weft-wish letters
// ("weftwish C LETTER"), C the palette index of the colour (its position for
// designs without a palette).
void dumpConversion() {
    // The slots are laid out page after page, so slot kAssignmentPage + 3 is position 3 on page 1.
    // For image type 1 the position is then turned into the palette index; for other types it is
    // printed as it is. The page goes out beside it in the "assign" lines.
    auto colourOf = [](int slot) {
        const int position = slot % kAssignmentPage;
        return designImage.imageType == 1 ? paletteAtPosition(position) : position;
    };
    const ConversionSettings &c = conversionSettings;
    const std::pair<const char *, int> values[] = {
        {"CONVERSION_TYPE=", c.conversionType}, {"JAC_INSTANT_CONVERT=", c.instantConvert},
        {"JAC_FIX_FLOATS=", c.fixFloats}, {"JAC_KEEP_WEAVE_SIZE=", c.keepWeaveSize},
        {"DENSITY_FROM_IMAGE=", c.densityFromImage}, {"RESIZE_ONLY_ON_GROUND=", c.resizeOnlyOnGround},
        {"JAC_FIX_SATIN=", c.fixSatin}, {"MJ_WEAVE_SIZE=", c.weaveSizeMenu}};
    for (const auto &[k, v] : values) std::printf("%s%d\n", k, v);
    std::printf("JAC_SYSTEM=%d %d\nJAC_POINT_TIE=%s\n", c.jacquardSystem[0], c.jacquardSystem[1], c.pointTie.c_str());
    const std::pair<const char *, int> more[] = {
        {"JAC_SELVEDGE=", c.selvedgeWidth}, {"JAC_SELVEDGE_RIGHT_OFFSET=", c.rightSelvedgeOffset},
        {"EXTRA_WW_SYSTEM=", c.extraWeftWishSystems}, {"ALWAYS_WW=", c.alwaysWeftWish},
        {"MINIMUM_WW=", c.minimumWeftWish}, {"REGULATOR_WW=", c.regulatorWeftWish}};
    for (const auto &[k, v] : more) std::printf("%s%d\n", k, v);
    std::printf("GROUND_WW=%s\nGROUND_PATTERN_WW=%s\nSKIP_WW=%d %d\n", c.groundWeftWish.c_str(),
                c.groundPatternWeftWish.c_str(), c.skipWeftWish, c.skipWeftWish2);
    const std::pair<const char *, int> rest[] = {
        {"SKIP_GROUND_WW=", c.skipGroundWeftWish}, {"CLEAR_LENGTH_WW=", c.clearLength},
        {"CLEAR_BACK_WW=", c.clearBack}, {"ATTACH_WW=", c.attachWeftWish}, {"PROTECT_WW=", c.protectWeftWish},
        {"PROTECT_WW_8=", c.protectWeftWish8}, {"SKIP_GROUND_ALWAYS=", c.skipGroundAlways},
        {"JAC_FALSE_FRINGE=", c.falseFringe}, {"COUPE_LENGTH=", c.coupeLength},
        {"JAC_COUPE_KEEP_GROUND=", c.coupeKeepGround}, {"JAC_COUPE_ON_FACE=", c.coupeOnFace},
        {"JAC_COUPE_PROTECT_ALWAYS=", c.coupeProtectAlways}, {"JAC_DOUBLE_COUPE=", c.doubleCoupe},
        {"JAC_DOUBLE_COUPE_EXCHANGE=", c.doubleCoupeExchange}, {"JAC_SHADE_FLIP=", c.shadeFlip},
        {"SHADE_DOUBLE=", c.doubleShade}, {"JAC_DOUBLE_OFF_X=", c.doubleOffset}};
    for (const auto &[k, v] : rest) std::printf("%s%d\n", k, v);
    std::printf("JAC_SHADE_CURVE=");
    for (int i = 0; i < 8; ++i) std::printf(i ? " %d" : "%d", c.shadeCurve[i]);
    std::printf("\nJAC_SHADE_NOISE=%d\nJAC_SHADE_DITHER=%d %d\nJAC_SHADE_REINFORCE=%d\nJAC_FLAT_TO_FLAT=%d\n"
                "JAC_WARP_WEFT_COLOR_RATIO=%d\nJAC_SHADE_SHIFT=%d %d\n",
                c.shadeNoise, c.shadeDither, c.shadeDither2, c.shadeReinforce, c.flatToFlat, c.warpWeftColorRatio,
                c.shadeShift[0], c.shadeShift[1]);
    std::printf("JAC_WB_NUM_WEAVES=%d %d\nJAC_WB_TITLE_HEIGHT=%d\nJAC_WB_TITLE=%d %s\nJAC_SELECTED_WEAVE=%d\n",
                c.blanketWeaves[0], c.blanketWeaves[1], c.blanketTitleHeight, c.blanketTitleFlag,
                c.blanketTitle.c_str(), designImage.currentColor);
    // The order is kept as a flat row of bytes, three to an entry. The first number is the count
    // of entries, the rest are the bytes: six bytes print as 2 followed by six numbers.
    std::printf("JAC_WEAVE_ORDER=%zu", c.savedOrder.size() / 3);
    for (uint8_t v : c.savedOrder) std::printf(" %d", v);
    std::printf("\ntext-given %d\nfil-coupe-mode %d\ncolour-order", c.textGiven, c.filCoupeMode);
    // Image type 0 takes two colours whatever its count says; other types use the design's count.
    // The loop stops at 256 in any case.
    const int n = designImage.imageType == 0 ? 2 : designImage.designColorCount;
    for (int i = 0; i < n && i < 256; ++i) std::printf(" %d", designImage.colorOrder[0][i]);
    std::printf("\n");
    for (int slot = 0; slot < kAssignmentSlots; ++slot) {
        const WeaveEntry &w = jacquardAssignment.weaveEntries[slot];
        if (!w.matrix.bits) continue;
        std::printf("assign %d %d %d %d\n", colourOf(slot), slot / kAssignmentPage, w.matrix.width,
                    w.matrix.height);
        printMatrixRows(w.matrix, w.matrix.width, w.matrix.height);
    }
    // A stored 0 means that the slot has no wish, so it is skipped. Other codes are turned back
    // into their letter for printing.
    for (int slot = 0; slot < kAssignmentSlots; ++slot)
        if (jacquardAssignment.slotWeftLetter[slot])
            std::printf("weftwish %d %c\n", colourOf(slot), decodeWeftLetter(jacquardAssignment.slotWeftLetter[slot]));
}

// What the fabric readers fill beyond the weave, the yarns and the colours.
void dumpFabric() {
    const FabricProperties &f = fabricProperties;
    std::printf("warp-density %.9g\nweft-density %.9g\n", f.warpDensity, f.weftDensity);
    for (const std::string &l : propertyValueLines()) std::printf("%s\n", l.c_str());
    std::printf("TECH_VALUES=%d %.9g %.9g %.9g %.9g %.9g\n", f.totalWarpThreads, double(f.techField31),
                f.widthInReed, double(f.techDensity30), f.takeUp, double(f.lossWarp));
    // One numbering runs over two tables: texts 0 to 2 come from patternFieldTexts and 3 to 10
    // from variablePattern under the same index. Only patterns 0 and 1 have a type of their own;
    // the others print 0.
    for (int n = 0; n <= 10; ++n) {
        const int type = n < 2 ? f.patternType[n] : 0;
        const std::string t = n < 3 ? patternFieldTexts[n] : f.variablePattern[n];
        std::printf("pattern %d %d %s\n", n, type, t.c_str());
    }
    std::printf("pattern-hash %u %u\n", f.warpPatternHash, f.weftPatternHash);
    const WeftBlanket &b = weftBlanket;
    std::printf("WB_FABRICS=%d\nWB_YARNS=%d\nWB_WEAVE_X=%d\nWB_TITLE=%d\nWB_TITLE_POSITION=%d\nWB_SEPARATION=%s\n"
                "WB_PATTERN=%s\n",
                b.fabrics, b.yarns, b.weaveWidth, b.titles, b.titlePosition, b.separation.c_str(), b.pattern.c_str());
    for (int k = 0; k < kBlanketReferences; ++k)
        if (b.referenceWeave(k).matrix.bits)
            std::printf("blanket-weave %d %d %d\n", k, b.referenceWeave(k).matrix.width,
                        b.referenceWeave(k).matrix.height);
    // The count is data of the record, so it is held to the size of the array as well. The
    // versions below are treated in the same way.
    for (int i = 0; i < b.fabrics && i < kBlanketFabrics; ++i) {
        const FabricSnapshot &e = b.entries[i];
        std::printf("blanket %d\n", i);
        std::printf("WB_VERSIONS=%d\nWB_WEFTS=%d\nWB_X_OFFSET=%d\nWB_Y_OFFSET=%d\nWB_CONTINUE=%d\nWB_MIRROR_X=%d\n"
                    "WB_MIRROR_Y=%d\nWB_INVERT=%d\nWB_CUSTOM_TEXT=%s\n",
                    e.versions, e.wefts, e.offsetX, e.offsetY, e.continueFlag, e.mirrorX, e.mirrorY, e.invert,
                    e.customText.c_str());
        for (int v = 0; v < e.versions && v < kSnapshotVersions; ++v) {
            std::string row;
            // Each of the 25 places of a version holds a small number, printed as a letter from
            // 'a': 0, 0, 1 begins "aab".
            for (int k = 0; k < 25; ++k) row += char('a' + e.weftLayout[v][k]);
            std::printf("WB_WEFT_LAYOUT %d %s\n", v, row.c_str());
        }
        if (e.weave.matrix.bits) std::printf("WEAVE %d %d\n", e.weave.matrix.width, e.weave.matrix.height);
        for (int p = 0; p < kSnapshotPatternSlots; ++p)
            if (!e.patterns[p].text.empty())
            {
                std::string seq;
                for (uint8_t c : e.patterns[p].sequence) seq += " " + std::to_string(c);
                std::printf("WB_PATTERN=%d %d %s threads%s\n", p, e.patterns[p].type, e.patterns[p].text.c_str(),
                            seq.c_str());
            }
        std::printf("WB_DENTING=%s\nWB_REGULATOR=%s\nWB_DENSITY=%.9g %.9g\nWB_FILENAME=%d %s\nname %s\n",
                    e.denting.c_str(), e.regulator.c_str(), double(e.warpDensity), double(e.weftDensity), e.fileFlag,
                    e.path.c_str(), e.fileName.c_str());
        std::printf("WB_COLOURS=%d %d\n", e.warpColourCount, e.weftColourCount);
        for (int k = 0; k < e.warpColourCount; ++k) dumpColour("WB_", k, e.colours[k]);
        // Warp and weft share one table of 50 colours, the weft starting at 25. The number printed
        // is the place in that table, so weft colour 0 appears as 25. The yarns below are numbered
        // in the same way.
        for (int k = 0; k < e.weftColourCount; ++k) dumpColour("WB_", 25 + k, e.colours[25 + k]);
        for (int k = 0; k < 50; ++k)
            if (e.yarns[k].count != 0)
                std::printf("WB_YARN_COUNT_UNIT %d %.9g %d %d\n", k, double(e.yarns[k].count), e.yarns[k].countUnit,
                            e.yarns[k].plies);
    }
    const FabricColourways &c = fabricColourways;
    std::printf("VARIANTS=%d\nVARIANTS_TYPE=%d\nVAR_PROTECT=%d\nVAR_DUMMY0=%d\n", c.count, c.type, c.protect, c.numberingFlag);
    YarnRecord reset{};
    // A freshly reset record is what dumpYarn compares with, so the dump lists only what differs
    // from it.
    resetYarnRecord(&reset);
    for (size_t v = 0; v < variantTable.size(); ++v) {
        const VariantRecord &r = *variantTable[v];
        std::printf("variant %zu VAR_NAME=%s\nvariant %zu VAR_NOTE=%s\nvariant %zu VAR_FIRST_WEFT=%d\n"
                    "variant %zu VAR_NUM_WEFTS=%d\nvariant %zu VAR_SELECTED=%d\n",
                    v, r.name.c_str(), v, r.note.c_str(), v, r.firstWeft, v, r.weftCount, v, r.selected);
        const std::string prefix = "variant " + std::to_string(v) + " ";
        for (int y = 0; y < kVariantYarns; ++y) dumpYarn(y, r.yarns[y], reset, prefix.c_str());
        // The colours of the yarns that were given (named or coded).
        for (int y = 0; y < kVariantYarns && r.colors; ++y) {
            // A yarn without name and code is passed over, even if its colours hold values.
            if (!r.yarns[y].name && !r.yarns[y].code) continue;
            // The colours are stored step by step, all yarns of step 0 first: step 1 of yarn 2 is
            // at kVariantYarns + 2. The index printed is the one used for reading, so both must
            // change together.
            for (int k = 0; k < r.yarns[y].colorSteps && k < kVariantColourSteps; ++k)
                dumpColour(prefix.c_str(), k * kVariantYarns + y, r.colors[k * kVariantYarns + y]);
        }
    }
    const FabricPrice &p = f.price;
    const std::pair<const char *, float> prices[] = {
        {"P_WARPING=", p.warping},       {"P_SIZING=", p.sizing},
        {"P_WEAVING=", p.weaving},       {"P_DARNING_RAW=", p.darningRaw},
        {"P_PIECE_DYEING=", p.pieceDyeing}, {"P_FINISHING=", p.finishing},
        {"P_DARNING_FINISHED=", p.darningFinished}, {"P_TRANSPORT=", p.transport},
        {"P_PIECES_LENGTH=", p.piecesLength}, {"P_TAILORING=", p.tailoring},
        {"P_RAW_MARGIN=", p.rawMargin},  {"P_OPERATING_MARGIN=", p.operatingMargin},
        {"P_COMMERCIAL_MARGIN=", p.commercialMargin}, {"P_FINANCING=", p.financing},
        {"P_PROVISIONS=", p.provisions}};
    for (const auto &[k, v] : prices) std::printf("%s%.9g\n", k, double(v));
    std::printf("P_TAILORING_FLAG=%d\n", f.priceTailoring);
    const LoomLayoutSettings &L = loomLayout;
    // The loom layout under its file keywords. JAC_DST alone is taken from loomOutput, as the
    // destination is kept there and not in the layout.
    const std::pair<const char *, int> layout[] = {
        {"NO_HOOKS=", L.hooks}, {"JAC_DST=", loomOutput.destination}, {"WEFT_BYTES=", L.weftBytes},
        {"DROP_WIRE_ROWS=", L.dropWireRows}, {"SELVEDGE_SHUFFLE=", L.selvedgeShuffle},
        {"PLAIN_WEAVE_ON_SKIPPED_HOOKS=", L.plainWeaveOnSkippedHooks}, {"IDLE_WEAVE_ON_FRINGE=", L.idleWeaveOnFringe},
        {"WEFT_BYTES_FIRST=", L.weftBytesFirst}, {"RAISE_UNUSED_JAC=", L.raiseUnused},
        {"REPEAT_FIRST_JAC=", L.repeatFirst}, {"DO_GZIP_JAC=", L.gzip}, {"DO_DOS_JAC=", L.dosLineEnds},
        {"JAC_MAX_WEFT_SELECTORS=", L.maxWeftSelectors}, {"ELONAGATE_SELVEDGE=", L.elongateSelvedge},
        {"FIL_COUPE_SELVEDGE=", L.filCoupeSelvedge}, {"PLAIN_WEAVE_SELVEDGE3=", L.plainWeaveSelvedge3},
        {"JAC_PRE_SELECT=", L.preSelect}, {"JAC_PRE_SELECT_SPEED=", L.preSelectSpeed},
        {"FRINGE_SPEED_CAM=", L.fringeSpeedCam}, {"GROUND_SHAFTS_CAM=", L.groundShaftsCam},
        {"INVERT_REGULATOR=", L.invertRegulator}, {"INVERT_JAC_WEAVE=", L.invertWeave},
        {"JAC_DESIGN_TYPE=", L.designType}, {"BONAS_LINE_PADDING=", L.linePadding},
        {"JAC_MULTI_FLOPPY_INDEPENDENT_FILES=", L.multiFloppyIndependentFiles},
        {"ELONGATE_INDIVISIBLE_SELVEDGE=", L.elongateIndivisibleSelvedge}, {"MIRROR_DOBBY=", L.mirrorDobby},
        {"SELVEDGE_SHAFTS_LAST_CAM=", L.selvedgeShaftsLast}, {"DOBBY_FORMAT_OPT=", L.dobbyFormatOption},
        {"EIGHT_DENSITIES_1858=", L.eightDensities}, {"JAC_TOP_BOTTOM_EDGE=", L.topEdge},
        {"T_JAC_BOTTOM_EDGE=", L.bottomEdge}, {"JAC_FRINGE=", L.fringe}, {"JAC_CUT_MARK=", L.cutMark},
        {"CUT_MARK_SPEED_CAM=", L.cutMarkSpeedCam}, {"JAC_CENTER_FRINGE=", L.centerFringe}};
    for (const auto &[k, v] : layout) std::printf("%s%d\n", k, v);
    std::printf("JAC_OTHER_DST=%s\nWEAVE_SHUFFLE=%s\nJC5_ZONES=%s\nSIGNAL_THREADS=%s\nCAM_FORMAT=%s\n",
                loomOutput.otherDestination.c_str(), L.weaveShuffle.c_str(), L.zones.c_str(), L.signalThreads.c_str(),
                getCurrentCardFormatFullName());
    std::printf("WEFT_LAYOUT=%s\nHOOK_LAYOUT=%s\n", layoutText(L.weftLayout).c_str(), layoutText(L.hookLayout).c_str());
    // These flags print by name only when set, so their absence from the output means 0.
    const FabricFollowUpFlags &u = fabricFollowUp;
    const std::pair<const char *, int> follow[] = {
        {"fil-coupe", u.filCoupe}, {"warp-overprint", u.warpOverprint}, {"weft-overprint", u.weftOverprint},
        {"overprint-colours", u.overprintColours}, {"wrinkle", u.wrinkle}, {"blanket-files", u.blanketFiles},
        {"tech", u.tech}};
    for (const auto &[k, v] : follow)
        if (v) std::printf("followup %s\n", k);
    dumpDesignImage();
    // The conversion settings follow only when a design is loaded. main relies on this and on the
    // call above: it leaves out its own dumps of both where this function has printed them.
    if (designImage.loaded) dumpConversion();
}

// A TECH file read into a snapshot: what the snapshot holds.
void dumpTechSnapshot(int result, const FabricSnapshot &e) {
    std::printf("techsnap %d\nname %s\ndensity %.9g %.9g\ntech-count %u\nflags 0x%04x\n", result,
                e.fileName.c_str(), double(e.warpDensity), double(e.weftDensity), e.techCount, unsigned(e.flags));
    std::printf("image %d %d %d\n", e.imageWidth, e.imageHeight, e.imageColorCount);
    std::printf("DENTING=%s %d %d\nREGULATOR=%s %d %d %d\n", e.denting.c_str(), int(e.dentingNumeric),
                e.dentingCount, e.regulator.c_str(), int(e.regulatorNumeric), e.regulatorCount, e.regulatorLength);
    for (int p = 0; p < kSnapshotPatternSlots; ++p) {
        const SnapshotPattern &sp = e.patterns[p];
        // A pattern is left out only when it has neither text nor threads. One that kept its text
        // but gave no threads still shows, with an empty thread list.
        if (sp.text.empty() && sp.sequence.empty()) continue;
        std::string seq;
        for (uint8_t c : sp.sequence) seq += " " + std::to_string(c);
        std::printf("pattern %d %d %s colours %d %d threads%s\n", p, sp.type, sp.text.c_str(), e.colorCount[p],
                    e.usedColors[p], seq.c_str());
    }
    YarnRecord reset{};
    resetYarnRecord(&reset);
    // Side 0 is the warp with entries 0 to 24, side 1 the weft with 25 to 49. The used count is
    // capped at 25 so that the warp cannot run on into the weft's half.
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < e.usedColors[side] && k < 25; ++k) {
            dumpColour("", side * 25 + k, e.colours[side * 25 + k]);
            dumpYarn(side * 25 + k, e.yarns[side * 25 + k], reset);
        }
    const WeaveEntry &w = e.weave;
    std::printf("weave %d %d \"%s\"\n", w.matrix.width, w.matrix.height, w.name ? w.name : "");
    if (w.matrix.bits) printMatrixRows(w.matrix, w.matrix.width, w.matrix.height);
}

// A customer list: the entries read, the result and what the user is told.
int importCustomerList(const std::string &kind, const std::string &path) {
    const bool codes = kind.rfind("xmllist:", 0) == 0;
    // Cuts the prefix off the kind: "xmllist:" has 8 characters and "xmlvalues:" has 10, so
    // "xmllist:dyes" gives "dyes". main accepts these kinds only with at least one character after
    // the colon, so the name is not empty.
    const std::string name = kind.substr(codes ? 8 : 10);
    ImportReport report;
    int r = 0;
    if (codes) {
        CodeNameList list{nullptr, 0};
        r = importCodeListXml(&list, name.c_str(), path.c_str(), 0, &report);
        for (int i = 0; i < list.count; ++i) std::printf("entry %s|%s\n", list.items[i].code, list.items[i].name);
        std::printf("count %d\nroom %d\n", list.count, customerImportRoom);
        freeCodeNameList(&list);
    } else {
        // Value lists are read from the folder of PATH_XML= by name.
        setSetupPath(SK_PATH_XML, path.c_str());
        // The path given for a value list is stored as a setup path and not opened here; the
        // import finds the file by the list's name. A code list gets its path directly.
        StringList list{nullptr, 0};
        r = importValueListXml(&list, name.c_str(), &report);
        for (int i = 0; i < list.count; ++i) std::printf("entry %s\n", list.items[i]);
        std::printf("count %d\n", list.count);
        freeStringList(&list);
    }
    // The report is copied so that its line breaks can become slashes, which keeps the text to one
    // output line.
    std::string info = report.info;
    for (char &c : info)
        if (c == '\n') c = '/';
    std::printf("xml %d\nerror %s\ninfo %s\nshown %d\n", r, report.error.c_str(), info.c_str(), report.shown ? 1 : 0);
    // The import's own result is passed on; main takes 1 as read and anything else as a failure.
    return r;
}

void dump(const std::vector<int> &results) {
    const WeaveDraftState &st = weaveState;
    // One status line for each file in command line order, and one with 0 for each conversion that
    // did not finish.
    for (int r : results) std::printf("status %d\n", r);
    std::printf("ends %d\npicks %d\nshafts %d\nlayers %d %d\n", st.ends, st.picks, st.shafts, st.warpLayers,
                st.weftLayers);
    std::printf("threading");
    for (int e = 0; e < st.ends; ++e) {
        // An end without a shaft prints as '-', so it cannot be mistaken for a shaft number.
        const int t = st.threading[size_t(e)];
        if (t == kUnthreaded)
            std::printf(" -");
        else
            std::printf(" %d", t);
    }
    std::printf("\nweave\n");
    printMatrixRows(st.weave, st.ends, st.picks);
    std::printf("liftplan\n");
    // The plan is at most kMaxShafts wide, though the shaft count itself may be larger. The count
    // is printed in full above, so a reader of the dump can tell when the plan was cut.
    printMatrixRows(st.liftingPlan, st.shafts < kMaxShafts ? st.shafts : kMaxShafts, st.picks);
    const std::pair<const char *, const std::string *> texts[] = {
        {"BFNAME=", &st.weaveName},        {"BCOMMENT=", &st.comment},
        {"BWARP_LAYOUT=", &st.warpLayout}, {"BWEFT_LAYOUT=", &st.weftLayout},
        {"DRAFTING_CODE=", &st.draftingCode}};
    for (const auto &t : texts) std::printf("%s%s\n", t.first, t.second->c_str());
    // The weave's denting and regulator are the spacing texts.
    std::printf("DENTING=%s\nREGULATOR=%s\n", getSpacingText(0).c_str(), getSpacingText(1).c_str());
    std::printf("date %s %s %s\n", st.day, st.month, st.year);
    for (int n = 0; n < kLoomWeaveCount; ++n) {
        const WeaveEntry &w = loomWeaves[n];
        if (!w.matrix.bits) continue;
        std::printf("loomweave %d %d %d \"%s\"\n", n, w.matrix.width, w.matrix.height, w.name ? w.name : "");
        printMatrixRows(w.matrix, w.matrix.width, w.matrix.height);
    }
    YarnRecord reset{};
    resetYarnRecord(&reset);
    for (int n = 0; n < kYarnRecords; ++n) dumpYarn(n, yarnTable[n], reset);
    for (int n = 0; n < kThreadColorSlots; ++n) {
        const ColorEntry &c = ThreadColorTable[n];
        if (!colourSet(c)) continue;
        dumpColour("", n, c);
    }
    // The thread sequences of the pattern records and the spacing texts.
    for (int n = 0; n < kPatternRecords; ++n) {
        const PatternRecord &p = patternRecords[n];
        // Records without threads are skipped. The count and the stored sequence are separate, so
        // the loop below stops at the shorter of the two.
        if (p.threadCount <= 0 || p.sequence.empty()) continue;
        std::printf("sequence %d", n);
        for (int t = 0; t < p.threadCount && t < int(p.sequence.size()); ++t) std::printf(" %d", p.sequence[size_t(t)]);
        std::printf("\n");
    }
    std::printf("warp-spacing %s\nweft-spacing %s\n", getSpacingText(0).c_str(), getSpacingText(1).c_str());
}

// --format, --loom-option, --hook-order and --card, in order. --card builds
// the card as the card preview does and prints it row by row.
int runLoomActions(const std::vector<std::pair<std::string, std::string>> &actions) {
    // The actions share the program's loom settings, so what one sets holds for those after it: a
    // --format must come before the --card it is meant for. An action that fails sets the status,
    // and the rest still run.
    int status = 0;
    for (const auto &[option, value] : actions) {
        if (isCardWeaveOption(option.c_str())) {
            if (!runCardWeaveOption(option, value)) status = 1;
            continue;
        }
        if (option == "--write-card") {
            // 103 is in the range 100 to 106 that selects a destination, here destination 3. The
            // destination and its path are set directly afterwards, so they stand whatever the
            // selection left in them.
            selectLoomFormat(103);
            loomOutput.destination = 3;
            loomOutput.otherDestination = value;
            const size_t slash = value.rfind('/');
            // "/out/flower" writes to that path and names the card "flower"; without a slash the
            // whole value is the name.
            loomCardName = slash == std::string::npos ? value : value.substr(slash + 1);
            // Emptied before the writer runs, so the "written" lines name the files of this card
            // only and not those of an earlier --write-card.
            writtenCardNames.clear();
            if (!writeCardCB(nullptr, const_cast<char *>("0"), nullptr)) {
                status = 1;
                continue;
            }
            for (const std::string &path : writtenCardNames) std::printf("written %s\n", path.c_str());
        } else if (option == "--format") {
            selectLoomFormat(std::atoi(value.c_str()));
        } else if (option == "--loom-option") {
            loomOutputCommand(std::atoi(value.c_str()));
        } else if (option == "--hook-order") {
            // The lists are worked out from the text, so the text has to be stored before the
            // update.
            hookOrderText = value;
            updateCardOrderLists();
        } else if (option == "--card") {
            if (!buildLoomCard()) {
                std::printf("card failed\n");
                continue;
            }
            buildHookTypeMap(1);
            buildHookTypeMap(0);
            const LoomCard &c = loomCard;
            std::printf("card %d %d\n", c.rows, c.rowBits);
            // One line buffer serves all rows: the loop sets every bit of it for each row, so
            // nothing is left over from the row before.
            std::string line(size_t(c.rowBits), '0');
            for (int r = 0; r < c.rows; ++r) {
                for (int b = 0; b < c.rowBits; ++b) line[size_t(b)] = char('0' + c.bit(r, b));
                std::printf("%s\n", line.c_str());
            }
            std::printf("hooktypes ");
            for (int h = 0; h < loomLayout.hooks; ++h) std::putchar('A' + c.hookTypes[size_t(h)]);
            std::printf("\n");
            if (loomLayout.weftBytes != 0) {
                std::printf("wefttypes ");
                // Eight control bits to each weft byte, held to the size of the type table: 2
                // bytes print 16 letters if the table has that many.
                for (int b = 0; b < loomLayout.weftBytes * 8 && b < kWeftControlBits; ++b)
                    std::putchar('A' + c.weftBitTypes[b]);
                std::printf("\n");
            }
            if (c.hookOrderActive) {
                std::printf("hookorder");
                for (int64_t e : c.hookOrder) std::printf(" %lld", static_cast<long long>(e));
                std::printf("\n");
            }
        }
    }
    std::fflush(stdout);
    return status;
}

// --select, --weave-op and --panel-key on the weave-assignment panel, in
// order; then every slot of the assignment that holds a weave ("slot S W H"
// and its rows, pick 0 first) and every weft letter ("letter S CODE").
int runPanelActions(const std::vector<std::pair<std::string, std::string>> &actions) {
    int status = 0;
    // The panel's keys run weave operations as the window would.
    weavePanelHooks.weaveOperation = [](int n, int) { runWeaveOperation(nullptr, std::to_string(n).c_str()); };
    for (const auto &[option, value] : actions) {
        if (option == "--select") {
            // Later actions work on the colour chosen here, so a --select applies until the next
            // one. The panel's whole-colour selection is dropped along with it.
            designImage.currentColor = std::atoi(value.c_str());
            weavePanelView.wholeColorSelected = 0;
        } else if (option == "--weave-op") {
            runWeaveOperation(nullptr, value.c_str());
        } else if (option == "--panel-key") {
            // Keys as xdotool names them: modifiers joined by '+'.
            bool ctrl = false, alt = false;
            std::string key = value;
            // Takes modifiers off the front one by one: "ctrl+alt+x" sets both flags and leaves
            // "x". A plus at position 0 is the key itself, so "ctrl++" ends with the key "+".
            // shift is dropped without a flag, and an unknown word stops the loop with the rest
            // still in the key, which then matches nothing.
            for (size_t plus; (plus = key.find('+')) != std::string::npos && plus > 0;) {
                const std::string mod = key.substr(0, plus);
                if (mod == "ctrl") ctrl = true;
                else if (mod == "alt") alt = true;
                else if (mod != "shift") break;
                key.erase(0, plus + 1);
            }
            static const std::pair<const char *, int> kNamed[] = {
                {"period", '.'}, {"space", ' '}, {"plus", '+'}, {"minus", '-'}, {"parenleft", '('},
                {"parenright", ')'}, {"comma", ','}, {"KP_Add", '+'}, {"KP_Subtract", '-'}};
            static const char *const kArrows[] = {"Left", "Right", "Up", "Down"};
            // A key of one character stands for its own byte. Longer names are looked up next, and
            // -1 remains when none fits, which leaves Delete and the arrows to be tried.
            int c = key.size() == 1 ? static_cast<unsigned char>(key[0]) : -1;
            for (const auto &[name, ch] : kNamed)
                if (key == name) c = ch;
            if (key == "Delete") {
                weavePanelDeleteKey();
            } else if (c >= 0) {
                // KP_Add and plus both arrive as '+', so the last two arguments tell the panel
                // whether the keypad key was meant.
                weavePanelCharKey(c, ctrl, alt, key == "KP_Add", key == "KP_Subtract");
            } else {
                int arrow = -1;
                for (int a = 0; a < 4; ++a)
                    if (key == kArrows[a]) arrow = a;
                // Neither a character nor an arrow: the word is reported on the output as it was
                // given, and the actions after it still run.
                if (arrow < 0) {
                    std::printf("unknown key %s\n", value.c_str());
                    status = 1;
                    continue;
                }
                weavePanelArrowKey(arrow);
            }
        }
    }
    const JacquardAssignment &a = jacquardAssignment;
    // The state is listed once, after the last action, so the effect of a single key in a row of
    // several is not shown on its own.
    for (int s = 0; s < kAssignmentSlots; ++s) {
        const BitMatrix &m = a.weaveEntries[s].matrix;
        if (m.bits && m.width > 0 && m.height > 0) {
            std::printf("slot %d %d %d\n", s, m.width, m.height);
            std::string row(size_t(m.width), '0');
            for (int y = 0; y < m.height; ++y) {
                for (int x = 0; x < m.width; ++x) row[size_t(x)] = getMatrixBit(&m, x, y) ? '1' : '0';
                std::printf("%s\n", row.c_str());
            }
        }
        if (a.slotWeftLetter[s]) std::printf("letter %d %d\n", s, a.slotWeftLetter[s]);
    }
    std::fflush(stdout);
    return status;
}

// The jacquard window's values that --set takes besides the setup keys
// ("#" before the key as on a setup line).
std::string withoutHash(const std::string &assignment) {
    // rfind with position 0 looks at the start only, so this is a test for a leading '#'. One is
    // removed; a second would stay and the key would not be recognised.
    return assignment.rfind('#', 0) == 0 ? assignment.substr(1) : assignment;
}

// The name has to be followed directly by '=', so a setup key that merely begins alike is not
// caught. These four belong to the design image, and main keeps them apart from the setup lines
// for that reason.
bool isJacquardSetting(const std::string &assignment) {
    for (const char *k : {"JAC_WEAVE_X=", "JAC_WEAVE_Y=", "JAC_DIV_X=", "JAC_DIV_Y="})
        if (withoutHash(assignment).rfind(k, 0) == 0) return true;
    return false;
}

// The value of a jacquard setting: a whole integer, else false.
bool jacquardSettingValue(const std::string &assignment, int *value) {
    const std::string a = withoutHash(assignment);
    const char *text = a.c_str() + a.find('=') + 1;
    char *end = nullptr;
    // strtol sets errno when the number is too large but does not clear it, so a value left by an
    // earlier call would look like an overflow.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Refuses a text with no digits, one with something after the number such as "12x", and one
    // that fits long but not int. main checks this while it reads the command line, so a bad value
    // ends the run before a file is opened.
    if (end == text || *end || errno || v < INT_MIN || v > INT_MAX) return false;
    *value = int(v);
    return true;
}

// Applied after the files are read, clamped as their fields clamp.
void applyJacquardSetting(const std::string &assignment) {
    const std::string a = withoutHash(assignment);
    const std::string key = a.substr(0, a.find('=') + 1);
    int v = 0;
    // The result needs no check: main has already refused an assignment whose value does not read
    // as an integer.
    jacquardSettingValue(a, &v);
    if (key == "JAC_WEAVE_X=") designImage.jacquardWeaveWidth = std::clamp(v, 1, kJacquardWeaveMax);
    if (key == "JAC_WEAVE_Y=") designImage.jacquardWeaveHeight = std::clamp(v, 1, kJacquardWeaveMax);
    // Out of range is corrected without a message: JAC_DIV_X=0 becomes 1 and 50 becomes 20.
    if (key == "JAC_DIV_X=") designImage.divisionX = std::clamp(v, 1, 20);
    if (key == "JAC_DIV_Y=") designImage.divisionY = std::clamp(v, 1, 20);
}

// What the jacquard window's commands leave: the design, its colour order,
// the seams and the thread colour sequences.
void dumpDesignCommands() {
    dumpDesignImage();
    const DesignImage &im = designImage;
    std::printf("designtype %d\ndesignsize %d %d\ncolorcount %d\ncolororder", im.imageType, im.width, im.height,
                im.designColorCount);
    for (int i = 0; i < im.designColorCount && i < 256; ++i) std::printf(" %d", im.colorOrder[0][i]);
    std::printf("\nseams %d %d\nseamacross", seamDifferenceX, seamDifferenceY);
    for (int i = 0; i < 256; ++i)
        if (seamColorsAcross[i]) std::printf(" %d", i);
    std::printf("\nseamalong");
    for (int i = 0; i < 256; ++i)
        if (seamColorsAlong[i]) std::printf(" %d", i);
    std::printf("\nsizes %d %d %d %d\nconversiontype %d\nbeeps %d\n", im.jacquardWeaveWidth, im.jacquardWeaveHeight,
                im.divisionX, im.divisionY, conversionSettings.conversionType, beepCount);
    // Record 0 holds the warp's threads and record 1 the weft's. Both lines appear even when
    // empty, unlike the "sequence" lines of dump.
    for (int side = 0; side < 2; ++side) {
        const PatternRecord &r = patternRecords[side];
        std::printf(side ? "weftsequence" : "warpsequence");
        for (int t = 0; t < r.threadCount && t < int(r.sequence.size()); ++t) std::printf(" %d", r.sequence[size_t(t)]);
        std::printf("\n");
    }
    if (DesignPalette)
        for (int i = 0; i < 256; ++i)
            if (im.imageType == 1 && im.useCounts[i] > 0)
                std::printf("palette %d %d %d %d\n", i, DesignPalette[i].screenR, DesignPalette[i].screenG,
                            DesignPalette[i].screenB);
    int weaves = 0;
    // Adds 1 for each slot whose matrix has bits, so only the number of assigned weaves is shown,
    // not which slots hold them.
    for (const WeaveEntry &w : jacquardAssignment.weaveEntries) weaves += w.matrix.bits != nullptr;
    std::printf("weaves %d\nlocked", weaves);
    for (int i = 0; i < kAssignmentPage; ++i)
        if (jacquardAssignment.lockedColors[i]) std::printf(" %d", i);
    std::printf("\n");
}

// --slot-weave SLOT FILE reads a weave file as File > Open reads it and
// moves it into the assignment slot; --slot-letter SLOT CODE sets the slot's
// weft wish (a letter, or its stored code). False after a message.
bool applySlotAction(const std::string &option, const std::string &slotText, const std::string &value) {
    char *end = nullptr;
    const long slot = std::strtol(slotText.c_str(), &end, 10);
    // strtol leaves end at the start of an empty text, where *end is 0 just as after a good
    // number, so the empty case is tested on its own. Slots run from 0 to kAssignmentSlots - 1.
    if (slotText.empty() || *end || slot < 0 || slot >= kAssignmentSlots) {
        std::fprintf(stderr, "qfabric: bad slot %s (0 to %d)\n", slotText.c_str(), kAssignmentSlots - 1);
        return false;
    }
    WeaveEntry &entry = jacquardAssignment.weaveEntries[slot];
    if (option == "--slot-letter") {
        long code = 0;
        // A single letter is turned into its stored code. Anything else has to be a whole number
        // from 0 to 255, the range of the byte it is kept in; 0 clears the wish.
        if (value.size() == 1 && std::isalpha(static_cast<unsigned char>(value[0]))) {
            code = encodeWeftLetter(value[0]);
        } else {
            code = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || code < 0 || code > 255) {
                std::fprintf(stderr, "qfabric: bad weft wish %s\n", value.c_str());
                return false;
            }
        }
        jacquardAssignment.slotWeftLetter[slot] = uint8_t(code);
        return true;
    }
    const std::string path = absolutePath(value.c_str());
    if (!openCurrentFile(path.c_str())) {
        std::fprintf(stderr, "qfabric: cannot open %s\n", path.c_str());
        return false;
    }
    // The reader knows only the weave editor, so the weave goes through it. readWeaveFile saves an
    // undo snapshot first, and the undo at the end of this function puts the editor back. That
    // pairing keeps several --slot-weave options from changing the weave that is dumped.
    const int r = readWeaveFile();
    closeCurrentFile();
    if (r != 1) {
        std::fprintf(stderr, "qfabric: no weave in %s\n", path.c_str());
        return false;
    }
    const WeaveDraftState &st = weaveState;
    // Frees what the slot held before; without it a second --slot-weave for the same slot would
    // lose the first matrix.
    freeWeaveEntry(&entry);
    if (!allocMatrix(&entry.matrix, st.ends, st.picks)) return false;
    // The bits are copied one by one into a matrix of the slot's own, because the editor's weave
    // is replaced by the undo below.
    for (int y = 0; y < st.picks; ++y)
        for (int x = 0; x < st.ends; ++x) setMatrixBit(&entry.matrix, x, y, getMatrixBit(&st.weave, x, y));
    entry.shafts = st.ends;
    // The name is copied as well, since the undo changes the string it comes from. An unnamed
    // weave leaves the entry without a name.
    if (!st.weaveName.empty()) entry.name = strdup(st.weaveName.c_str());
    // The weave editor keeps what it held before.
    undoWeave(0);
    return true;
}

// The conversion's tables after a --convert.
void dumpConversionTables() {
    std::printf("xexpansion");
    // The pointer is tested in the loop condition, so before a conversion has filled the table the
    // keyword prints with nothing after it.
    for (int k = 0; xExpansionTable && k < xExpansionLength; ++k) std::printf(" %d", xExpansionTable[k]);
    std::printf("\nyexpansion");
    for (int k = 0; yExpansionTable && k < yExpansionLength; ++k) std::printf(" %d", yExpansionTable[k]);
    std::printf("\nconversionpicks %d\nlayout", conversionPicks);
    for (int k = 0; k < weftLayoutLength; ++k) std::printf(" %d", weftLayout[k]);
    std::printf("\nweftpicks");
    for (int k = 0; k < 17; ++k) std::printf(" %d", weftPickCounts[k]);
    std::printf("\n");
    const int type = conversionSettings.conversionType;
    // conversionDone is asked here and twice below, because main calls this after any --convert,
    // even one that failed. Tables that belong to another conversion type or to an unfinished run
    // are left out.
    if (conversionDone && (type == 7 || type == 8)) {
        std::printf("weftcolours");
        for (int p = 0; p < weaveState.picks; ++p) std::printf(" %d", weaveState.weftThreadColors[size_t(p)]);
        std::printf("\ngrouping %s\n", multiWeftGroupingText.c_str());
        for (int n : multiWeftCutErrors) std::printf("cuterror %d\n", n);
    }
    // The shaded conversion's threshold matrix; the RGB conversion's table.
    const ThresholdMatrix &tm = lastThresholdMatrix;
    if (conversionDone && tm.width > 0) {
        std::printf("threshold %d %d\n", tm.width, tm.height);
        for (int y = 0; y < tm.height; ++y) {
            // The cells lie row after row: in a matrix 4 wide, x = 1, y = 2 is cell 9.
            for (int x = 0; x < tm.width; ++x)
                std::printf(x ? " %d" : "%d", tm.cells[size_t(y) * size_t(tm.width) + size_t(x)]);
            std::printf("\n");
        }
    }
    if (conversionDone && weaveCombinations && combinationCount > 0) {
        std::printf("combinations %d\n", combinationCount);
        for (int k = 0; k < combinationCount; ++k) {
            const WeaveCombination &c = weaveCombinations[k];
            std::printf("%d %d %d %d %d %d\n", c.rgb[0], c.rgb[1], c.rgb[2], c.warpShift, c.weftShift, c.slot);
        }
    }
}


// --jacquard-view: the canvas of the design at a zoom, rendered as the
// window renders it (4 bytes a pixel), written as a PPM.
int renderJacquardView(int zoom, int width, int height, const std::string &path) {
    // The limits also keep the arithmetic in range: 16384 pixels of 4 bytes make a row of 65536
    // bytes, well within int. A size that was not a number arrives from atoi as 0 and is refused
    // here.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "qfabric: bad view size %dx%d\n", width, height);
        return 2;
    }
    // -1 is refused because it is neither an enlargement (1 to 16) nor a reduction (-2 to -16); 0
    // asks for the fit.
    if (zoom != 0 && (zoom > 16 || zoom < -16 || zoom == -1)) {
        std::fprintf(stderr, "qfabric: bad zoom %d\n", zoom);
        return 2;
    }
    readJacquardViewSettings();
    JacquardImageView &v = jacquardImageView;
    // The view starts from its defaults, so only the fit flag and the zoom set below come from the
    // command line.
    v = JacquardImageView{};
    v.fitToWindow = zoom == 0;
    v.zoom = zoom == 0 ? -16 : zoom;
    recomputeJacquardCanvas();
    // The canvas for the fit replaces the one just computed from the zoom, so this has to come
    // after recomputeJacquardCanvas. It uses the image's resolution and the density setting read
    // above.
    if (v.fitToWindow) {
        int64_t cw = 1, ch = 1;
        fitJacquardCanvas(width, height, designImage.width, designImage.height, jacquardViewSettings.densityView,
                          designImage.dpiX, designImage.dpiY, &cw, &ch);
        setJacquardCanvas(cw, ch);
    }
    // Without a screen the X pixel of a palette entry is its R, G, B.
    for (int n = 0; n < 256 && DesignPalette; ++n) {
        ColorEntry &c = DesignPalette[n];
        // Red goes in the high byte: 255, 128, 0 becomes 0xff8000. The loop that writes the file
        // takes the bytes out with the same shifts, so the two must agree.
        c.pixel = uint32_t(c.screenR) << 16 | uint32_t(c.screenG) << 8 | c.screenB;
    }
    std::vector<uint32_t> frame(size_t(width) * size_t(height), 0);
    // Rendering is held to the part that the frame and the canvas share. Beyond it the frame keeps
    // its zeros, which come out as black; a canvas larger than the frame is cut at the right and
    // the bottom.
    const int w = std::min(width, v.canvasWidth), h = std::min(height, v.canvasHeight);
    // Only image types 1 and 2 with pixels are drawn. For others the picture stays black, but the
    // file is still written and the canvas numbers are printed.
    if (!designImage.pixels.empty() && (designImage.imageType == 1 || designImage.imageType == 2))
        renderJacquardImage(reinterpret_cast<uint8_t *>(frame.data()), width * 4, 4, 0, 0, w, h, v.fullCanvasHeight,
                            100000, 100000, designImage.pixels.data(), designImage.bytesPerRow, designImage.width,
                            designImage.height, designImage.imageType, getJacquardZoomFactor(100), v.rowScale);
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // The bytes are taken from the number by shifts and not from memory, so the file comes out the
    // same on a machine with another byte order.
    for (uint32_t p : frame) {
        ppm += char(p >> 16 & 255);
        ppm += char(p >> 8 & 255);
        ppm += char(p & 255);
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    // The tests run from left to right, so the file is written only if it opened. Closing counts
    // too: the data may still be in the buffer, and a full disk can show up only then.
    if (!f || std::fwrite(ppm.data(), 1, ppm.size(), f) != ppm.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "qfabric: cannot write %s\n", path.c_str());
        return 2;
    }
    std::printf("canvas %d %d\nrepeat %d %d\nrowscale %g\n", v.canvasWidth, v.canvasHeight, v.repeatX, v.repeatY,
                double(v.rowScale));
    return 0;
}

}  // namespace

// Set by --multi-image-steps while the command line is parsed, so it is in place before
// runMultiImageTool starts.
extern int multiImageToolSteps;
// An empty string among the images stands for an empty row, and the commands are those given with
// --multi-image-command, in order. The result is the exit status.
int runMultiImageTool(const std::string &folder, const std::vector<std::string> &images,
                      const std::vector<int> &commands, const char *commonDir);

// The command line is first parsed into lists without touching the program's state, apart from the
// random seed and the step limit. Then the program is configured, the files are read in order, and
// the slot, command and convert actions run. After that comes either one special output, which
// returns at once, or the full dump and then the save. Moving a step changes what later ones find
// in the shared globals.
int main(int argc, char **argv) {
    // Has to come first: the parsing below turns paths into absolute ones from this folder, and
    // start-up leaves it.
    qfabricStartFolder = qbase::currentFolder();
    // Printed titles and labels without a display.
    drawPrintText = drawPrintTextWithoutDisplay;
    std::vector<std::string> settings;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> jacquardSettings;
    std::string convertCommand;
    std::vector<std::pair<std::string, std::string>> jacquardActions;  // --command and --convert in order
    int i = 1;
    // --set and --seed are read only here, at the front of the line. The first other word ends the
    // loop, and the loop after it does not know these two.
    while (i + 1 < argc && (std::strcmp(argv[i], "--set") == 0 || std::strcmp(argv[i], "--seed") == 0)) {
        if (std::strcmp(argv[i], "--seed") == 0)
            qbase::seedRandom(unsigned(std::strtoul(argv[i + 1], nullptr, 10)));
        else if (isJacquardSetting(argv[i + 1])) {
            int v = 0;
            if (!jacquardSettingValue(argv[i + 1], &v)) {
                std::fprintf(stderr, "qfabric: bad value in %s (an integer)\n", argv[i + 1]);
                return 2;
            }
            jacquardSettings.push_back(argv[i + 1]);
        }
        else
            settings.push_back(argv[i + 1]);
        i += 2;
    }
    // These three modes take over the rest of the line and return before any configuration is
    // done, so none of the set-up further down applies to them.
    if (i < argc && isLoomNetworkOption(argv[i])) return loomNetworkMain(argv[0], settings, argc, argv, i);
    if (i < argc && isFabricBrowseOption(argv[i])) return fabricBrowseMain(argv[0], settings, argc, argv, i);
    if (i < argc && isColourwayCommand(argv[i])) return colourwayMain(argc, argv, i);
    std::string saveType, savePath;
    // Loom output actions after the files, in the order given.
    std::vector<std::pair<std::string, std::string>> loomActions;
    std::vector<std::pair<std::string, std::string>> panelActions;
    std::vector<std::vector<std::string>> slotActions;  // --slot-weave and --slot-letter in order
    std::vector<int> jacquardView;
    std::string jacquardViewPath;
    int transferStart = -1;
    std::string multiImageFolder;
    std::vector<std::string> multiImages;
    std::vector<int> multiImageCommands;  // the window's commands before the run
    // Image guessing and the weave blanket after the files.
    std::vector<std::string> guessSets, browserItems;
    int guessDepth = 0;
    bool blanket = false;
    // Each turn steps over an option and its one value. Options of another length correct i first:
    // --card takes none, so --i leaves a step of 1, while --jacquard-view takes four, so i += 3
    // gives a step of 5. A new option must do the same or the next word is read wrongly.
    for (; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--multi-image-steps") == 0 && i + 1 < argc) {
            multiImageToolSteps = std::atoi(argv[i + 1]);
            continue;
        }
        if (std::strcmp(argv[i], "--multi-image-command") == 0 && i + 1 < argc) {
            multiImageCommands.push_back(std::atoi(argv[i + 1]));
            continue;
        }
        // Takes every remaining word as an image and leaves the loop, so the loom options and the
        // two --multi-image- options have to come before it.
        if (std::strcmp(argv[i], "--multi-image") == 0) {
            // The folder and the images: the rest of the line.
            if (i + 2 >= argc) return usage();
            multiImageFolder = absolutePath(argv[i + 1]);
            // "-" leaves its row empty.
            for (int k = i + 2; k < argc; ++k)
                multiImages.push_back(std::strcmp(argv[k], "-") == 0 ? std::string() : absolutePath(argv[k]));
            break;
        }
        if (std::strcmp(argv[i], "--blanket") == 0) {
            blanket = true;
            --i;
            continue;
        }
        if (i + 1 < argc && std::strcmp(argv[i], "--guess-set") == 0) {
            guessSets.push_back(argv[i + 1]);
            continue;
        }
        if (i + 1 < argc && std::strcmp(argv[i], "--guess") == 0) {
            guessDepth = std::atoi(argv[i + 1]);
            continue;
        }
        if (i + 1 < argc && std::strcmp(argv[i], "--browser-item") == 0) {
            browserItems.push_back(absolutePath(argv[i + 1]));
            continue;
        }
        // The remaining words belong to the transfer code. Its position is only noted, because the
        // files given before it must be read first.
        if (isTransferOption(argv[i])) {
            // The conversions and transfers, alone or after the files.
            transferStart = i;
            break;
        }
        if (std::strcmp(argv[i], "--card") == 0) {
            loomActions.emplace_back("--card", "");
            --i;
            continue;
        }
        if (isCardWeaveOption(argv[i])) {
            // The words after the option are joined with blanks into one value. Stepping on by k -
            // 1 works for any number: with k = 3 the loop moves 4 words, and with k = 0 it moves
            // back one and so covers just the option.
            const int k = cardWeaveOptionArguments(argv[i]);
            if (i + k >= argc) return usage();
            std::string value;
            for (int a = 1; a <= k; ++a) value += (a > 1 ? " " : "") + std::string(argv[i + a]);
            loomActions.emplace_back(argv[i], value);
            i += k - 1;
            continue;
        }
        // From here on each option needs at least one value. An option from above whose value is
        // missing, such as --guess at the end of the line, falls through to this point and gets
        // the usage text.
        if (i + 1 >= argc) return usage();
        if (std::strcmp(argv[i], "--format") == 0 || std::strcmp(argv[i], "--loom-option") == 0 ||
            std::strcmp(argv[i], "--hook-order") == 0 || std::strcmp(argv[i], "--write-card") == 0) {
            // Only the card's path is made absolute; the other values are numbers or text and go
            // on unchanged.
            loomActions.emplace_back(argv[i], std::strcmp(argv[i], "--write-card") == 0 ? absolutePath(argv[i + 1])
                                                                                        : std::string(argv[i + 1]));
            continue;
        }
        if (std::strcmp(argv[i], "--select") == 0 || std::strcmp(argv[i], "--weave-op") == 0 ||
            std::strcmp(argv[i], "--panel-key") == 0) {
            panelActions.emplace_back(argv[i], argv[i + 1]);
            continue;
        }
        if (std::strcmp(argv[i], "--jacquard-view") == 0) {
            if (i + 4 >= argc) return usage();
            jacquardView = {std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3])};
            jacquardViewPath = absolutePath(argv[i + 4]);
            i += 3;
            continue;
        }
        if (std::strcmp(argv[i], "--slot-weave") == 0 || std::strcmp(argv[i], "--slot-letter") == 0) {
            if (i + 2 >= argc) return usage();
            slotActions.push_back({argv[i], argv[i + 1], argv[i + 2]});
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--convert") == 0) {
            // Kept only to know that a conversion was asked for, so that its tables are dumped at
            // the end. The conversions themselves run from jacquardActions, which preserves their
            // order among the --command options.
            convertCommand = argv[i + 1];
            jacquardActions.emplace_back(argv[i], argv[i + 1]);
            continue;
        }
        if (std::strcmp(argv[i], "--command") == 0) {
            jacquardActions.emplace_back(argv[i], argv[i + 1]);
            continue;
        }
        if (std::strcmp(argv[i], "--save") == 0) {
            // --save has to be followed by exactly two words that end the line, so nothing can be
            // given after it.
            if (i + 3 != argc) return usage();
            saveType = argv[i + 1];
            savePath = absolutePath(argv[i + 2]);
            break;
        }
        const std::string kind = argv[i];
        static const char *const kinds[] = {"weave",  "lifting", "threading", "denting",      "dobby",
                                            "yarn",   "colours", "fabric",    "tech",         "techsnap", "price",
                                            "pattern-warp", "pattern-weft", "loomlayout",
                                            "conversion", "palette", "palette-names", "colorlist",
                                            "design", "weave-image", "yarn-image", "wif"};
        bool known = false;
        for (const char *k : kinds) known = known || kind == k;
        // A prefix kind needs something after its colon: "load:" has 5 characters, so the word
        // must be longer. The same holds for the two xml kinds.
        known = known || (kind.rfind("load:", 0) == 0 && kind.size() > 5);
        known = known || (kind.rfind("xmllist:", 0) == 0 && kind.size() > 8);
        known = known || kind == "choose:0" || kind == "choose:1" || kind == "choose:2" || kind == "choose:card";
        known = known || (kind.rfind("xmlvalues:", 0) == 0 && kind.size() > 10);
        if (!known) return usage();
        files.emplace_back(kind, absolutePath(argv[i + 1]));
    }
    // At least one file is needed, except for the transfers, which can run alone.
    if (files.empty() && transferStart < 0) return usage();
    // The paint program is looked for beside this program, as started.
    if (const char *slash = std::strrchr(argv[0], '/'))
        programFolder = absolutePath(std::string(argv[0], size_t(slash - argv[0])));
    CommandLineSettings setupLines{settings, {}};
    // Reads the setup with the --set lines applied. It must come before anything that uses setup
    // values, and after the parsing, since it changes the folder. An error text goes out only if
    // it left one; the status is 2 either way.
    if (!startupConfiguration(argv[0], &setupLines)) {
        if (!setupLines.error.empty()) std::fprintf(stderr, "qfabric: %s\n", setupLines.error.c_str());
        return 2;
    }
    takeSelvedgeSettings();
    initWeaveDraftState();
    // Brings each yarn to the state that dump compares with, so only what the files change is
    // printed.
    for (auto &y : yarnTable) resetYarnRecord(&y);
    // Thread colours start empty, so that the dump shows what was read.
    static ColorEntry threadColours[kThreadColorSlots] = {};
    ThreadColorTable = threadColours;
    // One colourway, as at start-up.
    rebuildVariantTable();
    // One result for each file, 1 meaning read. A conversion that fails adds a 0. The exit status
    // and the permission to save both come from this list.
    std::vector<int> results;
    bool chooseOnly = false;
    bool fabricKinds = false;
    bool xmlOnly = true;
    // All files go into the same state, one after the other, so order counts: choose:card, for
    // instance, lists layouts for the ends of the weave read before it. A file that opens but does
    // not read is noted in the results and the loop goes on.
    for (const auto &[kind, path] : files) {
        xmlOnly = xmlOnly && kind.rfind("xml", 0) == 0;
        if (kind.rfind("load:", 0) == 0) {
            // The whole road of a load: the dispatcher's reader, its
            // destination and its remembered paths.
            const int type = std::atoi(kind.c_str() + 5);
            // This and the next few kinds are handled ahead of openCurrentFile, since they work
            // from a path or a folder and not from the open stream.
            const int r = loadFileByType(path.c_str(), type);
            results.push_back(r);
            fabricKinds = true;
            continue;
        }
        if (kind.rfind("xmllist:", 0) == 0 || kind.rfind("xmlvalues:", 0) == 0) {
            results.push_back(importCustomerList(kind, path));
            continue;
        }
        if (kind.rfind("choose:", 0) == 0) {
            // The menu's folder is that of the kind's remembered path.
            const std::string inFolder = path + "/?";
            const std::string which = kind.substr(7);
            if (which == "card") {
                setSetupPath(SK_PATH_LOOM, inFolder.c_str());
                fillCardLayoutList(weaveState.ends);
                for (const std::string &name : cardLayoutList) std::printf("%s\n", cardLayoutLabel(name).c_str());
            } else {
                const int fill = std::atoi(which.c_str());
                if (fill == 0) setSetupPath(SK_PATH_LOOM, inFolder.c_str());
                if (fill == 1) setSetupPath(SK_PATH_COLORS, inFolder.c_str());
                if (fill == 2) htmlOptionsPath = inFolder;
                fillFolderMenuList(fill);
                for (const FolderMenuEntry &e : folderMenuList) std::printf("%s\n", folderMenuLabel(fill, e).c_str());
            }
            chooseOnly = true;
            // Listing a menu counts as read even when the list is empty, so it cannot turn the
            // exit status to 1.
            results.push_back(1);
            continue;
        }
        if (kind == "techsnap") {
            // A TECH file into a snapshot of its own; the current fabric
            // stays as it is.
            FabricSnapshot snapshot;
            const int r = readTechFile(path.c_str(), &snapshot);
            dumpTechSnapshot(r, snapshot);
            std::printf("fabric-file %d\n", isFabricFile(path.c_str()));
            // The reader may return any positive number on success. It is brought to 1, because
            // the checks further down accept nothing else.
            results.push_back(r > 0 ? 1 : r);
            continue;
        }
        // A file that cannot be opened ends the whole run with status 2 and no dump, unlike one
        // that opens but does not read.
        if (!openCurrentFile(path.c_str())) {
            std::fprintf(stderr, "qfabric: cannot open %s\n", path.c_str());
            return 2;
        }
        // 0 means not read. The kinds below differ in what they use: some readers get the stream
        // or work on currentFile, others take the path as well, and all of them run while the file
        // is open.
        int r = 0;
        if (kind == "weave")
            r = readWeaveFile();
        else if (kind == "lifting")
            r = loadLiftingPlanChainByType(path.c_str());
        else if (kind == "threading")
            r = loadThreadingFile();
        else if (kind == "denting")
            r = loadDentingFile();
        else if (kind == "yarn")
            r = readYarnFile();
        else if (kind == "fabric")
            r = readFabricFile();
        else if (kind == "tech")
            r = loadTechFile();
        else if (kind == "price")
            r = readPriceSection(currentFile.stream, 1, 1);
        else if (kind == "pattern-warp" || kind == "pattern-weft")
            r = readStoredPattern(kind == "pattern-weft" ? 1 : 0, nullptr, currentFile.stream);
        else if (kind == "design")
            r = loadDesignImageByType(path.c_str());
        else if (kind == "weave-image")
            r = loadWeaveImage(path.c_str());
        else if (kind == "yarn-image")
            r = loadYarnImage(path.c_str(), 0);
        else if (kind == "wif")
            r = readsAsWif(path.c_str()) ? loadWifByType(path.c_str()) : readFabricFile();
        else if (kind == "palette")
            r = loadPaletteByType(path.c_str());
        else if (kind == "palette-names")
            r = loadPaletteNamesByType(path.c_str());
        else if (kind == "colorlist")
            r = loadColorListByType(path.c_str());
        else if (kind == "conversion")
            r = readConversionSettings(currentFile.stream);
        else if (kind == "loomlayout") {
            char *value = nullptr;
            // As with the yarn file, the first line is read before the section reader is called,
            // and an empty file gives 0.
            r = readTrimmedLine(currentFile.stream, 1, sharedLineBuffer, &value) ? readLoomLayoutSection() : 0;
        } else if (kind == "dobby")
            r = readBinaryDobbyFile(currentFile.stream, baseName(path).c_str(), 1);
        else
            r = readColorTable(0, ThreadColorTable, currentFile.stream, 0);
        closeCurrentFile();
        results.push_back(r);
        // Decides whether dumpFabric runs. The kinds left out, such as weave or yarn, are covered
        // by dump and by the smaller dumps after it.
        fabricKinds = fabricKinds || kind == "fabric" || kind == "tech" || kind == "price" || kind == "loomlayout" ||
                      kind == "pattern-warp" || kind == "pattern-weft" || kind == "wif";
    }
    // The transfers replace the dump, and their result is the exit status; a file that did not
    // read does not change it. The output is flushed first so that what was printed so far comes
    // out ahead of what follows.
    if (transferStart >= 0) {
        std::fflush(stdout);
        return runTransferOptions(argc, argv, transferStart);
    }
    // Customer lists print their entries while they are read, so a dump of the untouched weave
    // would only add noise. One file of another kind is enough to bring the full dump back.
    if (xmlOnly) {
        std::fflush(stdout);
        for (int r : results)
            if (r != 1) return 1;
        return 0;
    }
    // Snapshots only: their dumps are all there is to show.
    bool snapshotsOnly = true;
    for (const auto &f : files) snapshotsOnly = snapshotsOnly && f.first == "techsnap";
    if (snapshotsOnly) {
        std::fflush(stdout);
        for (int r : results)
            if (r != 1) return 1;
        return 0;
    }
    for (const auto &j : jacquardSettings) applyJacquardSetting(j);
    // Addresses into the setup table and not copies: a setting changed later is seen by the
    // jacquard code without linking again.
    jacquardLinks.partialConversion = &setupValues[SK_PARTIAL_CONVERSION].i[0];
    jacquardLinks.reduceWindowResize = &setupValues[SK_REDUCE_WINDOW_RESIZE].i[0];
    jacquardLinks.messageText = message;
    designDriverHooks.sortByPopularity = &setupValues[SK_SORT_JAC_COLORS_POPULARITY].i[0];
    // The conversions read the noise matrix from the run tree beside the tool.
    if (const char *slash = std::strrchr(argv[0], '/'))
        commonDir = absolutePath(std::string(argv[0], size_t(slash - argv[0]))) + "/../common";
    // The driver's numbers from a window command are reported, not run.
    jacquardLinks.handOver = [](const char *command) {
        std::printf("driver %s\n", command);
        return true;
    };
    for (const auto &a : slotActions)
        if (!applySlotAction(a[0], a[1], a[2])) return 2;
    bool designCommands = false;
    // Commands and conversions run in the order given, so a command can prepare the design for the
    // conversion after it.
    for (const auto &[option, value] : jacquardActions) {
        if (option == "--command") {
            designCommands = true;
            convertImageCommand(value.c_str());
            continue;
        }
        runConversion(value.c_str());
        // A failed conversion adds a 0, which later makes the exit status 1 and keeps --save from
        // writing. One that succeeds adds nothing.
        if (!conversionDone) results.push_back(0);
    }
    if (!multiImageFolder.empty()) {
        // The loom output settings first (--format and the rest), then the run.
        for (const auto &a : loomActions)
            if (a.first != "--card" && runLoomActions({a}) != 0) return 1;
        return runMultiImageTool(multiImageFolder, multiImages, multiImageCommands, commonDir.c_str());
    }
    // From here to the chooser the first action present wins and the others are not run: guess or
    // blanket, view, panel, loom, menu list. Each returns in place of the dump, so a --save on the
    // same line is not carried out.
    if (guessDepth > 0 || blanket) return guessOrBlanket(guessDepth, guessSets, blanket, browserItems);
    if (!jacquardView.empty()) {
        const int viewStatus = renderJacquardView(jacquardView[0], jacquardView[1], jacquardView[2], jacquardViewPath);
        if (viewStatus != 0) return viewStatus;
        // Even when the picture was written, a file that did not read makes the status 1. The
        // branches below follow the same rule after their own status.
        for (int r : results)
            if (r != 1) return 1;
        return 0;
    }
    if (!panelActions.empty()) {
        const int panelStatus = runPanelActions(panelActions);
        if (panelStatus != 0) return panelStatus;
        for (int r : results)
            if (r != 1) return 1;
        return 0;
    }
    if (!loomActions.empty()) {
        const int loomStatus = runLoomActions(loomActions);
        if (loomStatus != 0) return loomStatus;
        for (int r : results)
            if (r != 1) return 1;
        return 0;
    }
    if (chooseOnly) {
        std::fflush(stdout);
        for (int r : results)
            if (r != 1) return 1;
        return 0;
    }
    // The full dump, reached only when no special output was asked for. The parts after it depend
    // on the kinds of file that were read.
    dump(results);
    bool loads = false;
    for (const auto &f : files) loads = loads || f.first.rfind("load:", 0) == 0;
    if (loads) {
        // The remembered paths the loads wrote.
        std::printf("loadtype %d\n", currentLoadType);
        // The JD&N notes and fil-coupe mode, when an archive gave them.
        if (!jdnNoteTexts[0].empty() || !jdnNoteTexts[1].empty() || jdnFilCoupe)
            std::printf("jdn-notes %s|%s\njdn-fil-coupe %d\n", jdnNoteTexts[0].c_str(), jdnNoteTexts[1].c_str(),
                        jdnFilCoupe);
        // kSetupKeys and setupValues share one numbering, so k finds both the name and the value.
        // Only keys that begin with PATH_ and hold something are shown.
        for (int k = 0; k < SK_COUNT; ++k)
            if (std::strncmp(kSetupKeys[k].key, "PATH_", 5) == 0 && !setupValues[k].path.empty())
                std::printf("path %s%s\n", kSetupKeys[k].key, setupValues[k].path.c_str());
        if (!htmlOptionsPath.empty()) std::printf("path html options %s\n", htmlOptionsPath.c_str());
    }
    if (fabricKinds) dumpFabric();
    bool designKind = false;
    for (const auto &f : files) designKind = designKind || f.first == "design";
    // dumpFabric prints the design itself, so it is printed here only when that did not run.
    if (designKind && !fabricKinds) dumpDesignImage();
    bool paletteKind = false;
    for (const auto &f : files)
        paletteKind = paletteKind || f.first == "palette" || f.first == "palette-names" || f.first == "colorlist";
    if (paletteKind) dumpPalette();
    bool conversionKind = false;
    for (const auto &f : files) conversionKind = conversionKind || f.first == "conversion";
    // dumpFabric also prints the conversion settings, but only with a design loaded. The test
    // repeats exactly that condition, so they appear once: here when it was not met, there when it
    // was.
    if (conversionKind && !(fabricKinds && designImage.loaded)) dumpConversion();
    bool liftingKind = false;
    for (const auto &f : files) liftingKind = liftingKind || f.first == "lifting";
    if (liftingKind) {
        // The per-pick level controls a loom file can carry.
        std::printf("switches");
        // Runs over 3 to 10, the numbers under which dumpFabric prints the variable patterns.
        for (int k = 3; k <= 10; ++k) std::printf(" %d", patternKindEnabled[k]);
        std::printf("\nweft-density-levels");
        // Nine levels lie in consecutive unit fields, here 10 to 18 and for the pile height 49 to
        // 57. A field that has no value gives a null pointer and prints as 0.
        for (int k = 0; k < 9; ++k) std::printf(" %g", unitFieldValue(10 + k) ? *unitFieldValue(10 + k) : 0.0);
        std::printf("\nfabric-weft-density %g\nloom-speed-levels", unitFieldValue(30) ? *unitFieldValue(30) : 0.0);
        for (int k = 0; k < 9; ++k) std::printf(" %d", fabricProperties.varLoomSpeedValues[k]);
        std::printf("\nwarp-tension-levels");
        for (int k = 0; k < 9; ++k) std::printf(" %d", fabricProperties.varWarpTensionValues[k]);
        std::printf("\npile-height-levels");
        for (int k = 0; k < 9; ++k) std::printf(" %g", unitFieldValue(49 + k) ? *unitFieldValue(49 + k) : 0.0);
        std::printf("\n");
    }
    // The effect tables of the yarns.
    for (int n = 0; n < kYarnRecords; ++n) {
        const YarnRecord &y = yarnTable[n];
        // A record may carry sizes without a table or a table without entries; both are skipped,
        // so the loops below have something to read.
        if (!y.effectTable || y.effectSamples <= 0 || y.effectEntries <= 0) continue;
        std::printf("effect %d %d %d\n", n, y.effectSamples, y.effectEntries);
        for (int e = 0; e < y.effectEntries; ++e) {
            // Entries follow each other with effectSamples bytes each: in a table of 8 samples,
            // byte 3 of entry 2 is byte 19. Each entry becomes one line of hexadecimal.
            for (int i = 0; i < y.effectSamples; ++i) std::printf("%02x", y.effectTable[size_t(e) * y.effectSamples + i]);
            std::printf("\n");
        }
    }
    if (!convertCommand.empty()) dumpConversionTables();
    if (designCommands) dumpDesignCommands();
    std::fflush(stdout);
    bool allRead = true;
    // Only a 1 counts as read; another positive result does not.
    for (int r : results) allRead = allRead && r == 1;
    // A file that did not load leaves nothing to save: the target stays as
    // it was.
    if (!savePath.empty() && !allRead) {
        std::fprintf(stderr, "qfabric: %s not written: a file was not read\n", savePath.c_str());
        return 1;
    }
    if (!savePath.empty()) {
        // TYPE or TYPE:FORMAT.
        char *end = nullptr;
        // "2:3" is type 2 with format 3, and "2" alone has format 0. strtol stops at the first
        // character that is not part of the number, so end shows whether a colon follows, or
        // whether there was a number at all.
        const long type = std::strtol(saveType.c_str(), &end, 10);
        const long format = *end == ':' ? std::strtol(end + 1, nullptr, 10) : 0;
        // A yarn read by the yarn kind is thread colour 0's.
        currentSaveColour = 0;
        // The format: the weave format of type 1, the colour format of type 2.
        if (type == 1 || type == 5) saveWeaveFormat = int(format);
        // As the program holds them: the thread colours from the pattern texts.
        bool fabricFile = false;
        for (const auto &f : files) fabricFile = fabricFile || f.first == "fabric";
        if (type == 1 && format == 1 && fabricFile) applyPatternAction(0, 0);
        if (type == 2) saveColourFormat = int(format);
        // Emptied before the writer runs, so the text reported after a refusal is from this save.
        saveRefusalText.clear();
        // The viewer exports: no browser from the tool; their folder is the
        // HTML path's, or the target's when none is set.
        viewerFollowUps = 0;
        if (viewerExportNamesItself(int(type))) {
            bool htmlSet = false;
            // Looks at the --set lines and not at the setup value, because the setup file may name
            // a folder of its own. Only a PATH_HTML= given on the command line keeps the target
            // from being used.
            for (const std::string &line : settings) htmlSet = htmlSet || line.rfind("PATH_HTML=", 0) == 0;
            if (!htmlSet) setSetupPath(SK_PATH_HTML, savePath.c_str());
            // The textures go through the print library's file writers.
            printSettings.printerSlotCount = initPrintLib(commonDir.c_str()) + 1;
        }
        // The image exports: design image, yarn effect image, texture.
        if (end != saveType.c_str() && isImageSaveType(int(type)))
            return saveImageByType(int(type), int(format), savePath) == 1 ? 0 : 1;
        // -2 means that no writer was called or that the writer refused: the type had no digits,
        // or a format was given for a type that takes none, as only 1, 2 and 5 do here. Type 5
        // shares the weave format of type 1.
        const int r = end == saveType.c_str() || (format != 0 && type != 1 && type != 2 && type != 5)
                          ? -2
                          : writeFileByType(savePath, int(type));
        // 1 is the only success. For -2 the refusal text is shown if there is one, for -1 message
        // 143, and for any other value message 146. Each of them ends with status 1.
        if (r != 1) {
            // 143: no temporary file; 146: a write failed; the target is kept.
            std::fprintf(stderr, "qfabric: %s not written: %s\n", savePath.c_str(),
                         r == -2 ? (saveRefusalText.empty() ? "no writer for this type" : saveRefusalText.c_str())
                                 : message(r == -1 ? 143 : 146));
            return 1;
        }
    }
    // The dump is printed even when a file did not read, so a script has to go by this status and
    // not by whether there was output.
    return allRead ? 0 : 1;
}
