// Who and when: the host and user names and the date texts that page headers
// and file records print. Plain C++, no X.
#pragma once
#include <string>

// The first call keeps the host and user names; every call stores the day,
// month, year, hour and minute texts.
extern std::string hostName, userName;
extern char dayText[3], monthText[3], yearText[5], hourText[3], minuteText[3];
void captureUserHostDate();
