/*
 * Runs user-configured commands, either waiting for the result or in the background. Background
 * starts meet in startInBackground, which records the pid; reapShellCommands later collects ended
 * children and notes watched commands the shell could not run. Those names wait in
 * commandsNotStarted until takeCommandsNotStarted hands them over.
 */
#include "fabric/shell_commands.h"

#include "qbase/process.h"

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>

std::string floppyEmulatorCommand;

namespace {
struct BackgroundCommand {
    pid_t pid;
    std::string watchedCommand;  // empty: not watched
};
std::vector<BackgroundCommand> backgroundCommands;
std::vector<std::string> commandsNotStarted;

// Starts argv in the background and keeps its pid for reapShellCommands.
pid_t startInBackground(const std::vector<std::string> &argv, const std::string &watchedCommand = {}) {
    // Reaping at each start keeps ended children from piling up when nobody else calls the reaper.
    reapShellCommands();
    const pid_t pid = qbase::spawnProgram(argv);
    if (pid > 0) backgroundCommands.push_back({pid, watchedCommand});
    return pid;
}

std::vector<std::string> shellArgv(const char *command, const std::vector<std::string> &args) {
    // "sh" fills $0, so `args` begin at $1. With "lpr -s" and the argument "my file", the shell
    // runs lpr -s "$@" and the name stays one word.
    std::vector<std::string> argv{"/bin/sh", "-c", std::string(command) + " \"$@\"", "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}
}  // namespace

int runShellCommand(const char *command, const std::vector<std::string> &args) {
    if (!command) return -1;
    qbase::ProcessResult r = qbase::runUserCommand(command, args);
    // The shell ran but found no such command (status 127): a failed command.
    if (!r.started) return r.exitCode == 127 ? 0 : -1;
    return r.ok() ? 1 : 0;
}

pid_t startShellCommand(const char *command, const std::vector<std::string> &args) {
    if (!command) return -1;
    return startInBackground(shellArgv(command, args));
}

// A positive pid only says that the shell started; whether it found the command shows once it has
// ended.
pid_t startWatchedShellCommand(const char *command, const std::vector<std::string> &args) {
    if (!command || qbase::commandWords(command).empty()) return -1;
    return startInBackground(shellArgv(command, args), command);
}

std::vector<std::string> takeCommandsNotStarted() {
    reapShellCommands();
    std::vector<std::string> taken;
    // The swap empties the shared list, so a failure is handed over once.
    taken.swap(commandsNotStarted);
    return taken;
}

// No shell here: the command is split into words and `args` follow unchanged.
pid_t startProgramCommand(const char *command, const std::vector<std::string> &args) {
    std::vector<std::string> argv = qbase::commandWords(command ? command : "");
    if (argv.empty()) return -1;
    argv.insert(argv.end(), args.begin(), args.end());
    return startInBackground(argv);
}

void (*browserStartFailed)(const char *command) = nullptr;

bool startBrowserCommand(const char *command, const std::string &link) {
    std::vector<std::string> args;
    if (!link.empty()) args.push_back(link);
    if (startProgramCommand(command, args) > 0) return true;
    if (browserStartFailed)
        browserStartFailed(command ? command : "");
    else
        std::printf("The web browser did not start: %s\n", command && *command ? command : "no browser command is set");
    return false;
}

int reapShellCommands() {
    auto ended = [](const BackgroundCommand &c) {
        int status = 0;
        // WNOHANG returns 0 for a child still running, which stays listed. An error drops the
        // entry too, since there is nothing left to wait for.
        const pid_t r = waitpid(c.pid, &status, WNOHANG);
        // The shell's "not found" (127) and "cannot execute" (126).
        if (r == c.pid && !c.watchedCommand.empty() && WIFEXITED(status) &&
            (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126))
            commandsNotStarted.push_back(c.watchedCommand);
        return r == c.pid || r < 0;
    };
    backgroundCommands.erase(std::remove_if(backgroundCommands.begin(), backgroundCommands.end(), ended),
                             backgroundCommands.end());
    return int(backgroundCommands.size());
}
