// The weaving program's own setup-file reader and writer, for the test of
// the ".velmor" both programs share:
//   quillo_setup_tool write HOME   writes HOME/.velmor with a few values set
//   quillo_setup_tool dump FILE    reads FILE and writes every setting to stdout
#include "fabric_common/text_tags.h"
#include "iconio/qiconio.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "setup_test_state.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    setuptest::resetSetupState();
    if (!std::strcmp(argv[1], "write")) {
        setSetupStr(SK_MESSAGES_FILE, "eng.txt");
        setSetupInt(SK_XFT_STATUS, 1, 1);  // italic
        setSetupInt(SK_XFT_STATUS, 0, 2);
        setSetupInt(SK_PRINT_XFT_STATUS, 0, 0);
        setSetupInt(SK_PRINT_XFT_STATUS, 1, 1);  // bold captions
        setSetupStr(SK_FONT_XFT, "DejaVu Serif");
        return saveSetupFile(argv[2]) == SetupSaveResult::Saved ? 0 : 1;
    }
    if (!std::strcmp(argv[1], "dump")) {
        FILE *f = std::fopen(argv[2], "r");
        if (!f) return 1;
        readSetupFile(f);
        std::fclose(f);
        writeSetupFile(stdout);
        std::printf("italic %d bold %d print italic %d print bold %d\n", screenFontItalic(), screenFontBold(),
                    printFontItalic(), printFontBold());
        return 0;
    }
    return 2;
}
