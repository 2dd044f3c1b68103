// Writes HOME/.velmor with the weaving program's own setup writer, with a few
// settings changed from their built-in values, for mantel's reader test:
//   quillo_velmor_writer HOME
// or with the built-in values alone, the data folders under HOME/velmor/data
// (the start-up tests' default setup file):
//   quillo_velmor_writer --defaults HOME
#include "fabric_common/text_tags.h"
#include "iconio/qiconio.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "setup_test_state.h"

#include <string>

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--defaults") {
        setuptest::resetSetupState();
        setSetupDefaults((std::string(argv[2]) + "/velmor/data/").c_str(), 4);
        return saveSetupFile(argv[2]) == SetupSaveResult::Saved ? 0 : 1;
    }
    if (argc != 2) return 2;
    setuptest::resetSetupState();

    setSetupStr(SK_OWNER, "Tessitura Rossi");
    setSetupStr(SK_MESSAGES_FILE, "ita.txt");
    for (int i = 0; i < 3; i++) setSetupInt(SK_BACKGROUND_COLOR, 100 + i, i);
    setSetupInt(SK_FOREGROUND_COLOR, 7, 2);
    setSetupInt(SK_PRINTER_XDPI, 360000);
    setSetupStr(SK_PRINTER_TYPE, "PDF");
    setupValues[SK_PRINT_LEFT_BORDER].r[0] = 12.5;
    setSetupPath(SK_PATH_DRAPE, "/srv/designs/drape/last.drape");  // written as its folder
    setSetupPath(SK_PATH_TEXTURES, "/srv/designs/textures/silk.png");
    setSetupInt(SK_FONT_NORMAL_PT, 12);  // points, written in tenths
    setSetupInt(SK_FONT_SMALL_PT, 9);
    setSetupInt(SK_XFT_STATUS, 1, 1);  // italic
    setSetupInt(SK_XFT_STATUS, 1, 2);  // bold
    setSetupStr(SK_FONT_XFT, "DejaVu Serif");
    setSetupInt(SK_PRINT_XFT_STATUS, 1, 1);
    setSetupInt(SK_SCREEN_X_DPI, 90000);
    setSetupInt(SK_SCREEN_Y_DPI, 110000);
    setSetupStr(SK_WWW_BROWSER_COMMAND, "/usr/bin/true --new-window");
    setSetupInt(SK_MULTI_PROCESSOR_SUPPORT, 3);
    setSetupInt(SK_INTERFACE_ZOOM, 150);
    setSetupInt(SK_DEF_SIZE_MAIN, 800, 0);
    setSetupInt(SK_DEF_SIZE_MAIN, 600, 1);
    setSetupInt(SK_TIFF_LZW, 1);
    return saveSetupFile(argv[1]) == SetupSaveResult::Saved ? 0 : 1;
}
