#include "tooldialogs.h"
