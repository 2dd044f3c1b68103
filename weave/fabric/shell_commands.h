// Running the user's tool commands (settings such as FORMAT_FLOPPY_COMMAND=).
// The command text is the user's own and may use shell syntax; file names,
// addresses and other outside text go in as separate arguments ("$@").
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// Runs the command through the shell with `args` and waits. 1 when it ended
// normally with status 0; 0 for another status or a signal; -1 when no shell
// could be started.
int runShellCommand(const char *command, const std::vector<std::string> &args = {});

// Starts the command in the background (no shell "&"); the child is reaped by
// reapShellCommands. Returns its pid, or -1.
pid_t startShellCommand(const char *command, const std::vector<std::string> &args = {});
// Reaps the background commands that have ended; returns how many still run.
int reapShellCommands();

// The floppy-emulator command: the program-wide command that reads the
// emulator's slots; the dispatcher runs it with "-diskclear".
extern std::string floppyEmulatorCommand;
