// The main of a shared test program (Q_TEST_BATCH=ON): the test programs of a
// folder built as one. Each program's name is a link to it; started by that
// name, it runs the tests defined in that program's own sources, as the
// program built alone would. The table of programs and their sources is
// generated with the shared program (q_batch_make_program).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern const char *const qBatchBuildDir;
extern const char *const qBatchTable[];

namespace {

// A source's path as a test records it (absolute, or relative to the build
// folder where it was compiled), made comparable with the table's.
std::string normalPath(const char *file) {
    std::filesystem::path path(file);
    if (path.is_relative()) path = std::filesystem::path(qBatchBuildDir) / path;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : canonical).string();
}

}  // namespace

int main(int argc, char **argv) {
    const std::string self = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string();
    bool filtered = std::getenv("GTEST_FILTER") != nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_filter", 14) == 0 || std::strncmp(argv[i], "-gtest_filter", 13) == 0)
            filtered = true;
    ::testing::InitGoogleTest(&argc, argv);

    // Every source of every program, to its program.
    std::map<std::string, std::string> owner;
    std::vector<std::string> programs;
    bool known = false;
    for (const char *const *entry = qBatchTable; *entry; ++entry) {
        const std::string program = *entry;
        programs.push_back(program);
        known = known || program == self;
        for (++entry; *entry; ++entry) owner[normalPath(*entry)] = program;
    }
    if (!known) {
        std::fprintf(stderr, "%s: no test program of this name is built into this shared program; it holds:\n",
                     self.c_str());
        for (const std::string &program : programs) std::fprintf(stderr, "  %s\n", program.c_str());
        return 2;
    }

    std::string filter;
    int own = 0;
    int lost = 0;
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo &test = *suite.GetTestInfo(t);
            const std::string name = std::string(test.test_suite_name()) + "." + test.name();
            const auto found = owner.find(normalPath(test.file()));
            if (found == owner.end()) {
                std::fprintf(stderr, "%s: test %s (defined in %s) belongs to no test program of this shared program\n",
                             self.c_str(), name.c_str(), test.file());
                ++lost;
            } else if (found->second == self) {
                if (own++) filter += ':';
                filter += name;
            }
        }
    }
    if (lost) return 2;
    if (!own) {
        std::fprintf(stderr, "%s: none of the tests of this shared program is defined in this program's sources\n",
                     self.c_str());
        return 2;
    }
    if (!filtered) GTEST_FLAG_SET(filter, filter);
    return RUN_ALL_TESTS();
}
