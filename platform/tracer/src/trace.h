// The suite's own bitmap tracer: every palette colour's region of an indexed
// picture becomes filled outline paths (libpotrace), written as SVG or PDF
// at the picture's size.
#pragma once

#include <QtGui/QPainterPath>
#include <QtGui/QRgb>
#include <QtCore/QString>

#include <string>
#include <vector>

namespace tracer {

struct Options {
    QString format;      // "svg" or "pdf"
    QString outputFile;
    int despeckle = 0;   // regions of at most this many pixels are dropped
    int colorCount = 0;
    QString input;
};

// Reads the command line (arguments after the program name); false with a
// message in *error on anything else than the five options and the input.
bool parseArguments(const std::vector<std::string> &args, Options *options, std::string *error);

struct ColourPath {
    QRgb colour;
    QPainterPath path;  // odd-even filled; picture coordinates, y down
};

struct Tracing {
    int width = 0, height = 0;
    std::vector<ColourPath> layers;  // bottom colour first
};

// Traces the picture; false with a message when it cannot be read.
bool traceFile(const Options &options, Tracing *out, std::string *error);
// Writes the tracing as the options ask; false with a message on failure.
bool writeTracing(const Options &options, const Tracing &tracing, std::string *error);

}  // namespace tracer
