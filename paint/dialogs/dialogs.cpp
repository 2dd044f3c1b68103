// The paint program's dialogs live in their own files; dialogs.h gathers them.
#include "dialogs.h"
