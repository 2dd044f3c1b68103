// The start-up configuration of the weaving program: installation folder,
// built-in settings, the setup file search, the message table, data paths and
// the settings handed to the loader and print libraries. Logic only.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "motifc/userhost.h"  // hostName, userName, the date texts, captureUserHostDate

extern char productName[50];
extern char softwareName[50];
extern char versionTag[50];
extern std::string commonDir;
extern std::string desktopDir;
extern std::string dataRoot;
extern std::string tmpDir;
extern std::string profileDir;
extern std::string serverLogIn, serverLogOut;
extern int workerCount;
// Fabric weights without the losses (the gross weight mode of the report).
extern int grossWeightMode;
extern int setupFileRead;
extern int fontTestCharacters[30];
extern std::string browserStartFolders[50];
extern int rememberedWindowSizes[20][2];
extern std::string setupFilePath;  // the setup file that was found, or empty
// What the start found wrong with the user's setup file and recent-file
// lists, one text a file (its name and the cause), for the window.
extern std::vector<std::string> startupSettingsWords;

// Paths kept for the browse-and-load functions and the save dialogs.
extern std::string cardPathCopy, imagePathCopy, cardDirectory, otherSavePath;

struct FibreCodeList {
    std::string text;   // the list as read, empty when none
    int count = 0;
};
extern FibreCodeList fibreCodeList;
// The screen colour profile is screenProfileCube (colour/colour_match.h).

// Settings from a driver's command line ("--set KEY=VALUE"): applied right
// after the setup file, as lines of it, before anything is derived from the
// settings. A refused one ends the start-up with false and its reason in
// `error`.
struct CommandLineSettings {
    std::vector<std::string> lines;
    std::string error;
};
bool startupConfiguration(const char *programPath, CommandLineSettings *settings = nullptr);
void setDefaultDataPaths();
void completeDataPaths();
// The default data folders under dataRoot (dataRoot's own first), one each.
std::vector<std::string> userDataFolders();
// Makes the missing ones of userDataFolders(), mode 0700, when HOME names a
// folder; a folder that cannot be made is printed with the reason. The count
// made.
int makeUserDataFolders();
void parseFontTestCharacters();
void loadFibreCodeList();

// The processor count clamped to 1..32 (0 or an error gives 1).
int clampWorkerCount(long online);
// The program path with symbolic links resolved (relative targets against
// the link's own folder).
std::string resolveProgramPath(const char *path);
// Hands the tool commands and writer options to the loader and print
// libraries (those that are linked).
void handSettingsToLibraries();
void handSettingsToPrintLibrary();
void handSoftwareNameToPrintLibrary();
