#include "drape/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drape_engine/qdrape.h"
#include "qbase/paths.h"
#include "qbase/openfile.h"
#include "qbase/text_dpi.h"

namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, copy);
    va_end(copy);
    return out;
}

// A regular file that can be read (a FIFO or a device would hold the
// program when it loads it).
bool readable(const std::string &path) { return !path.empty() && qbase::readableRegularFile(path); }

// Why a file cannot be read, as a line after the message: "(cause)\n".
// Mend of a refusal without its reason: the messages name the path made
// absolute and add this line (a bare "Can't read ..." left the user to
// guess between a typing error, a folder and a permission).
std::string unreadableCause(const std::string &path)
{
    struct stat st;
    std::string cause;
    if (path.empty()) cause = "no file named";
    else if (stat(path.c_str(), &st) != 0) cause = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) cause = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode)) cause = "not a regular file";
    else if (access(path.c_str(), R_OK) != 0) cause = std::strerror(errno);
    else cause = "it cannot be opened";
    return "(" + cause + ")\n";
}

// Whether the output file could be written. An existing file must be
// writable and is left as it is; a missing one is created exclusively and
// removed again, so nothing that existed is truncated or deleted.
bool outputCreatable(const std::string &path, std::string &cause)
{
    if (path.empty()) {
        cause = "(no file named)\n";
        return false;
    }
    struct stat st;
    errno = 0;
    if (stat(path.c_str(), &st) == 0) {
        const bool ok = !S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
        if (!ok) cause = std::string("(") + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno) + ")\n";
        return ok;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        cause = std::string("(") + std::strerror(errno) + ")\n";
        return false;
    }
    close(fd);
    unlink(path.c_str());
    return true;
}

}  // namespace

DrapeCommandLine readDrapeCommandLine(const std::vector<std::string> &args, const std::string &startFolder)
{
    DrapeCommandLine out;
    auto file = [&](const std::string &given) { return qbase::absoluteFrom(startFolder, given); };
    DrapeStartRequests &r = out.requests;
    auto fail = [&](std::string text) {
        out.ok = false;
        out.error = std::move(text);
        return out;
    };
    const size_t n = args.size();
    for (size_t i = 0; i < n; i++) {
        const std::string &a = args[i];
        const bool hasValue = i + 1 < n;
        if (i == 0) {
            r.kept.push_back("mantel");
        } else if (a == "-hidemodel") {
            r.hideModel = true;
        } else if (a == "-o") {
            r.batch = true;
            if (hasValue) r.outputPath = file(args[++i]);
            std::string cause;
            if (!outputCreatable(r.outputPath, cause))
                return fail(format("can't write to output file %s\n", r.outputPath.c_str()) + cause);
        } else if (a == "-m") {
            if (hasValue) r.modelPath = file(args[++i]);
            if (!readable(r.modelPath))
                return fail(format("Can't read model image file %s\n", r.modelPath.c_str()) + unreadableCause(r.modelPath));
        } else if (a.size() >= 2 && a[0] == '-' && a[1] == 't' &&
                   (a.size() == 2 || std::isdigit(static_cast<unsigned char>(a[2])))) {
            int index = a.size() > 2 ? std::atoi(a.c_str() + 2) : 0;
            if (index < 1 || index > kDrapeTextureSlots)
                return fail(format("Texture index %d out of range [1..%d]\n", index, kDrapeTextureSlots));
            if (hasValue) r.texturePaths[index] = file(args[++i]);
            if (!readable(r.texturePaths[index]))
                return fail(format("Can't read texture file %s\n", r.texturePaths[index].c_str()) +
                            unreadableCause(r.texturePaths[index]));
        } else if (a.size() >= 3 && a[0] == '-' && a[1] == 't' && !a.starts_with("-tr")) {
            // "-t" followed by anything but a digit; the toolkit's tracing
            // options ("-tr", "-trrf", "-trtd", "-trtx") stay its own.
            return fail(format("Texture index %d out of range [1..%d]\n", 0, kDrapeTextureSlots));
        } else if (a == "-divide") {
            std::string shown = a;
            if (hasValue) {
                shown = args[++i];
                setImageDivisor(std::atoi(shown.c_str()));
            }
            int d = getImageDivisor();
            if (d < 1 || d > 5)
                return fail(format("Wrong divide factor %s\nOnly values 1-5 are allowed.\n", shown.c_str()));
        } else {
            r.kept.push_back(a);
        }
    }
    if (r.kept.size() > 1) {
        r.fileToOpen = file(r.kept.back());
        if (!readable(r.fileToOpen))
            return fail(format("Can't read Mantelora file %s\n", r.fileToOpen.c_str()) + unreadableCause(r.fileToOpen));
        // The name as given decides, not the folders the start folder adds.
        r.loadType = r.kept.back().find(".drape") != std::string::npos ? 4 : 5;
    }
    return out;
}

std::vector<std::string> drapeResourceLines(const DrapeResourceSettings &s)
{
    std::vector<std::string> lines;
    lines.push_back(
        "*XmTextField.translations: #override \\n\\\n"
        "Ctrl<Key>a : select-all()\\n\\\n"
        "Ctrl<Key>c : copy-clipboard()\\n\\\n"
        "Ctrl<Key>v : paste-clipboard()\\n\\\n"
        "Ctrl<Key>x : cut-clipboard()");
    lines.push_back("*xft*fontName:" + s.fontName);
    lines.push_back(format("*xft*fontSize:%d", s.fontSize));
    if (s.bold || s.italic)
        lines.push_back(std::string("*xft*fontStyle:") + (s.bold ? " Bold" : "") + (s.italic ? " Italic" : ""));
    const int scale = s.interfaceScale;
    auto atLeast = [](int v, int low) { return v < low ? low : v; };
    lines.push_back(format("*main*XmToggleButton.indicatorSize: %d", scale * 15 / 100));
    lines.push_back(format("*main*XmToggleButton.detailShadowThickness: %d", atLeast(scale / 100, 1)));
    lines.push_back(format("*main*XmArrowButton.detailShadowThickness: %d", atLeast(2 * scale / 100, 1)));
    lines.push_back(format("*main*XmArrowButton.width: %d", atLeast(scale * 14 / 100, 5)));
    lines.push_back(format("*main*XmArrowButton.height: %d", atLeast(scale * 14 / 100, 5)));
    lines.push_back(format("*XmScrollBar.width: %d", scale * 12 / 100));
    lines.push_back(format("*XmScrollBar.height: %d", scale * 12 / 100));
    lines.push_back("*multiClickTime:1000");
    lines.push_back("*saveload.dirTextLabelString:" + s.dirTextLabel);
    lines.push_back(format("*main*foreground: #%02x%02x%02x", s.foreground[0] & 0xff, s.foreground[1] & 0xff,
                           s.foreground[2] & 0xff));
    lines.push_back(format("*main*background: #%02x%02x%02x", s.background[0] & 0xff, s.background[1] & 0xff,
                           s.background[2] & 0xff));
    // Settings written as plain dots per inch ("96") leave the text the
    // screen's own resolution, as in quillo.
    if (const int textDpi = qbase::textDpiResource(s.screenDpiX, s.screenDpiY))
        lines.push_back(format("*Xft.dpi: %d", textDpi));
    return lines;
}

std::vector<std::string> drapeToolkitArguments(const std::vector<std::string> &kept,
                                               const std::vector<std::string> &resourceLines)
{
    std::vector<std::string> argv(kept);
    argv.reserve(kept.size() + 2 * resourceLines.size() + 2);
    for (const std::string &line : resourceLines) {
        argv.push_back("-xrm");
        argv.push_back(line);
    }
    argv.push_back("-rf");
    argv.push_back("drape");
    return argv;
}
