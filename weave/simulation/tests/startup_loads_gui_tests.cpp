// What the fabric view's first exposure loads besides the fabric, in the
// running program under Xvfb: the loom layout file of "PATH_LOOM=" when
// fabrics do not carry their own layout, and nothing of it when they do.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <unistd.h>
#include <string>

#include "fabric/fabric_state.h"
#include "jacquard/loom_layout.h"

extern uint8_t fabricModified;

namespace {

using namespace inproc;

std::string reportPath;

void walkStartUp() {
    std::ofstream out(reportPath);
    pump(300ms);
    out << "hooks " << loomLayout.hooks << "\n";
    out << "weftbytes " << loomLayout.weftBytes << "\n";
    out << "fileoperation " << fileOperationActive() << "\n";
    out << "modified " << int(fabricModified) << "\n";
    out.close();
    _exit(0);
}

}  // namespace

TEST(StartUpLoads, TheLoomLayoutOfThePathUnlessFabricsCarryIt) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir loom;
    const std::string layout = loom.file("dobby.lay");
    qtest::writeFile(layout, std::string("#LOOM_LAYOUT\n#NO_HOOKS=2688\n#WEFT_BYTES=8\n#END\n"));
    for (int carried : {0, 1}) {
        qtest::TempDir home;
        const std::string setup = "#PATH_LOOM=" + layout + "\n#SAVE_LOOM_LAYOUT_IN_FABRIC=" +
                                  std::to_string(carried) + "\n#END\n";
        const Walk walk = runQuilloWalk(server, home, setup, walkStartUp, &reportPath);
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        auto r = walk.report;
        EXPECT_EQ(r["hooks"], carried ? "1344" : "2688") << carried;
        EXPECT_EQ(r["weftbytes"], carried ? "0" : "8") << carried;
        // The load is over: the flag is down and the fabric unmodified.
        EXPECT_EQ(r["fileoperation"], "0");
        EXPECT_EQ(r["modified"], "0");
    }
}
