// Shows every option toggle and the option menus of the value commands from
// their settings (the table is the dispatcher's; defined with it).
#pragma once
// Referenced weakly by the start-up: programs that leave the dispatcher out
// (tests with their own oddCB) skip it.
__attribute__((weak)) void showOptionToggles();
