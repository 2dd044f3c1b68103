// The fabric state the fabric-section fuzz targets read into, made once per
// process: output to /dev/null, text tags, the weave draft, a thread-colour
// table, fresh yarn records and the colourway table.
#pragma once

#include <cstdio>

#include "colour/colour_tables.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric_common/text_tags.h"
#include "fabric/yarn_file.h"
#include "weave_editor/weave_state.h"

inline bool prepareFabricFuzzState() {
    static const bool ready = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initTextTagLengths();
        initWeaveDraftState();
        static ColorEntry table[kThreadColorSlots] = {};
        ThreadColorTable = table;
        for (auto &y : yarnTable) resetYarnRecord(&y);
        rebuildVariantTable();
        return true;
    }();
    return ready;
}
