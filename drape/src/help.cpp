#include "drape/help.h"

#include <thread>
#include <unistd.h>
#include <vector>

#include "drape/configuration.h"
#include "qbase/process.h"

namespace {

constexpr const char *kProductText = "Linux X11 Motif";

}  // namespace

std::string drapeHelpDocument()
{
    std::string name = std::string("../pdf/mantel-") + helpLanguageCode() + ".pdf";
    if (access(name.c_str(), R_OK) == 0) return name;
    // The maker's address, whatever the setup's web address (tag 103, the
    // page footer's) says.
    std::string address = kDrapeMakerWebAddress;
    if (!address.empty() && address.back() != '/') address += '/';
    return address + name.substr(3);  // "pdf/mantel-XX.pdf" below the address
}

pid_t startDrapeHelpProgram(int n)
{
    const DrapeSettings &s = drapeSettings();
    std::string command, argument;
    if (n == 0) {
        command = s.browserCommand;
        argument = kDrapeMakerWebAddress;
    } else if (n == 1) {
        command = s.pdfViewerCommand;
        argument = drapeHelpDocument();
    } else {
        return -1;
    }
    // The command text is the user's and may carry options; the argument is
    // passed as "$1", never read by the shell.
    pid_t pid = qbase::spawnProgram({"/bin/sh", "-c", command + " \"$@\"", "sh", argument});
    if (pid > 0) std::thread([pid] { qbase::waitProgram(pid); }).detach();
    return pid;
}

std::string drapeAboutText(bool sharedMemoryInUse, bool pixmaps)
{
    return drapeTitleString() + " " + std::to_string(32) + "bits " + kProductText + "\n" + __DATE__ + " " + __TIME__ +
           "   MIT-SHM: " + drapeMessage(sharedMemoryInUse ? 656 : 657) + "   Pixmaps: " +
           drapeMessage(pixmaps ? 656 : 657) + "\n" + drapeMessage(1001) + "\n" + drapeMessage(3) + "\n" +
           drapeSettings().owner;
}
