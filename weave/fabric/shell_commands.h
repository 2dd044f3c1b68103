// Shell commands and deferred commands of the weaving program, the first word
// of a name and the compact number writer of the WebGL export. Commands run
// through the project's one runner: the command text is the user's own, file
// names travel as arguments of their own.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs the user's command text through the shell with `args` ("$@" of the
// command) and waits. 1 when it ended normally with status 0; 0 with another
// status, a signal, or a program the shell could not find; -1 when no shell
// could be started.
int runShellCommand(const char *command, const std::vector<std::string> &args = {});
// The same with the command as a string.
int runShellCommandWith(const std::string &command, const std::vector<std::string> &files);

// Starts the command in the background (no shell "&"); the child is reaped by
// reapShellCommands. Returns its pid, or -1.
pid_t startShellCommand(const char *command, const std::vector<std::string> &args = {});
// startShellCommand for a program the user waits to see (a document viewer,
// a web browser): when the shell finds no such program or cannot run it (it
// ends with status 127 or 126), reapShellCommands keeps the command text for
// takeCommandsNotStarted. -1, and nothing started, for an empty or blank text.
pid_t startWatchedShellCommand(const char *command, const std::vector<std::string> &args = {});
// The texts of the watched commands that could not be started, reaped since
// the last call, oldest first; the list is emptied.
std::vector<std::string> takeCommandsNotStarted();
// Starts the program a command text names, without a shell: the text's words
// (qbase::commandWords: blanks part them, quotes keep blanks inside one) and
// then `args`, each an argument of its own. In the background, reaped by
// reapShellCommands. Its pid, or -1 for an empty text or a program that
// cannot be started.
pid_t startProgramCommand(const char *command, const std::vector<std::string> &args = {});
// Starts a browser command on a page: startProgramCommand with `link` as its
// one argument (none when empty). When it cannot start, browserStartFailed
// gets the command (the program shows the error dialog with it); without
// that hook a line on standard output says so. True when started.
bool startBrowserCommand(const char *command, const std::string &link);
extern void (*browserStartFailed)(const char *command);
// Reaps the background commands that have ended; returns how many still run.
int reapShellCommands();

// The floppy-emulator command: the program-wide command that reads the
// emulator's slots; the dispatcher runs it with "-diskclear".
extern std::string floppyEmulatorCommand;

// A command armed for later: the command text and its file arguments apart;
// `background` starts it without waiting for it to end.
struct DeferredCommand {
    std::string command;
    std::vector<std::string> files;
    bool background = false;
};
// Xt time-out call-back: runs the command (an owned DeferredCommand) and
// deletes it.
void runCommandLaterCB(void *clientData, unsigned long *id);

// The six-entry table of the WebGL export: entry 0 the command, 1..5 file
// paths (empty: none). The command's own arguments (the page's link) travel
// apart from its text; a command with arguments is started in the
// background.
struct ExportWaitTable {
    std::string entries[6];
    std::vector<std::string> arguments;
};
extern ExportWaitTable exportWaitTable;
extern int exportWaitTries;
// Hooks: re-arming the time-out and the clock (tests inject them).
extern void (*armExportTimer)(unsigned long milliseconds, void (*callback)(void *, unsigned long *), void *data);
extern long (*exportClock)();
// 1: the export into the 3D viewer library is on (command 278).
extern int exportTo3dLibrary;
// Xt time-out call-back (client data: &exportWaitTable): runs the command
// once the last named file was written within 20 seconds, or after the 40th
// look.
void waitForExportFilesCB(void *clientData, unsigned long *id);

// The text up to its first blank, at most 30 characters.
const char *firstWordOfName(const char *text);
// The value with at most `decimals` decimals, "0." written as "." ("-0." as
// "-.").
void writeCompactFloat(FILE *stream, int decimals, double value);
