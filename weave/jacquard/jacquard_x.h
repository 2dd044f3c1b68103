// The X side of the jacquard conversion: the links to the shell and the
// hand-over of conversion commands to the driver.
#pragma once

// Binds the jacquard logic's links to the shell's widgets and settings.
void bindJacquardLinks();
// The command text handed to the driver 50 ms later; false when the number
// is one the jacquard window's own commands handle (or one is pending).
bool handOverConversionCommand(const char *command);
