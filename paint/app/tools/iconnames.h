// The names of the icons pictol's windows ask for ("../common/icons/NAME.png"):
// the menus' and the tool bar's, the tool panels' and the dialogs' buttons,
// and the format pictures of the image browser's filter.
#pragma once

#include <set>
#include <string>

std::set<std::string> pictolIconNames();
