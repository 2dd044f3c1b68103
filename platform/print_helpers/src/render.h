// Rendering a reassembled page through the printer driver library.
#pragma once

#include "jobfile.h"

#include <cstdio>

namespace qhelpers {

// Renders the page with the header's driver and settings into `out`. Names
// the driver does not offer are left at its defaults with a warning on
// standard error; an unknown driver fails with a message. True on success.
bool renderPage(const JobHeader &header, const Page &page, FILE *out, std::string &error);

}  // namespace qhelpers
