// The weave operations' hooks into the weave editor window (weave_ops.h).
#pragma once

// Installs the hooks and takes the switches' start values from the settings.
void installWeaveOpsUi();
