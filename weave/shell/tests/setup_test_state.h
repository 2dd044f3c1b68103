// The setup state that tests of the setup-file reader and writer start from:
// the built-in defaults with data root "/data/" and four workers, a 1920 x
// 1080 screen, nothing pending, and the writer's root check answered with an
// ordinary user.
#pragma once

#include "fabric_common/text_tags.h"
#include "iconio/qiconio.h"
#include "shell/setupfile.h"
#include "shell/units.h"

namespace setuptest {

inline void resetSetupState()
{
    initTextTagLengths();
    setSetupDefaults("/data/", 4);
    *getIconCacheDays() = 100;
    imageExportFormat = 0;
    savePathsFlag = 0;
    restartAfterSave = 0;
    setupWriteLinks = SetupWriteLinks{};
    setupWriteLinks.effectiveUid = [] { return 1000u; };  // the writer refuses to run as root
    screenWidthPixels = 1920;
    screenHeightPixels = 1080;
}

}  // namespace setuptest
