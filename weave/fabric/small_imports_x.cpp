// The import buttons of the fabric data window: one customer list each,
// shown in its list widget; the result in the information dialog.
#include <cstdio>
#include <cstdlib>

#include <Xm/ComboBox.h>
#include <Xm/List.h>
#include <Xm/Xm.h>

#include "fabric/small_imports.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/slots.h"

void customDataImportCB(Widget, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    const CustomerList *list = customerListOf(n);
    if (!list) return;
    ImportReport report;
    // A list shows the entries itself, a drop-down in its list; its text
    // field keeps what the user typed.
    Widget shown = list->slot ? slot(list->slot) : nullptr;
    if (shown && XmIsComboBox(shown)) XtVaGetValues(shown, XmNlist, &shown, nullptr);
    if (shown && !XmIsList(shown)) shown = nullptr;
    if (list->codes) {
        const int fetch = (n == 9 || n == 11 || n == 13) ? 1 : 0;
        CodeNameList *codes = customerCodeList(list->name);
        importCodeListXml(codes, list->name, nullptr, fetch, &report);
        if (shown) fillCodeNameListWidget(shown, codes);
    } else {
        StringList *values = customerValueList(list->name);
        importValueListXml(values, list->name, &report);
        if (shown) fillListWidget(shown, values);
        // The bit names label the fabric data window's bit toggles.
        relabelBitToggles();
    }
    if (!report.error.empty()) {
        if (Widget d = slot(kSlotErrorDialog))
            showMessageBox(d, report.error.c_str());
        else
            std::printf("%s\n", report.error.c_str());
    }
    if (report.shown && !report.info.empty())
        if (Widget d = slot(kSlotInformationDialog)) showMessageBox(d, report.info.c_str());
}
