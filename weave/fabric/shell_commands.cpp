#include "fabric/shell_commands.h"

#include "qbase/process.h"

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>

std::string floppyEmulatorCommand;

namespace {
std::vector<pid_t> backgroundCommands;

// Starts argv in the background and keeps its pid for reapShellCommands.
pid_t startInBackground(const std::vector<std::string> &argv) {
    reapShellCommands();
    const pid_t pid = qbase::spawnProgram(argv);
    if (pid > 0) backgroundCommands.push_back(pid);
    return pid;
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
    std::vector<std::string> argv{"/bin/sh", "-c", std::string(command) + " \"$@\"", "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return startInBackground(argv);
}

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
    auto ended = [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    };
    backgroundCommands.erase(std::remove_if(backgroundCommands.begin(), backgroundCommands.end(), ended),
                             backgroundCommands.end());
    return int(backgroundCommands.size());
}
