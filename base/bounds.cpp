/*
 * Measures what is left of a stream by seeking to its end and back, and weighs a claimed size
 * against it.
 */
#include "qbase/bounds.h"

#include <sys/types.h>

namespace qbase {

int64_t streamBytesLeft(FILE *f) {
    if (!f) return -1;
    const off_t pos = ftello(f);
    if (pos < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f);
    // Seeks back before `end` is tested, so a failed ftello still restores the position.
    if (fseeko(f, pos, SEEK_SET) != 0 || end < 0) return -1;
    return end > pos ? int64_t(end - pos) : 0;
}

bool claimFitsStream(uint64_t claim, FILE *f, int64_t outPer) {
    if (claim <= uint64_t(kAlwaysPlausibleBytes)) return true;
    const int64_t left = streamBytesLeft(f);
    if (left < 0) return true;
    return claim <= uint64_t(expansionBound(left, outPer));
}

}  // namespace qbase
