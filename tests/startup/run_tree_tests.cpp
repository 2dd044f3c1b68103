// The programs and libraries of the run tree find their libraries beside
// them and in the system's folders only: no search path of theirs names the
// folder they happen to be started from (an empty entry does), so a library
// left in a user's folder is never loaded in place of the suite's own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qtest.h"

namespace {

// The RUNPATH and RPATH entries `readelf -d` shows for an ELF file.
std::vector<std::string> searchPaths(const std::string &file) {
    std::string out;
    if (qtest::run({"readelf", "-d", file}, &out) != 0) return {};
    std::vector<std::string> paths;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("(RUNPATH)") == std::string::npos && line.find("(RPATH)") == std::string::npos) continue;
        const size_t open = line.find('['), close = line.rfind(']');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const std::string list = line.substr(open + 1, close - open - 1);
        size_t start = 0;
        while (true) {
            const size_t colon = list.find(':', start);
            paths.push_back(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return paths;
}

bool isElf(const std::string &file) {
    char head[4] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(head, 4) && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

}  // namespace

TEST(RunTree, NoLibrarySearchPathNamesTheStartFolder) {
    if (!qtest::haveTool("readelf")) GTEST_SKIP() << "readelf is not installed";
    int checked = 0;
    for (const char *sub : {"/bin", "/lib"}) {
        for (const std::string &file : qtest::listFiles(qtest::runDir() + sub)) {
            if (!isElf(file)) continue;
            ++checked;
            for (const std::string &path : searchPaths(file)) {
                SCOPED_TRACE(file);
                EXPECT_FALSE(path.empty()) << "an empty entry searches the start folder";
                EXPECT_TRUE(path[0] == '/' || path.rfind("$ORIGIN", 0) == 0) << path;
            }
        }
    }
    // quillo, mantel, pictol, the drivers and the suite's shared libraries.
    EXPECT_GE(checked, 8);
}
