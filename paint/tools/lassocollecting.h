// The lasso's program-wide state: true while it collects a polygon by
// single clicks, without a held button. The canvas view then scrolls at its
// border on pointer moves without a held button instead of with one.
#pragma once

inline bool lassoCollecting = false;
