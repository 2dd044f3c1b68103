// Who and when (see motifc/userhost.h).
#include "motifc/userhost.h"

#include <cstdlib>
#include <ctime>
#include <sys/utsname.h>

std::string hostName, userName;
char dayText[3], monthText[3], yearText[5], hourText[3], minuteText[3];

void captureUserHostDate()
{
    static bool first = true;
    // Host and user are read on the first call only. The flag falls before uname is tried, so a
    // failure leaves both names empty and is not retried.
    if (first) {
        first = false;
        struct utsname u;
        if (uname(&u) == 0) {
            hostName = u.nodename;
            const char *user = getenv("USER");
            userName = user ? user : "";
        } else {
            hostName.clear();
            userName.clear();
        }
    }
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    // The date texts are renewed on every call, in local time; each array has room for its digits
    // and the terminating null.
    strftime(dayText, sizeof dayText, "%d", &tmv);
    strftime(monthText, sizeof monthText, "%m", &tmv);
    strftime(yearText, sizeof yearText, "%Y", &tmv);
    strftime(hourText, sizeof hourText, "%H", &tmv);
    strftime(minuteText, sizeof minuteText, "%M", &tmv);
}
