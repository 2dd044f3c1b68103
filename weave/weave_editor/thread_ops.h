// Thread operations of the weave editor used by the draft logic.
#pragma once

// Marks `count` ends from `first` on as unthreaded (0xfffe).
void clearThreadingRange(int first, int count);
