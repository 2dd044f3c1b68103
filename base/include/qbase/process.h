// Running outside programs.
//
// Command text from the settings is the user's own and may use shell syntax;
// file names and every other outside text travel as separate arguments and are
// never pasted into a command line. Redirections are done here, in-process.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace qbase {

struct Redirect {
    std::string stdinPath;   // empty: inherit
    std::string stdoutPath;  // empty: inherit
    std::string stderrPath;  // empty: inherit; "-" joins stdout
    bool appendStdout = false;
};

struct ProcessResult {
    bool started = false;   // false: the program could not be started at all
    bool signaled = false;  // ended by a signal
    int exitCode = -1;      // exit status when it ended normally
    bool ok() const { return started && !signaled && exitCode == 0; }
};

// Runs argv[0] (looked up in PATH) with the given arguments and waits for it.
ProcessResult runProgram(const std::vector<std::string> &argv, const Redirect &io = {});

// Runs the user's command text through /bin/sh with `args` as "$@":
//   /bin/sh -c 'COMMAND "$@"' sh ARG...
// The command may carry its own options, quotes and pipes; the arguments are
// never interpreted by the shell.
ProcessResult runUserCommand(const std::string &command, const std::vector<std::string> &args,
                             const Redirect &io = {});

// The words of a command text that is run without a shell: blanks and tabs
// part the words; single or double quotes keep blanks inside a word and are
// dropped. Nothing else is special. Empty for an empty or blank text.
std::vector<std::string> commandWords(const std::string &command);

// Runs argv[0] (looked up in PATH) with no input, its output and error
// output read through a pipe while it runs (a talkative program never waits
// on a full pipe) into `output`, of which the last `keep` bytes or more
// stay; waits for it.
ProcessResult runProgramCapturing(const std::vector<std::string> &argv, std::string *output, size_t keep = 4096);

// What a program said, as a message shows it: `text` without its final line
// breaks and blanks and, when longer than `keep` bytes, only its last `keep`
// bytes after "..." (the last words say why).
std::string lastWordsOf(std::string text, size_t keep = 1024);

// Starts a program without waiting; returns its pid, or -1 (also when the
// program cannot be found or executed).
pid_t spawnProgram(const std::vector<std::string> &argv, const Redirect &io = {});

// Waits for a pid started by spawnProgram.
ProcessResult waitProgram(pid_t pid);

}  // namespace qbase
