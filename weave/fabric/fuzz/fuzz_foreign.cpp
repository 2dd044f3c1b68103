// The readers of other systems' fabric files and of the customer lists on
// arbitrary bytes. FUZZ_PART: 0 the MOST weave member, 1 the MOST colour
// member, 2 JD&N INF lines, 3 JD&N NDL lines, 4 a NedGraphics parameter
// file, 5 a customer code list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/foreign_fabrics.h"
#include "fabric/small_imports.h"
#include "fabric_common/text_tags.h"
#include "fabric/yarn_file.h"
#include "weave_editor/weave_state.h"

#ifndef FUZZ_PART
#define FUZZ_PART 0
#endif

namespace {

// The loop runs one step past the last byte, so the text after the final newline is also handed
// over: "a\nb" gives "a" and "b", "a\n" gives "a" and an empty line, and empty input gives one
// empty line.
void eachLine(const uint8_t *data, size_t size, void (*take)(char *)) {
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            // Each line gets its own writable buffer of exactly its length plus the terminator; a
            // zero byte inside the line stays and ends the C string early.
            std::vector<char> buf(line.begin(), line.end());
            buf.push_back('\0');
            take(buf.data());
            line.clear();
        } else {
            line += char(data[i]);
        }
    }
}

// The counts carry over from line to line within one input, so they are reset before each run.
int glbCount = 0, addCount = 0;
void ndlLine(char *line) { readJdnNdlLine(line, &glbCount, &addCount); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string listFile;
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initTextTagLengths();
        initWeaveDraftState();
        static ColorEntry table[kThreadColorSlots] = {};
        ThreadColorTable = table;
        for (auto &y : yarnTable) resetYarnRecord(&y);
        char name[] = "/tmp/fuzz-list-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        listFile = name;
        // The handler is registered after listFile is constructed, so at exit it runs before that
        // string is destroyed.
        std::atexit([] { unlink(listFile.c_str()); });
        return true;
    }();
    (void)once;
    if (FUZZ_PART == 2) {
        eachLine(data, size, readJdnInfLine);
        return 0;
    }
    if (FUZZ_PART == 3) {
        glbCount = addCount = 0;
        freeNdlTables();
        eachLine(data, size, ndlLine);
        freeNdlTables();
        return 0;
    }
    if (FUZZ_PART == 5) {
        // Mode "wb" truncates, so a shorter input keeps no tail of the previous one.
        if (FILE *f = std::fopen(listFile.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        CodeNameList list{nullptr, 0};
        ImportReport report;
        importCodeListXml(&list, "VelmorCustomerImport", listFile.c_str(), 0, &report);
        freeCodeNameList(&list);
        return 0;
    }
    // A zero length can make fmemopen fail, so one byte is claimed instead; the size check below
    // keeps it from being read.
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size ? size : 1, "rb");
    if (!f) return 0;
    if (size) {
        if (FUZZ_PART == 0) readMostWeaveMember(f);
        if (FUZZ_PART == 1) readMostColourMember(f);
        if (FUZZ_PART == 4) {
            std::string warp, weft;
            readNedGraphicsLayers(f, &warp, &weft);
        }
    }
    std::fclose(f);
    return 0;
}
