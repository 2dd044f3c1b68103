/*
 * Reads a loom's text log into one global list of entries and turns that list into an HTML table
 * with totals. The reader hands each line to the line parser, whose helpers move one cursor
 * through the text field by field, and it stops at the first line that does not fit. The report
 * works on whatever the list holds, so a log has to be read first; one pass stores speeds and adds
 * up weaving time, a second writes the rows.
 */
#include "jacquard/weaving_log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "shell/messages.h"
#include "shell/texthelpers.h"
#include "qbase/openfile.h"

std::vector<WeavingLogEntry> weavingLog;
std::string weavingLogLoom;

namespace {

constexpr const char *kEvents[kWeavingEvents] = {
    "power up", "start report", "weaving state change", "end of weaving", "change program",
    "change program cycle number", "change program pick number", "change program execution number",
    "change program number of execution", "change design", "change design cycle number",
    "change design pick number", "change design execution number", "change pick number in cycle",
    "change number of picks/cycle", "weft break stop", "warp break stop", "loom stop", "JM stop",
    "loom emergency stop", "weft feeder break", "stop stripe", "restart stripe", "end stripe",
    "begin composition", "end composition", "job queue", "loom event"};
constexpr const char *kStates[4] = {"WEAVING", "UNWEAVING", "LOCKED", "STOPPED"};

void skipBlanks(const char *&p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
}

// "%8d": a sign and digits, at most 8 characters.
bool number(const char *&p, long &out) {
    skipBlanks(p);
    const char *start = p;
    char buf[9] = {};
    int n = 0;
    if (*p == '+' || *p == '-') buf[n++] = *p++;
    while (n < 8 && std::isdigit(static_cast<unsigned char>(*p))) buf[n++] = *p++;
    // A lone sign is refused, and testing p first keeps buf[n - 1] from reading before the buffer
    // when nothing was taken. A ninth digit stays in the text for the next field: 123456789 gives
    // 12345678 here.
    if (p == start || !std::isdigit(static_cast<unsigned char>(buf[n - 1]))) return false;
    out = std::strtol(buf, nullptr, 10);
    return true;
}

// ' "text"': the text up to the next quote (at most 998 characters).
bool quoted(const char *&p, std::string &out) {
    skipBlanks(p);
    if (*p != '"') return false;
    const char *end = std::strchr(p + 1, '"');
    if (!end || end - p - 1 > 998) return false;
    out.assign(p + 1, end);
    p = end + 1;
    return true;
}

// "%20s": up to 20 characters without blanks.
bool word(const char *&p, std::string &out) {
    // A longer word is cut at 20 characters and its rest is left for the next field to read.
    skipBlanks(p);
    const char *start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)) && p - start < 20) ++p;
    if (p == start) return false;
    out.assign(start, p);
    return true;
}

// Positions past the end count as 0, and atoi stops at a separator, so "7:" gives 7.
int twoDigits(const std::string &s, size_t at) {
    if (at >= s.size()) return 0;
    char buf[3] = {s[at], at + 1 < s.size() ? s[at + 1] : '\0', '\0'};
    return std::atoi(buf);
}

void appendf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &out, const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the full length wanted, so longer output is cut to the 511 characters that
    // buf really holds; a negative result appends nothing.
    if (n > 0) out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

std::string esc(const std::string &s) { return escapeHtml(s.c_str()); }

}  // namespace

const char *weavingEventName(int code) {
    // The buffer is shared, so a name made for an unlisted code lasts only until the next such
    // call; the report copies it at once.
    static char other[32];
    if (code >= 0 && code < kWeavingEvents) return kEvents[code];
    std::snprintf(other, sizeof other, "event %d", code);
    return other;
}

// The entry is reset first, and apart from date, time and event its members are filled in only
// once all nine fields have converted. A line that ends after its second quoted text gives 4 and
// keeps state -1, an empty text and 0 picks.
int parseWeavingLogLine(const char *line, int &entryNumber, WeavingLogEntry &e) {
    e = WeavingLogEntry();
    const char *p = line;
    long num = 0, event = 0, value = 0, picks = 0;
    std::string dateTime, unused, state, text;
    if (!number(p, num)) return 0;
    entryNumber = int(num);
    if (!quoted(p, dateTime)) return 1;
    if (!number(p, event)) return 2;
    if (!quoted(p, unused)) return 3;
    for (int i = 0; i < 6; ++i) e.date[i] = int8_t(twoDigits(dateTime, size_t(i) * 3));
    if (dateTime.size() > 18) {
        // Seconds since the log began: a count that does not fit, or runs
        // below zero, is not a time of this log.
        errno = 0;
        const long long t = std::strtoll(dateTime.c_str() + 18, nullptr, 10);
        if (errno == ERANGE || t < 0 || t > INT32_MAX) return 3;
        e.time = int32_t(t);
    }
    e.event = uint8_t(event);
    if (!word(p, state)) return 4;
    if (!number(p, value)) return 5;
    if (!quoted(p, text)) return 6;
    if (!number(p, picks)) return 7;
    if (!quoted(p, unused)) return 8;
    for (int i = 0; i < 4; ++i)
        if (state == kStates[i]) e.state = int8_t(i);
    e.value = int16_t(value);
    e.text = text;
    e.picks = int32_t(picks);
    return 9;
}

bool readWeavingLog(const std::string &path) {
    // A file that is not there or not readable is passed over quietly; one
    // that is readable and still does not open (not a plain file) is told.
    if (access(path.c_str(), R_OK) != 0) return false;
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (!f) {
        std::printf("%s %s\n", message(159), path.c_str());
        return false;
    }
    weavingLog.clear();
    char line[1000];
    while (int(weavingLog.size()) < kWeavingLogEntries && std::fgets(line, sizeof line, f)) {
        WeavingLogEntry e;
        int n = -1;
        const int fields = parseWeavingLogLine(line, n, e);
        const int count = int(weavingLog.size());
        // Numbering may start at 0 or 1: with two entries stored, the next must be numbered 2 or
        // 3. Any other line ends the reading, but the entries before it stay and the function
        // still returns true.
        if ((fields != 9 && fields != 4) || (n != count && n != count + 1)) break;
        weavingLog.push_back(std::move(e));
    }
    std::fclose(f);
    return true;
}

// 3725 gives " 1:02:05", 75 gives "1:15", and -5 falls through to the plain seconds form. Hours
// are not wrapped into days, so 90000 gives "25:00:00".
std::string formatDuration(long s) {
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%2ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else if (s >= 60)
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    else if (s != 0)
        std::snprintf(buf, sizeof buf, "%ld", s);
    else
        buf[0] = 0;
    return buf;
}

std::string buildWeavingReport(int fileMode) {
    std::vector<WeavingLogEntry> &log = weavingLog;
    const size_t n = log.size();
    int64_t weaving = 0;
    int32_t firstPicks = 0, lastPicks = 0;
    for (size_t i = 0; i < n; ++i) {
        WeavingLogEntry &e = log[i];
        // The last entry is its own successor, so its time and pick differences are 0 and it gets
        // no speed.
        const WeavingLogEntry &next = i + 1 < n ? log[i + 1] : log[n - 1];
        // A pick count of 0 is treated as no count, as in four-field lines, so it must not become
        // the start or end of the total.
        if (e.picks) {
            if (!firstPicks) firstPicks = e.picks;
            lastPicks = e.picks;
        }
        e.speed = 0;
        if (next.picks > e.picks && e.picks && next.picks && next.time > e.time && e.state == 0) {
            const int64_t seconds = int64_t(next.time) - e.time;
            // 120 picks in 90 seconds give 120 * 60 / 90 = 80 picks per minute; the 64-bit product
            // cannot overflow for 32-bit counts.
            const int64_t speed = (int64_t(next.picks) - e.picks) * 60 / seconds;
            e.speed = int16_t(std::min<int64_t>(speed, INT16_MAX));
            weaving += seconds;
        }
    }
    std::string out =
        "<HTML>\n<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n</HEAD>\n<BODY>\n";
    if (fileMode) out += "<H1>" + esc(weavingLogLoom) + "</H1>\n";
    if (n) {
        const WeavingLogEntry &last = log[n - 1];
        out += esc(message(270));
        if (last.time >= 86400) appendf(out, " %d %s", int(last.time / 86400), esc(message(485)).c_str());
        const int t = last.time;
        // Whole days are printed apart, so hours wrap at 24: 90061 seconds show as 1 day and
        // 1:01:01. The percentage needs its test because the last entry may have time 0.
        appendf(out, " %2d:%02d:%02d %s %lld %s %.2f%%\n", t / 3600 % 24, t / 60 % 60, t % 60, esc(message(968)).c_str(),
                (long long)lastPicks - firstPicks, esc(message(269)).c_str(), last.time ? double(weaving) * 100.0 / last.time : 0.0);
    }
    out += "<br><TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=right>";
    for (int m : {710, 194, 240, 1005, -1, 700, 968, 1121}) out += "<th>" + (m < 0 ? std::string() : esc(message(m)));
    out += "\n";
    for (size_t i = 0; i < n; ++i) {
        const WeavingLogEntry &e = log[i];
        const WeavingLogEntry &next = i + 1 < n ? log[i + 1] : log[n - 1];
        // A clock set back between two entries shows its negative seconds.
        const std::string duration = formatDuration(long(next.time) - e.time);
        appendf(out, "<tr align=right><td>%2d:%02d:%02d<td>%02d-%02d-%02d<td>", e.date[3], e.date[4], e.date[5], e.date[1],
                e.date[0], e.date[2]);
        if (e.event == 0) {
            out += "<td>" + esc(weavingEventName(0)) + "<td><td>" + duration + "\n";
            continue;
        }
        out += esc(e.text) + "<td>" + esc(weavingEventName(e.event));
        // WEAVING is spelled out only on rows of event 2; on other rows state 0 looks like no
        // state at all.
        if (e.state >= 1 && e.state <= 3)
            out += std::string("<td>") + kStates[e.state];
        else if (e.event == 2 && e.state == 0)
            out += "<td>WEAVING";
        else
            out += "<td>";
        out += "<td>" + duration;
        const long picks = long(next.picks) - e.picks;
        out += picks ? "<td>" + std::to_string(picks) : std::string("<td>");
        // The last entry has no interval to measure, so its logged value fills the speed column
        // instead.
        if (e.speed)
            out += "<td>" + std::to_string(e.speed);
        else if (i + 1 == n && e.value)
            out += "<td>" + std::to_string(e.value);
        else
            out += "<td>";
        out += "\n";
    }
    out += "</TABLE></BODY>\n</HTML>\n";
    return out;
}
