/*
 * Starts other programs, waits for them and collects their exit state or output. The run functions
 * build an argument list, start it through spawnWithActions with file actions that set up
 * descriptors 0 to 2, and end in waitProgram, which reaps the child. A pid from spawnProgram has
 * to be passed to waitProgram by the caller, or the ended child stays as a zombie. No shell is
 * involved except in runUserCommand.
 */
#include "qbase/process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qbase {

namespace {

// An empty path leaves that descriptor as inherited. File actions run in the order added, so
// stdout must be set before "-" copies it to stderr; the other way round, stderr would go to the
// old stdout.
bool addRedirections(posix_spawn_file_actions_t *fa, const Redirect &io) {
    if (!io.stdinPath.empty() &&
        posix_spawn_file_actions_addopen(fa, 0, io.stdinPath.c_str(), O_RDONLY, 0) != 0)
        return false;
    if (!io.stdoutPath.empty()) {
        int flags = O_WRONLY | O_CREAT | (io.appendStdout ? O_APPEND : O_TRUNC);
        if (posix_spawn_file_actions_addopen(fa, 1, io.stdoutPath.c_str(), flags, 0600) != 0)
            return false;
    }
    if (io.stderrPath == "-") {
        if (posix_spawn_file_actions_adddup2(fa, 1, 2) != 0) return false;
    } else if (!io.stderrPath.empty()) {
        if (posix_spawn_file_actions_addopen(fa, 2, io.stderrPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600) != 0)
            return false;
    }
    return true;
}

// Starts argv[0] (looked up in PATH) with the file actions `fa`; -1 when
// it cannot be started.
pid_t spawnWithActions(const std::vector<std::string> &argv, const posix_spawn_file_actions_t *fa) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which must stay unchanged until the spawn returns.
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns its error number, so any nonzero value is a failure, not just a
    // negative one.
    if (posix_spawnp(&pid, args[0], fa, nullptr, args.data(), environ) != 0) pid = -1;
    return pid;
}

}  // namespace

// Splits at blanks, tabs and newlines outside quotes. Quotes join what they touch and may make an
// empty word: a "b c"d '' gives three words, a, b cd and an empty one. A backslash is an ordinary
// character, and an unclosed quote runs to the end of the text.
std::vector<std::string> commandWords(const std::string &command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

pid_t spawnProgram(const std::vector<std::string> &argv, const Redirect &io) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const pid_t pid = addRedirections(&fa, io) ? spawnWithActions(argv, &fa) : -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

ProcessResult waitProgram(pid_t pid) {
    ProcessResult r;
    // Zero or a negative number would make waitpid take some other child, so the -1 of a failed
    // spawn stops here.
    if (pid <= 0) return r;
    int status = 0;
    pid_t w;
    do {
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    // Without a status for this child the result keeps its initial values.
    if (w != pid) return r;
    r.started = true;
    if (WIFSIGNALED(status)) {
        r.signaled = true;
    } else if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
        // posix_spawnp reports a program that could not be executed as 127.
        if (r.exitCode == 127) r.started = false;
    }
    return r;
}

ProcessResult runProgram(const std::vector<std::string> &argv, const Redirect &io) {
    return waitProgram(spawnProgram(argv, io));
}

ProcessResult runProgramCapturing(const std::vector<std::string> &argv, std::string *output, size_t keep) {
    if (output) output->clear();
    if (argv.empty() || argv[0].empty()) return {};
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copies made on 1 and 2 do not
    // carry the flag.
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, ends[1], 1);
    posix_spawn_file_actions_adddup2(&fa, ends[1], 2);
    const pid_t pid = spawnWithActions(argv, &fa);
    posix_spawn_file_actions_destroy(&fa);
    // While this process held a write end, the read loop would never see the end of the output.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return {};
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(ends[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, size_t(n));
        // Trims only past twice keep, so that not every block moves the text: with keep 1000, 2001
        // bytes shrink to the last 1000. The output can therefore hold up to 2000 bytes, not
        // exactly keep.
        if (text.size() > 2 * keep) text.erase(0, text.size() - keep);
    }
    close(ends[0]);
    if (output) *output = std::move(text);
    // Waiting comes after the pipe is drained; a child blocked on a full pipe would never end.
    return waitProgram(pid);
}

std::string lastWordsOf(std::string text, size_t keep) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // The dots come on top of keep, so the result can be keep + 3 bytes long.
    if (text.size() > keep) text = "..." + text.substr(text.size() - keep);
    return text;
}

ProcessResult runUserCommand(const std::string &command, const std::vector<std::string> &args,
                             const Redirect &io) {
    // Mend of unsafe input: the file names go in as the shell's arguments
    // ("$@"), never into the command text, so a name with quotes, blanks
    // or ";" is a name and not a command.
    std::vector<std::string> argv{"/bin/sh", "-c", command + " \"$@\"", "sh"};
    // The "sh" before these fills $0, so the first file name becomes $1 and is part of "$@";
    // without it that name would be lost.
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, io);
}

}  // namespace qbase
