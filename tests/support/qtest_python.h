// The Python interpreter for the tests' scripts.
#pragma once
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "qtest.h"

namespace qtest {

// The program the build found (Q_PYTHON in the tests' environment: the
// interpreter itself, not a wrapper on PATH that starts it), else "python3"
// looked up in PATH.
inline std::string python() {
    const char *configured = std::getenv("Q_PYTHON");
    if (configured && *configured && access(configured, X_OK) == 0) return configured;
    return "python3";
}

// True when python() can be started.
inline bool havePython() {
    const std::string p = python();
    return p.find('/') != std::string::npos ? access(p.c_str(), X_OK) == 0 : haveTool(p);
}

}  // namespace qtest
