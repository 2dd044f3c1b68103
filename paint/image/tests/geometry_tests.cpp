#include "imgtest.h"
#include <gtest/gtest.h>
