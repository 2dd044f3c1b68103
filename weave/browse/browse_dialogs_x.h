// The message and question dialogs of the browsers' file commands.
#pragma once

#include <string>

#include <Xm/Xm.h>

#include "motifc/layer.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"

namespace browsedlg {

// Message n of the program's table (its number when it has none).
inline std::string msg(int n)
{
    const char *m = message(n);
    return m ? m : std::to_string(n);
}

inline void error(const std::string &text) { showMessageBox(slot(kSlotErrorDialog), text.c_str()); }

// The question dialog with its OK button running proc with the command.
inline void ask(const std::string &text, XtCallbackProc proc, const char *command)
{
    Widget q = slot(kSlotQuestionDialog);
    if (!q) return;
    XtRemoveAllCallbacks(q, XmNokCallback);
    XtRemoveAllCallbacks(q, XmNcancelCallback);
    XtAddCallback(q, XmNokCallback, proc, const_cast<char *>(command));
    showMessageBox(q, text.c_str());
}

}  // namespace browsedlg
