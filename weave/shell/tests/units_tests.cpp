#include "shell/units.h"
#include <gtest/gtest.h>
TEST(Units, Placeholder) { SUCCEED(); }
