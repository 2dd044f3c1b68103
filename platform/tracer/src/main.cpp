// autotrace: traces an indexed BMP into filled colour paths, written as SVG
// or PDF. Exit status 0 on success, 1 with a message otherwise.
#include "trace.h"

#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    tracer::Options options;
    std::string error;
    if (!tracer::parseArguments(args, &options, &error)) {
        std::fprintf(stderr, "autotrace: %s\n", error.c_str());
        return 1;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    tracer::Tracing tracing;
    if (!tracer::traceFile(options, &tracing, &error) || !tracer::writeTracing(options, tracing, &error)) {
        std::fprintf(stderr, "autotrace: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
