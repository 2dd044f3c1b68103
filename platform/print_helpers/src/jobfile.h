// The print job that libQprint hands to the outside printing programs: the
// text header and the data file of band records, reassembled into a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qhelpers {

struct JobHeader {
    std::string dataPath;
    std::string destination;  // empty: none
    std::string command;      // empty: none
    int doRemove = 0;
    int width = 0, height = 0, offsetX = 0, offsetY = 0;
    int bidirectional = 0;
    // Cyan, magenta, yellow, black gamma and density pairs, then density and
    // gamma of the whole job.
    double adjustments[10] = {};
    std::string driver, ink, media, paper, resolution;
    int dpi = 0;
    std::vector<int> bandRows;
};

// Parses the header text; false with a message when it is damaged.
bool parseHeader(const std::string &text, JobHeader &header, std::string &error);

struct Page {
    int width = 0, height = 0;
    bool bilevel = false;      // every band was bilevel
    std::vector<uint8_t> rgb;  // width x height x 3, white where no band wrote
};

// Reassembles the page from the band records in `data`. Pages above
// `maxPixels` are refused; so is every record that does not fit the header.
bool assemblePage(const JobHeader &header, const uint8_t *data, size_t size, Page &page, std::string &error,
                  uint64_t maxPixels = uint64_t(1) << 31);

}  // namespace qhelpers
