// Shows every option toggle and the option menus of the value commands from
// their settings (the table is the dispatcher's; defined with it).
#pragma once
void showOptionToggles();
