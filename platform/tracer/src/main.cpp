// autotrace: traces an indexed BMP into filled colour paths, written as SVG
// or PDF. Exit status 0 on success, 1 with a message otherwise.
#include "trace.h"

#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    tracer::Options options;
    std::string error;
    if (!tracer::parseArguments(args, &options, &error)) {
        std::fprintf(stderr, "autotrace: %s\n", error.c_str());
        return 1;
    }
    tracer::Tracing tracing;
    if (!tracer::traceFile(options, &tracing, &error)) {
        std::fprintf(stderr, "autotrace: %s\n", error.c_str());
        return 1;
    }
    // PDF is painted, which needs the GUI application; it gets a private
    // runtime folder of its own instead of one it would leave in the
    // temporary folder.
    std::unique_ptr<QGuiApplication> app;
    std::string runtime;
    if (options.format == QLatin1String("pdf")) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!std::getenv("XDG_RUNTIME_DIR")) {
            const char *tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/autotrace-XXXXXX";
            if (mkdtemp(pattern.data())) {
                runtime = pattern;
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            }
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const bool ok = tracer::writeTracing(options, tracing, &error);
    app.reset();
    if (!runtime.empty()) std::filesystem::remove_all(runtime);
    if (!ok) {
        std::fprintf(stderr, "autotrace: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
