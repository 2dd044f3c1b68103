// Text fields that hide what they hold (passwords): the field shows one "*"
// per character and keeps the real text here.
#include "shell/quillo.h"

#include <Xm/TextF.h>

#include <algorithm>
#include <map>
#include <string>

namespace {
std::map<Widget, std::string> hiddenTexts;

void forget(Widget w, XtPointer, XtPointer) { hiddenTexts.erase(w); }
}  // namespace

void hiddenTextCB(Widget w, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmTextVerifyCallbackStruct *>(call);
    auto it = hiddenTexts.find(w);
    if (it == hiddenTexts.end()) {
        it = hiddenTexts.emplace(w, std::string()).first;
        XtAddCallback(w, XmNdestroyCallback, forget, nullptr);
    }
    if (!cbs || !cbs->text) return;  // the creation call: registered only
    std::string &real = it->second;
    size_t start = size_t(std::max<long>(0, cbs->startPos));
    size_t end = size_t(std::max<long>(long(start), cbs->endPos));
    if (start > real.size()) start = real.size();
    if (end > real.size()) end = real.size();
    int length = cbs->text->length;
    std::string inserted = cbs->text->ptr && length > 0 ? std::string(cbs->text->ptr, size_t(length)) : "";
    real.replace(start, end - start, inserted);
    for (int i = 0; i < length; i++) cbs->text->ptr[i] = '*';
}

bool hiddenFieldText(Widget w, std::string &out) {
    auto it = hiddenTexts.find(w);
    if (it == hiddenTexts.end()) return false;
    out = it->second;
    return true;
}
