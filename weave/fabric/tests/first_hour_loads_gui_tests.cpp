// What a new user still met in the first hour, walked in the running program
// under Xvfb with a fresh home (no setup file) and files in a folder
// "Mušter dossier é":
// - the yarns of a WIF draft opened as a fabric, saved as a fabric file and
//   opened again are the same yarns, every field of them;
// - a file named on the command line that does not open is named in the
//   error dialog with its cause, in the words File > Open uses;
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;
using inproc::pumpUntil;
using namespace std::chrono_literals;

const char *const kFolder = "Mušter dossier é";
std::string reportPath, folder, screenshot;
std::vector<std::string> wifPaths;

// ---- WIF yarns through a fabric file ----------------------------------------

// Every field of a yarn that a fabric file holds, and its twist direction.
std::string yarnFields(int n) {
    const YarnRecord &y = yarnTable[n];
    std::string t = yarnDefinitionText(y, "A", nullptr, 0);
    t += "twist direction " + std::to_string(int(y.twistDirection));
    for (char &c : t)
        if (c == '\n') c = '|';
    return t;
}

// The colours the fabric's warp and weft patterns use.
std::vector<int> usedColours() {
    bool used[50] = {};
    for (int side = 0; side < 2; ++side) {
        const PatternRecord &p = patternRecords[side];
        for (int i = 0; i < p.threadCount && size_t(i) < p.sequence.size(); ++i)
            if (p.sequence[size_t(i)] < 50) used[p.sequence[size_t(i)]] = true;
    }
    std::vector<int> colours;
    for (int c = 0; c < 50; ++c)
        if (used[c]) colours.push_back(c);
    return colours;
}

void wifYarnsWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    for (size_t k = 0; k < wifPaths.size(); ++k) {
        const std::string &wif = wifPaths[k];
        const std::string fabric = wif.substr(0, wif.size() - 4) + ".qlf";
        loadFileByType(wif.c_str(), kLoadFabric);
        pump(500ms);
        const std::vector<int> colours = usedColours();
        std::map<int, std::string> before;
        for (int c : colours) before[c] = yarnFields(c);
        const int written = writeFileByType(fabric, kLoadFabric);
        loadFileByType(fabric.c_str(), kLoadFabric);
        // The colour editor shows the current colour's yarn again.
        pump(800ms);
        std::string changed;
        for (int c : colours)
            if (yarnFields(c) != before[c]) changed += " " + std::to_string(c) + ": " + before[c] + " -> " + yarnFields(c);
        const std::string id = std::to_string(k);
        out << "wif" << id << " " << colours.size() << " " << written << "\n";
        out << "changed" << id << " " << (changed.empty() ? "none" : changed) << "\n";
        if (!colours.empty()) {
            const YarnRecord &y = yarnTable[colours.front()];
            out << "first" << id << " " << int(y.stretch) << " " << y.metallicZoom << " " << int(y.fibreCount) << " "
                << int(y.fibrePercent[0]) << " " << char(y.twistDirection) << " " << int(y.countUnit) << "\n";
        }
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// ---- a file named on the command line ---------------------------------------

// A compound string's text, line ends as '|'.
std::string textOf(XmString s) {
    std::string out;
    XmStringContext context;
    if (!s || !XmStringInitContext(&context, s)) return out;
    unsigned int length = 0;
    XtPointer value = nullptr;
    XmStringComponentType type;
    while ((type = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END) {
        if ((type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT) && value)
            out.append(static_cast<char *>(value), length);
        if (type == XmSTRING_COMPONENT_SEPARATOR) out += '|';
        XtFree(static_cast<char *>(value));
        value = nullptr;
    }
    XmStringFreeContext(context);
    return out;
}

bool shown(Widget w) { return w && XtIsManaged(w); }

// The error dialog's text once the start-up load is over ("-": none).
void commandLineWalk() {
    std::ofstream out(reportPath);
    pumpUntil([] { return shown(slot(kSlotErrorDialog)); }, 4000ms);
    pump(300ms);
    std::string text = "-";
    if (shown(slot(kSlotErrorDialog))) {
        XmString s = nullptr;
        XtVaGetValues(slot(kSlotErrorDialog), XmNmessageString, &s, nullptr);
        text = textOf(s);
        XmStringFree(s);
    }
    out << "error " << text << "\n";
    if (!screenshot.empty()) {
        XSync(XtDisplay(topLevel), False);
        pump(300ms);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + screenshot});
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// quillo started as `uid` (not the super-user) with `file` on its command
// line, HOME the fresh folder `home`; the walk's report.
std::map<std::string, std::string> runAsUser(const qtest::XvfbServer &server, const qtest::TempDir &home, uid_t uid,
                                             gid_t gid, const std::string &file) {
    reportPath = home.file("report");
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("HOME", home.path().c_str(), 1);
        if (!freopen(home.file("out").c_str(), "w", stdout)) _exit(3);
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(5);
        setenv("USER", "nobody", 1);
        startupDoneHook = commandLineWalk;
        std::vector<std::string> words{qtest::runDir() + "/bin/quillo", file, "-nosplash"};
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        quilloMain(int(words.size()), argv.data());
        _exit(4);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << qtest::readText(home.file("out"));
    std::map<std::string, std::string> report;
    std::ifstream in(reportPath);
    std::string key, value;
    while (in >> key && std::getline(in, value)) report[key] = value.empty() ? value : value.substr(1);
    return report;
}

}  // namespace

TEST(FirstHourLoads, WifYarnsKeepEveryFieldThroughAFabricSaveAndReopen) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    wifPaths.clear();
    for (const char *name : {"many color liftplan and zeros.wif", "two color multiple treadles.wif"}) {
        const std::string text = qtest::readText(qtest::testdataDir() + "/wif/desired_basic_wif/" + name);
        ASSERT_FALSE(text.empty()) << name;
        wifPaths.push_back(folder + "/" + name);
        ASSERT_TRUE(qtest::writeFile(wifPaths.back(), text));
    }
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", wifYarnsWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    for (int k = 0; k < 2; ++k) {
        const std::string id = std::to_string(k);
        // Both sides have yarns of their own, and the save wrote.
        EXPECT_NE(r["wif" + id].substr(0, 2), "0 ") << r["wif" + id];
        EXPECT_EQ(r["wif" + id].substr(r["wif" + id].size() - 2), " 1") << r["wif" + id];
        EXPECT_EQ(r["changed" + id], "none");
        // What the draft does not give is what a yarn made in the program
        // has: stretch and metallic zoom 100 %, one fibre, S twist; the
        // count stays in the unit it was shown in.
        EXPECT_EQ(r["first" + id], "100 100 1 1 S 0");
    }
}


TEST(FirstHourLoads, AFileOnTheCommandLineThatDoesNotOpenIsNamedWithItsCause) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    qtest::writeFile(folder + "/empty.qlf", "");
    qtest::writeFile(folder + "/cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
    qtest::writeFile(folder + "/coupé.qlf", "# Fabric\n#\n#\n100 100\n#BINDING\n#DIM=4 4,4\n#BETMAP=1");
    ASSERT_EQ(mkdir((folder + "/a folder.qlf").c_str(), 0755), 0);
    const std::string damaged = "The fabric file is damaged.|";
    const struct {
        const char *name;
        std::string error;
    } cases[] = {
        {"missing.qlf", std::string("Path not found|") + folder + "/missing.qlf: " + std::strerror(ENOENT)},
        {"a folder.qlf", std::string("Not a regular file|") + folder + "/a folder.qlf: " + std::strerror(EISDIR)},
        {"coupé.qlf", damaged + folder + "/coupé.qlf: the file is damaged or ends early"},
        {"empty.qlf", damaged + folder + "/empty.qlf: the file is empty"},
        {"cut.png", damaged + folder + "/cut.png: the file cannot be read to its end"},
    };
    for (const auto &c : cases) {
        screenshot = c.name == cases[0].name ? "first_hour_command_line.png" : "";
        const inproc::Walk w = inproc::runQuilloWalk(server, home, "", commandLineWalk, &reportPath, folder + "/" + c.name);
        EXPECT_TRUE(w.exitedCleanly()) << c.name << " " << w.status << "\n" << w.output << w.errors;
        EXPECT_EQ(w.report.count("error") ? w.report.at("error") : "?", c.error) << c.name;
    }
}

TEST(FirstHourLoads, AFileTheUserMayNotReadOnTheCommandLineIsNamedWithItsCause) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const passwd *pw = getpwnam("nobody");
        if (!pw) GTEST_SKIP() << "no user nobody";
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        if (access(qtest::runDir().c_str(), R_OK | X_OK) != 0) GTEST_SKIP();
    } else {
        GTEST_SKIP() << "the user's start needs the tests to run as root";
    }
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-ac"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, files;
    folder = files.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string locked = folder + "/fermé.qlf";
    qtest::writeFile(locked, "# Fabric\n");
    for (const std::string &p : {home.path(), files.path()}) EXPECT_EQ(chown(p.c_str(), uid, gid), 0);
    qtest::run({"chown", "-R", std::to_string(uid) + ":" + std::to_string(gid), files.path()});
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const auto report = runAsUser(server, home, uid, gid, locked);
    EXPECT_EQ(report.count("error") ? report.at("error") : "?",
              "The file cannot be opened for reading.|" + locked + ": " + std::strerror(EACCES));
}
