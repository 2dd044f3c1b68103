// Layout texts as foreign fabric files bring them: arbitrary texts, layout
// modes, group sizes and weave sizes through the parse, and the text through
// normalising. The first six bytes choose modes and sizes, the rest splits at
// the first newline into the warp and weft texts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "simulation/render/thread_positions.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initWeaveDraftState();
        return true;
    }();
    (void)once;
    if (size < 6) return 0;
    WeaveDraftState &st = weaveState;
    st.ends = 1 + data[0] % 200 + (data[4] & 0x80 ? 3000 : 0);
    st.picks = 1 + data[1] % 200;
    doubleLayout.side[0].mode = data[2] % 3;
    doubleLayout.side[1].mode = (data[2] / 3) % 3;
    groupEnds = 1 + data[3] % 30;
    groupPicks = 1 + (data[3] / 30) % 30;
    st.warpLayers = 1 + data[4] % 16;
    st.weftLayers = 1 + data[5] % 16;
    doubleLayout.side[0].selectedLayer = data[5] % 25;
    const std::string rest(reinterpret_cast<const char *>(data + 6), size - 6);
    const size_t cut = rest.find('\n');
    st.warpLayout = rest.substr(0, cut);
    st.weftLayout = cut == std::string::npos ? "" : rest.substr(cut + 1);
    setSpacingText(0, st.weftLayout.substr(0, 40));
    for (size_t i = 0; i < 65535 && i < st.warpThreadColors.size(); ++i) {
        st.warpThreadColors[i] = uint8_t(i * 7 % 25);
        st.weftThreadColors[i] = uint8_t(25 + i * 3 % 25);
    }
    parseDoubleLayout();
    for (int s = 0; s < 2; ++s) {
        const DoubleLayoutSide &d = doubleLayout.side[s];
        const int threads = s == 0 ? st.ends : st.picks;
        int seen = 0;
        for (int p = 0; p < d.endPosition(); ++p)
            if (d.isThread(p)) ++seen;
        if (seen != threads) __builtin_trap();
    }
    std::string text = st.warpLayout;
    text.resize(std::strlen(text.c_str()));
    normaliseLayoutText(text.data());
    return 0;
}
