// Card transfer by floppy disk and USB floppy emulator: reading a floppy (or a
// range of emulator slots) into a result folder that the load dialog shows,
// joining the numbered volumes of a packed card file, and writing the card
// files of a multi-card job to a series of floppies or to consecutive
// emulator slots.
//
// Every folder is private (mode 0700, made below the process's temporary
// folder): one per read, the result folder (kept until the next read or the
// program's end) and one per write job, where the card files wait. The
// outside tools (the DOS copy and format commands of the settings, the
// Stäubli conversion tool) get file names as arguments of their own; the
// emulator device is read and written here, at the slot's offset.
#pragma once

#include <string>
#include <vector>

// Emulator geometry: slot n starts at n x 1536 KB and is 1440 KB long.
constexpr long long kEmulatorSlotStride = 1536LL * 1024;
constexpr long long kEmulatorSlotSize = 1440LL * 1024;
// A volume of a packed card file: 8 header bytes, then at most this much.
constexpr long long kFloppyVolumeData = 1457656;
constexpr int kFloppyVolumeMax = 50;
// The multi-floppy window: 20 card lines and three buttons.
constexpr int kMultiFloppyCards = 20;
constexpr int kMultiFloppyWidgets = 23;

// The settings a transfer reads.
struct TransferSettings {
    std::string copyCommand;    // COPY_TO_DOS_COMMAND= (mtools' mcopy)
    std::string formatCommand;  // FORMAT_FLOPPY_COMMAND=
    std::string device;         // FLOPPY_EMULATOR_DEVICE= (the user's text; may use shell syntax)
    int capitalSuffix = 0;      // CAPITAL_SUFFIX_CAM=
    int cardFormat = 0;         // CAM_FORMAT= of the loom layout
    int destination = 0;        // JAC_DST= (4 several floppies, 6 the emulator)
    std::string dataDir;        // the program's data folder: empty slot images, the Stäubli tool
    std::string staubliTool;    // the Stäubli conversion tool ("": the one in dataDir)
};
// The settings as the program holds them now.
TransferSettings currentTransferSettings();
// The program's data folder for the transfer ("" : the common folder).
extern std::string transferDataDir;
std::string transferDataFolder();
// The Stäubli conversion tool: the settings' own, else the one in the data
// folder.
std::string staubliToolPath(const TransferSettings &s);

// A private folder (mode 0700) below the process's temporary folder; "" when
// it cannot be made.
std::string makePrivateFolder(const char *stem);
// Removes a folder and what it holds without following links; 1 done.
int removeFolderTree(const std::string &path);
// The regular files of a folder, sorted by name.
std::vector<std::string> folderFiles(const std::string &folder);

// ---- reading --------------------------------------------------------------
struct FloppyReadState {
    std::string receiving;  // what one read copies lands here
    std::string result;     // what the load dialog shows
    int flag = 0;           // set by every successful read step
};
extern FloppyReadState floppyRead;

// Step 1 of a read: clears the flag and makes a fresh receiving folder.
int beginFloppyRead();
// One read of the floppy in drive a: (n 0 every file, 1 a series, 2 only
// "*.gz"); 1 when the copy succeeded (the flag is set), 0 otherwise.
int readFloppyOnce(int n, const TransferSettings &s);
// After a read of a series: unpacks packed files and says whether a further
// floppy is to come (a volume, or a large ".ep" file).
bool floppyNeedsMore();
// The end of every read: with the flag the receiving folder becomes the
// result folder (the old one removed), the volumes are joined; the receiving
// folder goes. Returns the result folder ("" when nothing was read).
std::string finishFloppyRead();
// Reads emulator slots first..last into the receiving folder and finishes
// the read. Returns how many slots gave files (0: the caller rings the bell).
int readFloppyEmulatorRange(int first, int last, const TransferSettings &s);
// The emulator read range of the floppy window's spin entries (the window
// side keeps them).
void floppyEmulatorReadRange(int *first, int *last);
// The device named by the setting: the text itself, or what the shell makes
// of it when it holds shell syntax.
std::string resolveEmulatorDevice(const std::string &setting);

// Joins the volumes found in `folder` into the packed card file and unpacks
// it to ".jc5". 1 joined, 0 no volume there, -1 refused (no joined file).
int joinFloppyVolumes(const std::string &folder);

// ---- the multi-floppy write ----------------------------------------------
struct MultiFloppyState {
    std::vector<std::string> cards;  // card names, at most 20
    std::string extra;               // the extra file, written last ("" none)
    int current = 0;                 // the current index
    std::string folder;              // the write job's folder (the cards wait here)
    std::string lines[kMultiFloppyCards + 1];  // the card lines' texts (index 20: the extra file)
};
extern MultiFloppyState multiFloppy;

// The write job's folder, made on first use; "" when it cannot be made.
std::string multiFloppyFolder();
// Case 5 and 6: a card name (while fewer than 20) and the extra file.
void addMultiFloppyCard(const std::string &name);
void setMultiFloppyExtra(const std::string &name);
// Case 4: removes the job's folder with its files and empties the list.
void clearMultiFloppy();
// A card name that may go to a floppy: no '/', not starting with '.'.
bool acceptableCardName(const std::string &name);
// The name on the floppy: for card format 2 the last two letters "EA"
// (CAPITAL_SUFFIX_CAM= on) or "ea".
std::string floppyTargetName(const std::string &name, const TransferSettings &s);
// The line text of the window before writing (case 1).
std::string multiFloppyLineText(int i, const TransferSettings &s);
// Case 7 for a card: formats a floppy and copies the card (and the extra
// file); the line gets its result. 1 written.
int writeCardToFloppy(int i, const TransferSettings &s);
// One floppy (destination 0): the written card files copied to drive a:
// with the copy command. 1 all copied.
int copyCardsToFloppy(const std::vector<std::string> &paths, const TransferSettings &s);
// Case 7, second button: formats a floppy. 1 done.
int formatFloppy(const TransferSettings &s);
// Case 7, third button: copies every card to the Desktop folder. 1 all.
int copyCardsToDesktop(const std::string &desktop);
// Case 8 for a card: the card into emulator slot start + i. 1 written.
int writeCardToEmulator(int i, int startSlot, const TransferSettings &s);
// Case 8 after the last card of formats 5 and 6: the extra file into slot
// start + count. 1 written.
int writeExtraToEmulator(int startSlot, const TransferSettings &s);
// 1 when `device` may take slot `slot`: a block device or a regular file
// that holds the slot's end.
int emulatorTargetHolds(const std::string &device, int slot);

// " -i IMAGE" for the emulator (destination 6): the arguments to append.
void addEmulatorImageOption(std::vector<std::string> &args, const std::string &image, const TransferSettings &s);
