// The help menu's actions without X: the web page and the help PDF are shown
// by the configured outside programs, the about text is built here.
#pragma once

#include <string>
#include <sys/types.h>

// The help PDF: "../pdf/mantel-<code>.pdf", or the same name below the web
// address when that file is not readable.
std::string drapeHelpDocument();

// Starts the web browser with the web address (0) or the PDF viewer with the
// help PDF (1), not waiting; the child is reaped when it ends. The command is
// the user's setting; the address or path is one argument of its own. Returns
// the child's pid, or -1 when it could not be started or n is neither.
pid_t startDrapeHelpProgram(int n);

// The about text of the information window.
std::string drapeAboutText(bool sharedMemoryInUse, bool pixmaps);
