/*
 * Turns colour pattern text such as "3(2a 1b)" into runs of threads, and thread sequences back
 * into text. decodePatternText resets the shared decodedRuns, lets a recursive Decoder append to
 * it and copies the run count into patternRecords. In the other direction findRepeatedBlock looks
 * for repeating stretches, which encodePatternText writes as nested groups. The remaining helpers
 * convert thread counts to lengths and back or tidy the text, and leave decodedRuns alone. Since
 * the decoding result is global, a new top-level decode replaces the previous one, so the runs
 * must be used before the next text is decoded.
 */
#include "colour/pattern_notation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "colour/patterns.h"

DecodedRuns decodedRuns;
PatternNotationSettings patternNotationSettings;
int doubleWeftInsertion = 0;
int groupBracketKind = 0;
PatternError lastPatternError;
int patternErrorFlag = 0;
void (*showPatternError)(int, int, int) = nullptr;
int patternTrackKind = -1;
int patternTrackCursor = 0;
int selectedPatternThread = -1;
int patternCursorPosition = -1;
int patternMapKind = -1;
std::vector<int> patternMap;

namespace {

bool isBlank(char c) { return std::isspace(uint8_t(c)) != 0; }
int letterIndex(char c) {
    const char l = char(std::tolower(uint8_t(c)));
    return (l >= 'a' && l <= 'y') ? l - 'a' : -1;
}

struct Decoder {
    std::string_view full;
    int kind;
    bool doubleWeft;
    bool allowSkip;
    bool failed = false;

    // Just after the character that follows a count (and its blanks).
    static int itemEnd(std::string_view t, size_t at) {
        while (at < t.size() && isBlank(t[at])) at++;
        return int(std::min(t.size(), at + 1));
    }

    // The first failure wins: the callers up the recursion just return 0 once failed is set, so
    // one bad item gives one report. The flag also tells a refusal from a group that simply had no
    // room left and produced 0.
    void fail(int position) {
        if (failed) return;
        failed = true;
        reportPatternError(kind, 0, position);
    }

    // Works in either direction. With selectedPatternThread negative, the first item at or after
    // the text cursor supplies the thread number; with a thread already given, the first point
    // whose thread total reaches it supplies patternCursorPosition. Both are written once per
    // search, so the caller must reset them to a negative value beforehand.
    void track(int position, int threads) {
        if (kind != patternTrackKind) return;
        if (selectedPatternThread < 0) {
            if (patternTrackCursor <= position) selectedPatternThread = threads;
        }
        if (selectedPatternThread >= 0 && patternCursorPosition < 0 && selectedPatternThread <= threads)
            patternCursorPosition = position;
    }

    void mapPoint(int position) {
        if (kind != patternMapKind || position < 0 || size_t(position) >= patternMap.size()) return;
        // The first visit counts. A repeat group is decoded once per pass, and later passes must
        // not replace the thread number of the first.
        if (patternMap[size_t(position)] == -1) patternMap[size_t(position)] = decodedRuns.total;
    }

    // In double weft insertion the second lists grow in step with the first, so one index
    // describes the same run in all four.
    void emit(int color, int second, int n) {
        if (decodedRuns.runCount >= kPatternThreadLimit || n <= 0) return;
        decodedRuns.colors.push_back(uint8_t(color));
        decodedRuns.lengths.push_back(n);
        if (doubleWeft) {
            decodedRuns.secondColors.push_back(uint8_t(second));
            decodedRuns.secondLengths.push_back(n);
        }
        decodedRuns.runCount++;
        decodedRuns.total += n;
    }

    // The index of the bracket that closes the one at `open`, counting only
    // that bracket kind; npos when none.
    static size_t matching(std::string_view t, size_t open) {
        const char o = t[open], c = (o == '(') ? ')' : ']';
        int depth = 0;
        for (size_t j = open; j < t.size(); j++) {
            if (t[j] == o) depth++;
            else if (t[j] == c && --depth == 0) return j;
        }
        return std::string_view::npos;
    }

    // Threads produced by the text t, which starts at `offset` in the whole text.
    int decode(std::string_view t, int offset, int limit, int depth) {
        // Each turn of the loop reads one item: a count, then a letter or a bracketed group. When
        // result has reached limit the rest of the text is still parsed, so mistakes behind that
        // point are reported although nothing more is emitted.
        int result = 0;
        size_t i = 0;
        const size_t n = t.size();
        auto skip = [&] {
            while (i < n && isBlank(t[i])) i++;
        };
        skip();
        while (i < n) {
            // The count.
            size_t j = i;
            while (j < n && std::isdigit(uint8_t(t[j]))) j++;
            long count = 1;
            const size_t digits = j - i;
            if (digits >= 1 && digits <= 6) {
                count = std::strtol(std::string(t.substr(i, digits)).c_str(), nullptr, 10);
                if (count > kPatternThreadLimit) return fail(offset + itemEnd(t, j)), 0;
            } else if (!allowSkip || doubleWeft) {
                // A missing count stands for 1 if the settings allow it. Under double weft
                // insertion it cannot be left out, because in "2ab" the b is already taken as the
                // second weft of the a run.
                return fail(offset + itemEnd(t, j)), 0;
            }
            i = j;
            const int pointA = offset + int(j);
            const int before = decodedRuns.total;
            skip();
            // A written zero such as "0a" is refused instead of being skipped.
            if (count < 1) {
                std::printf("wrong %d val %.*s\n", kind, int(full.size()), full.data());
                return fail(offset + itemEnd(t, i)), 0;
            }
            track(pointA, before);
            mapPoint(pointA);
            if (i >= n) return fail(offset + int(i)), 0;
            const char c = t[i];
            const int letter = letterIndex(c);
            if (letter >= 0) {
                i++;
                // Index 24, the letter y, is the second weft when the text names none.
                int second = 24;
                if (doubleWeft && i < n && letterIndex(t[i]) >= 0) {
                    second = letterIndex(t[i]);
                    i++;
                    if (second == letter) return fail(offset + int(i)), 0;
                }
                if (result < limit) {
                    // The last run is cut to the room left: with 3 threads free, "5a" emits a run
                    // of 3.
                    const int take = int(std::min<long>(count, limit - result));
                    emit(letter, second, take);
                    result += take;
                }
                track(offset + int(i), decodedRuns.total);
            } else if (c == '(' || c == '[') {
                const size_t close = matching(t, i);
                if (close == std::string_view::npos) return fail(offset + int(n)), 0;
                const std::string_view inside = t.substr(i + 1, close - i - 1);
                // Refusing blank groups means an accepted group yields at least one thread while
                // there is room, which the fill loop below needs to make progress. The depth test
                // bounds the recursion.
                if (inside.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos ||
                    inside.size() > size_t(kPatternGroupTextLimit) || depth >= kPatternNestingLimit)
                    return fail(offset + int(i) + 1), 0;
                const int innerOffset = offset + int(i) + 1;
                if (c == '(') {
                    // The body is decoded again for each pass, and at least once even when no room
                    // is left, so its text is still checked.
                    long pass = 0;
                    do {
                        const int got = decode(inside, innerOffset, limit - result, depth + 1);
                        if (failed) return 0;
                        result += got;
                    } while (++pass < count && result < limit);
                } else {
                    // For a fill group the count is the number of threads wanted, not of passes.
                    // "5[2a1b]" takes 3 threads in the first pass and 2 in the second, giving a a
                    // b a a.
                    const int want = int(std::min<long>(count, limit - result));
                    int produced = 0;
                    do {
                        const int got = decode(inside, innerOffset, want - produced, depth + 1);
                        if (failed) return 0;
                        produced += got;
                        // Happens when want is 0, where the single pass served to check the text.
                        if (got == 0) break;
                    } while (produced < want);
                    result += want;
                }
                i = close + 1;
            } else {
                return fail(offset + int(i) + 1), 0;
            }
            skip();
        }
        return result;
    }
};

}  // namespace

// Empties the four lists but leaves runCount, total and lastKind as the last decoding set them.
void freeDecodedRuns() {
    decodedRuns.colors = {};
    decodedRuns.lengths = {};
    decodedRuns.secondColors = {};
    decodedRuns.secondLengths = {};
}

void reportPatternError(int kind, int bracketError, int position) {
    // Kind 14 is used for scratch texts and trial checks, so its errors leave the stored error,
    // the flag and the window untouched.
    if (kind == 14) return;
    lastPatternError = {kind, bracketError, position};
    patternErrorFlag = 1;
    if (showPatternError) showPatternError(kind, bracketError, position);
}

int checkPatternText(const char *text, int kind, bool report) {
    if (!text) return 0;
    const int n = int(std::strlen(text));
    // The two bracket kinds are counted apart, so crossed pairs like "2(3[1a)1b]" pass here; the
    // decoder refuses them, as the inner "3[1a" has no closing bracket. An empty text balances and
    // gives 1.
    int round = 0, square = 0;
    for (int i = 0; i < n; i++) {
        const char c = text[i];
        if (c == '(') round++;
        else if (c == ')') round--;
        else if (c == '[') square++;
        else if (c == ']') square--;
        if ((round < 0 && i < n - 1) || square < 0) {
            if (report) reportPatternError(kind, 1, i + 1);
            return 0;
        }
    }
    if (round != 0 || square != 0) {
        if (report) reportPatternError(kind, 1, n);
        return 0;
    }
    return 1;
}

int decodePatternText(const char *text, int kind, int top, int limit) {
    if (!text) return 0;
    Decoder d{text, kind, kind == 1 && doubleWeftInsertion != 0, patternNotationSettings.allowSkipNumber != 0};
    // With top 0 the runs are appended to what decodedRuns already holds. With top set the old
    // runs are gone before parsing starts, so a refused text does not bring them back.
    if (top) {
        decodedRuns.colors.clear();
        decodedRuns.lengths.clear();
        decodedRuns.secondColors.clear();
        decodedRuns.secondLengths.clear();
        decodedRuns.runCount = 0;
        decodedRuns.total = 0;
        decodedRuns.lastKind = kind;
        if (kind == 1) clearSecondWeft();
    }
    const int got = d.decode(d.full, 0, limit, 0);
    if (d.failed) return 0;
    if (top) {
        if (kind == 2 && d.full.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos)
            patternRecords[2].runCount = 0;
        // Record 11 carries the second weft's run count: the same number as the weft under double
        // weft insertion, otherwise 0.
        if (kind == 1 && !d.doubleWeft) patternRecords[11].runCount = 0;
        if (kind >= 0 && kind < kPatternRecords) patternRecords[kind].runCount = decodedRuns.runCount;
        if (kind == 1 && d.doubleWeft) patternRecords[11].runCount = decodedRuns.runCount;
    }
    // A blank text parses without failing but yields no threads, so it is reported here at
    // position 0. For kind 2 an empty text is a valid state.
    if (got == 0 && top && kind != 2) reportPatternError(kind, 0, 0);
    return got;
}

char patternLetter(int kind, int code) {
    if (kind == 1) return char(code + 'H');  // weft codes 25..49 are a..y
    return char(code + 'A');
}

std::string encodePatternRuns(int kind, const uint8_t *sequence, int n) {
    std::string out;
    char buf[24];
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && sequence[j] == sequence[i]) j++;
        std::snprintf(buf, sizeof buf, "%d%c ", j - i, patternLetter(kind, sequence[i]));
        out += buf;
        i = j;
    }
    return out;
}

RepeatedBlock findRepeatedBlock(const uint8_t *data, int n) {
    // A block of length p can only repeat when the code p places after the
    // start equals the start's code, so only those p are tried: the
    // positions of each code, in order.
    std::vector<int> positions[256];
    for (int i = 0; i < n; ++i) positions[data[i]].push_back(i);
    for (int s = 0; s < n;) {
        int r = 1;
        while (s + r < n && data[s + r] == data[s]) r++;
        const int m = n - s;
        const std::vector<int> &same = positions[data[s]];
        // Candidates run from the longest block down, starting at half of what remains, since a
        // longer block could not occur twice. For AABAABAAC this ends up with start 0, period 3,
        // total 8.
        auto it = std::upper_bound(same.begin(), same.end(), s + m / 2);
        while (it != same.begin()) {
            const int p = *--it - s;
            if (p < r) break;
            // A block that ends in its own first colour would split a run where two copies meet.
            if (data[s] == data[s + p - 1]) continue;
            int k = 0;
            while (s + p + k < n && data[s + p + k] == data[s + k]) k++;
            // When the match stops before the end of the data, it is shortened until it ends
            // between two runs, so that no run is cut in half.
            if (s + p + k < n)
                while (k > 0 && data[s + p + k - 1] == data[s + p + k]) k--;
            if (k < p) continue;
            const int total = p + k;
            // The long block may itself consist of shorter repeats, so the smallest period that
            // explains the whole stretch is returned.
            for (int q = r; q <= p; q++) {
                int j = q;
                while (j < total && data[s + j] == data[s + j - q]) j++;
                if (j == total) return {s, q, total};
            }
        }
        s += r;
    }
    return {};
}

void encodePatternText(const uint8_t *data, int n, std::string &output, int kind) {
    char buf[24];
    int sum = 0;
    while (sum < n) {
        const RepeatedBlock b = findRepeatedBlock(data + sum, n - sum);
        if (b.total == 0) {
            output += encodePatternRuns(kind, data + sum, n - sum);
            return;
        }
        output += encodePatternRuns(kind, data + sum, b.start);
        sum += b.start;
        const bool square = groupBracketKind == 1;
        // For AABAABAAC the fill form writes "8[2A 1B]" and covers the partial third copy. The
        // repeat form writes "2(2A 1B)", consumes 6 codes and leaves "2A 1C" to the next turn.
        std::snprintf(buf, sizeof buf, square ? "%d[" : "%d(", square ? b.total : b.total / b.period);
        output += buf;
        encodePatternText(data + sum, b.period, output, kind);
        if (!output.empty() && output.back() == ' ') output.pop_back();
        output += square ? "] " : ") ";
        sum += square ? b.total : b.period * (b.total / b.period);
    }
}

namespace {

// "%.2f" without trailing zeros, a trailing point or a leading zero.
std::string shortNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        // So 12.00 becomes "12", 0.50 becomes ".5" and 0.00 stays "0".
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
    return s;
}

// Copies blanks and brackets the way both conversions do: blanks are dropped,
// a closing bracket replaces the blank before it and is followed by a blank.
void copyOther(std::string &out, char c) {
    if (isBlank(c)) return;
    if (c == ')' || c == ']') {
        if (!out.empty() && out.back() == ' ') out.pop_back();
        out += c;
        out += ' ';
        return;
    }
    out += c;
}

}  // namespace

std::optional<std::string> patternTextToLengths(const char *text, int kind, double factor, double density) {
    if (!text) return std::nullopt;
    const std::string_view t(text);
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
        if (!std::isdigit(uint8_t(t[i]))) {
            copyOther(out, t[i++]);
            continue;
        }
        size_t j = i;
        while (j < t.size() && std::isdigit(uint8_t(t[j]))) j++;
        // More than six digits are not converted but set just above the limit, so the test below
        // refuses them.
        const long v = (j - i > 6) ? kPatternThreadLimit + 1 : std::strtol(std::string(t.substr(i, j - i)).c_str(), nullptr, 10);
        size_t k = j;
        while (k < t.size() && isBlank(t[k])) k++;
        if (v > kPatternThreadLimit || (k < t.size() && std::isdigit(uint8_t(t[k])))) {
            reportPatternError(kind, 0, int(k));
            return std::nullopt;
        }
        // A number before "(" counts repeats and has no length, so it is copied unchanged. A
        // number before "[" counts threads and is converted like one before a letter.
        if (k < t.size() && t[k] == '(') {
            out += std::to_string(v) + "(";
            i = k + 1;
            continue;
        }
        // With factor 100 and density 20, 40 threads become 40 * 100 / 20 = 200.
        out += shortNumber(double(v) * factor / density);
        if (k < t.size()) {
            out += t[k];
            if (t[k] == ')' || t[k] == ']') {
                out += ' ';
            } else if (t[k] != '[') {
                out += ' ';
            }
            i = k + 1;
        } else {
            i = k;
        }
    }
    return out;
}

std::optional<std::string> patternTextToThreads(const char *text, int kind, double factor, double density) {
    if (!text) return std::nullopt;
    const std::string_view t(text);
    if (t.size() < 2) return std::string(t);
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
        if (!std::isdigit(uint8_t(t[i])) && t[i] != '.') {
            copyOther(out, t[i++]);
            continue;
        }
        size_t j = i;
        int points = 0;
        while (j < t.size() && (std::isdigit(uint8_t(t[j])) || t[j] == '.')) {
            if (t[j] == '.') points++;
            j++;
        }
        size_t k = j;
        while (k < t.size() && isBlank(t[k])) k++;
        const std::string number(t.substr(i, j - i));
        const double v = std::strtod(number.c_str(), nullptr);
        // The inverse of the length form, rounded to the nearest thread: 200 * 20 / 100 + 0.5 =
        // 40.5, cut to 40.
        const double threads = v * density / factor + 0.5;
        // Refuses two points in one number, two numbers in a row, values out of range and a
        // fractional repeat count before "(".
        if (points > 1 || j - i > 30 || (k < t.size() && (std::isdigit(uint8_t(t[k])) || t[k] == '.')) ||
            v > 9000 || threads > kPatternThreadLimit || (k < t.size() && t[k] == '(' && points)) {
            reportPatternError(kind, 0, int(k));
            return std::nullopt;
        }
        if (k < t.size() && t[k] == '(') {
            out += std::to_string(long(v)) + "(";
            i = k + 1;
            continue;
        }
        // A length too short for half a thread still gives one, since a count of 0 would be
        // refused by the decoder.
        out += std::to_string(std::max(1L, long(threads)));
        if (k < t.size()) {
            out += t[k];
            if (t[k] != '[') out += ' ';
            i = k + 1;
        } else {
            i = k;
        }
    }
    return out;
}

// "3(2a 1b)" gives "2a 1b". One level is removed per call, and the repeat count is dropped with
// it.
std::string stripOuterGroup(const std::string &text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) b++;
    while (e > b && isBlank(text[e - 1])) e--;
    if (e - b < 3 || text[e - 1] != ')') return text;
    size_t i = b;
    while (i < e && std::isdigit(uint8_t(text[i]))) i++;
    if (i == b) return text;
    while (i < e && isBlank(text[i])) i++;
    if (i >= e - 1 || text[i] != '(') return text;
    std::string inner = text.substr(i + 1, e - 1 - (i + 1));
    // The group must span the whole text: its "(" closes at the last ")".
    int depth = 0;
    for (size_t j = i; j < e; j++) {
        // In "2(1a) 3(1b)" the first bracket closes before the end, so the text is two groups and
        // stays as it is.
        if (text[j] == '(') depth++;
        else if (text[j] == ')' && --depth == 0 && j != e - 1) return text;
    }
    if (!checkPatternText(inner.c_str(), 14, false)) return text;
    return inner;
}

int stripBlanks(std::string &text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return isBlank(c); }), text.end());
    return int(text.size());
}

std::string spaceOutPatternText(const std::string &text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        out += c;
        // letterIndex stops at y, so z is named separately. With the pair rule below, "2ab3c"
        // becomes "2ab 3c ".
        const bool mark = letterIndex(c) >= 0 || c == 'z' || c == 'Z' || c == ')' || c == ']';
        if (mark && !(i + 1 < text.size() && isBlank(text[i + 1]))) {
            // Under double weft insertion a second weft letter stays attached.
            if (i + 1 < text.size() && letterIndex(text[i + 1]) >= 0 && letterIndex(c) >= 0) continue;
            out += ' ';
        }
    }
    return out;
}
