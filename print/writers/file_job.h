// What the file writers that take their rows top-down keep of a job, and the
// steps of a band and of the job's end that they share.
#pragma once

#include "../core/internal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qprint {

struct FileJob {
    int type = -1;
    int width = 0, height = 0;
    int rowsDone = 0;
    bool active = false;  // initPrint succeeded
    Spool spool;
    std::vector<uint8_t> conv;  // a converted row

    // Ends the job: the spool is handed on or dropped (see finishSpool) and
    // the row buffer is freed. Returns the job's result code.
    int finish(int cancel, bool writeFailed) {
        int code = finishSpool(spool, cancel, writeFailed, active);
        active = false;
        conv = {};
        return code;
    }

    // The checks every band passes first: it has rows, a job is running and
    // the job takes its type. 0 when the band passes.
    int bandRefusal(const void *data, int bandType) const {
        if (!data) return PRINT_ERR_DATA;
        if (!active) return PRINT_ERR_DATA;
        if (bandType > type) return PRINT_ERR_TYPE;
        return PRINT_OK;
    }

    // The rows of a band still to be written: rows past the image height are
    // dropped. -1 when the band's first row or row count is negative.
    int rowsToTake(int firstRow, int rowCount) const {
        if (firstRow < 0 || rowCount < 0) return -1;
        return std::min(rowCount, height - rowsDone);
    }

    // A band row as palette indexes: an indexed row as it is; bilevel bits
    // become the entries `set` (ink) and `clear` in the row buffer.
    const uint8_t *indexRow(const uint8_t *src, int bandType, uint8_t set, uint8_t clear) {
        if (bandType != PRINT_BILEVEL) return src;
        bitsToBytes(src, width, set, clear, conv.data());
        return conv.data();
    }
};

}  // namespace qprint
