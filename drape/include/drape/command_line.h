// mantel's command line: the start-up requests it asks for, the "-xrm"
// resource lines built from the settings, and the toolkit's argument vector.
// No X: the toolkit gets the vector built here.
#pragma once

#include <string>
#include <vector>

constexpr int kDrapeTextureSlots = 200;

// What the command line asks of start-up.
struct DrapeStartRequests {
    bool hideModel = false;              // "-hidemodel"
    bool batch = false;                  // "-o" given
    std::string outputPath;              // "-o"
    std::string modelPath;               // "-m"
    std::string texturePaths[kDrapeTextureSlots + 1];  // "-tN", 1..200
    std::vector<std::string> kept;       // arguments for the toolkit, "mantel" first
    std::string fileToOpen;              // empty: none
    int loadType = 0;                    // 4 project, 5 model image, 0 nothing to open
};

struct DrapeCommandLine {
    bool ok = true;
    std::string error;  // the message to print before leaving with status 1
    DrapeStartRequests requests;
};

// Reads the arguments left to right (argument 0 becomes "mantel"). "-divide"
// sets the engine's image divisor. Checks the files named: "-o" must be
// creatable without touching what exists, "-m", "-tN" and the file to open
// readable. The files are taken relative to `startFolder`, the folder the
// user started the program in (start-up has left it by now); an empty one
// leaves them as given.
DrapeCommandLine readDrapeCommandLine(const std::vector<std::string> &args, const std::string &startFolder = {});

// The settings the "-xrm" lines are built from.
struct DrapeResourceSettings {
    std::string fontName;
    int fontSize = 10;  // points
    bool bold = false;
    bool italic = false;
    int interfaceScale = 100;  // percent
    std::string dirTextLabel;  // message 699
    int foreground[3] = {0, 0, 0};
    int background[3] = {191, 191, 191};
    int screenDpiX = 1000;     // dpi x 1000; 1000: measured
    int screenDpiY = 1000;
};

// The resource lines, in the order they are handed over.
std::vector<std::string> drapeResourceLines(const DrapeResourceSettings &s);

// The toolkit's argument vector: the kept arguments, "-xrm" and each line,
// then "-rf" "drape".
std::vector<std::string> drapeToolkitArguments(const std::vector<std::string> &kept,
                                               const std::vector<std::string> &resourceLines);
