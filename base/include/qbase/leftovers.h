// What a killed save leaves behind, recognised and swept.
//
// Every temporary file a save makes beside its target is named
// ".<name>.part<pid>.XXXXXX" (pid: the process that made it) and is held by
// that process with an exclusive flock for as long as it writes; the private
// temporary folder of a process is "velmor-<pid>-XXXXXX", held the same way.
// A file or folder of this user whose maker is no longer running and whose
// lock nobody holds is a leftover: the next save into its folder, or the next
// start of a program, removes it. Nothing a live process holds is touched.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace qbase {

// Makes a new temporary file for a save of `target` in the target's folder,
// after sweeping that folder's leftovers (with `sweep`: writers of many
// small files into one folder, such as a cache, leave it off): mode 0600,
// close-on-exec, locked exclusively while the descriptor stays open. The
// descriptor (its path into `temp`), or -1 with errno set.
int openSaveTemp(const std::string &target, std::string &temp, bool sweep = true);

// True when the file name `name` (no folder) is that of a save's temporary
// file; `pid` gets the process that made it.
bool isSaveTempName(const std::string &name, pid_t *pid = nullptr);
// True when the folder name `name` is that of a private temporary folder
// made by a process of this suite; `pid` gets the process that made it.
bool isPrivateTempDirName(const std::string &name, pid_t *pid = nullptr);

// True when `name` is "<prefix><pid><separator>XXXXXX" (XXXXXX: six letters
// or digits, as mkstemp makes them); `pid` gets the pid.
bool isPidTempName(const std::string &name, const std::string &prefix, char separator, pid_t *pid = nullptr);
// True when `name` is "<prefix>XXXXXX", a name that names no maker.
bool isRandomTempName(const std::string &name, const std::string &prefix);

// Creates the file "<pathPrefix><pid>.XXXXXX" (this process's id, mode 0600,
// close-on-exec) locked from the start, so that no sweep takes it while the
// descriptor or a copy of it stays open; `path` gets its name. The
// descriptor, or -1.
int openPidTempFile(const std::string &pathPrefix, std::string &path);

// Removes the save leftovers in `folder`: the user's own regular files named
// as above whose maker has ended and whose lock nobody holds. The number
// removed.
int sweepSaveLeftovers(const std::string &folder);

// The same walk for files named by another rule: `isLeftoverName` tells a
// name of the kind and gives the process that made the file (0: a name of an
// earlier form that names no maker; such a file goes only when nobody holds
// it and it was untouched for a day). A file goes when it is the user's own
// regular file, nobody holds its lock and its maker has ended, or, with
// `ownToo`, is this process (whose live files are held by their own locks).
// The number removed.
int sweepLeftoversNamed(const std::string &folder, bool (*isLeftoverName)(const std::string &name, pid_t *maker),
                        bool ownToo = false);

// Removes, under the temporary base folder (setTempBase, else $TMPDIR or
// /tmp), the private folders of this user's ended processes with what they
// hold (partial spool files among it), and empty private folders of the
// earlier form ("velmor-XXXXXX") untouched for a day. The number removed.
int sweepTempLeftovers();

// At a program's start: the temporary folders, then each folder's save
// leftovers.
void sweepLeftoversAtStart(const std::vector<std::string> &folders);

}  // namespace qbase
