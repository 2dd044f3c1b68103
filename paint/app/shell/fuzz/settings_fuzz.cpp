// Any bytes as a ".velmor": the reader never reads past a line nor stores
// outside its tables, and the accessors stay within their ranges.
#include "settings.h"

#include "qbase/tempdir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initialiser sets the defaults at the first input only; later inputs are read over
    // whatever settings the process holds by then.
    static bool once = [] {
        setDefaultSettings();
        return true;
    }();
    (void)once;
    const std::string path = qbase::makeTempFile("velmor");
    if (path.empty()) return 0;
    // When the file cannot be opened, the checks below still run, on the settings as they stand.
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        readSettings(QString::fromStdString(path));
    }
    unlink(path.c_str());
    // Both limits are allowed values: 10 and 1000 pass, 9 and 1001 abort.
    if (getInterfaceZoom() < 10 || getInterfaceZoom() > 1000) std::abort();
    if (getNumRecentFiles() < 1 || getNumRecentFiles() > 20) std::abort();
    if (getDivideRecentFilesIcon() < 1 || getDivideRecentFilesIcon() > 5) std::abort();
    if (getFontNormalPointSize() < 5 || getFontSmallPointSize() < 5) std::abort();
    const int w = getFontWeight(), pw = getPrintFontWeight();
    // The print weight may also be 0, which the ordinary font weight may not.
    if ((w != 50 && w != 75) || (pw != 0 && pw != 50 && pw != 75)) std::abort();
    // The results are dropped; the calls only exercise the accessor for every key below SK_COUNT.
    for (int k = 0; k < SK_COUNT; ++k) (void)settingValueText(k);
    (void)getPrintCommand(QStringLiteral("lp1"));
    (void)docLanguageCodeFull();
    return 0;
}
