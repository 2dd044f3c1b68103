/*
 * Turns names, paths, numbers and weights into text for display, and converts text between
 * encodings. Several functions return a pointer to their own static buffer, so a result lasts only
 * until the next call of the same function and must be copied to be kept longer. The encoding
 * functions instead replace a heap buffer the caller owns. The unit functions take a flag m:
 * nonzero leaves the metric value as it is, zero converts it to imperial.
 */
#include "shell/texthelpers.h"
#include "shell/messages.h"

#include <cstdio>
#include <cstring>
#include <string>

// Mend: every text is escaped, whatever its length. Returning a text longer
// than 800 bytes (or one that reaches 990 written bytes) unchanged would put
// raw "<", "&" and quotes of a file or yarn name into the report's HTML: a
// broken page, or markup the name smuggles in.
const char *escapeHtml(const char *text) {
    // One buffer serves every call, so two results used in one expression would both show the
    // later text. Null gives an empty string. Text that is already escaped is escaped again:
    // "&lt;" becomes "&amp;lt;".
    static std::string out;
    out.clear();
    for (const char *p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
    return out.c_str();
}

// Mend: the whole path is encoded. Stopping once the result passes 995
// bytes would leave a cut link that points at no file.
const char *encodeFileLink(const char *path, int withScheme, int encodeUnsafe) {
    static std::string out;
    out.clear();
    if (!path) path = "";
    // Without encoding the path comes back as it is, and withScheme has no effect.
    if (!encodeUnsafe) {
        out = path;
        return out.c_str();
    }
    // The scheme goes in before the loop, because the loop would encode its colon.
    if (withScheme) out = "file://";
    // Read as unsigned, so bytes from 0x80 up compare as large values and print as two hex digits.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; ++p) {
        unsigned c = *p;
        bool unsafe = c == 0x20 || (c >= 0x22 && c <= 0x26) || c == 0x2B || c == 0x2C || (c >= 0x3A && c <= 0x40) ||
                      (c >= 0x5B && c <= 0x5E) || c == 0x60 || (c >= 0x7B && c <= 0x7E) || c >= 0x80;
        if (unsafe) {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.c_str();
}

// Counts up in place from the last character, moving left only while there is a carry: "yarn09"
// becomes "yarn10". A name of nines grows by one character, so the buffer needs a spare byte.
void incrementNameCounter(char *name) {
    if (!name) return;
    int len = static_cast<int>(strlen(name));
    for (int i = len - 1; i >= 0; --i) {
        char c = name[i];
        if (c == '9') {
            name[i] = '0';
            // A carry out of the first character grows the name ("99" ->
            // "100"); a leading '0' elsewhere just counts on ("09" -> "10").
            if (i == 0) {
                // The moved length includes the terminator: "99" is "00" by now and becomes "100".
                memmove(name + 1, name, strlen(name) + 1);
                name[0] = '1';
                return;
            }
        } else if (c == 'z' || c == 'Z') {
            name[i] = 'a';
            name[i + 1] = 0;
        } else {
            name[i] = static_cast<char>(c + 1);
            return;
        }
    }
}

// Groups digits with dots, and pads each later group to three digits so that 1005 reads "1.005"
// and not "1.5". Negative values are written without groups. With unitFlag set, a null unit falls
// back to message 549.
const char *formatThousands(long long v, int unitFlag, const char *unit) {
    static char buf[80];
    if (v < 0 || v < 1000)
        snprintf(buf, sizeof buf, "%lld", v);
    else if (v < 1000000)
        snprintf(buf, sizeof buf, "%lld.%03lld", v / 1000, v % 1000);
    else if (v < 1000000000)
        snprintf(buf, sizeof buf, "%lld.%03lld.%03lld", v / 1000000, v / 1000 % 1000, v % 1000);
    else
        snprintf(buf, sizeof buf, "%lld.%03lld.%03lld.%03lld", v / 1000000000, v / 1000000 % 1000, v / 1000 % 1000,
                 v % 1000);
    if (unitFlag) {
        size_t n = strlen(buf);
        snprintf(buf + n, sizeof buf - n, " %s", unit ? unit : message(549));
    }
    return buf;
}

int lcmCapped(int a, int b, int limit) {
    // Remembers the last question and its answer, which spares the subtraction loop when the same
    // pair is asked for repeatedly.
    static int lastA = -1, lastB = -1, lastLimit = -1, lastResult = 1;
    if (a == lastA && b == lastB && limit == lastLimit) return lastResult;
    int result;
    // Zero or negative counts give 1, and this test also protects the loop below, which would not
    // end for them.
    if (a <= 0 || b <= 0) {
        result = 1;
    } else if (a >= limit || b >= limit) {
        result = limit;
    } else {
        // Finds the greatest common divisor by subtraction. For 12 and 18 it is 6, so the result
        // is 12 / 6 * 18 = 36, or 30 if the limit is 30.
        int x = a, y = b;
        while (x != y) {
            if (x > y)
                x -= y;
            else
                y -= x;
        }
        long long l = static_cast<long long>(a / x) * b;
        result = l > limit || l < 0 ? limit : static_cast<int>(l);
    }
    lastA = a;
    lastB = b;
    lastLimit = limit;
    lastResult = result;
    return result;
}

double kgToUnit(double x, int m) { return m ? x : x / 0.45359; }
double gramsToUnit(double x, int m) { return m ? x : x / 28.35; }
double metresToUnit(double x, int m) { return m ? x : x / 0.9144; }
double mmToUnit(double x, int m) { return m ? x : x / 25.4; }
double cmToUnit(double x, int m) { return m ? x : x / 2.54; }
double unitToMetres(double x) { return x * 0.0254; }
double unitToMm(double x) { return x * 25.4; }
double metresToInches(double x) { return x * 39.370079; }
double yardsToMetres(double x) { return x * 0.9144; }
double poundsToKg(double x) { return x * 0.45359; }
const char *unitNameLbKg(int m) { return m ? "kg" : "lb"; }
const char *unitNameOzG(int m) { return m ? "g" : "oz"; }
const char *unitNameInMm(int m) { return m ? "mm" : "in"; }
const char *unitNameInCm(int m) { return m ? "cm" : "in"; }
const char *unitNameInM(int m) { return m ? "m" : "in"; }
const char *unitNameYdM(int m) { return m ? "m" : "yd"; }
// The threshold follows the shown unit: 0.5 kg is under one kilogram but about 1.1 lb, so only the
// metric display moves to the small unit.
bool isUnderOneWeightUnit(double kg, int m) { return kgToUnit(kg, m) < 1; }
const char *weightUnitName(int small, int m) { return small ? unitNameOzG(m) : unitNameLbKg(m); }
// Takes kilograms in both cases; 0.02835 kg with small set is 28.35 g, or 1 oz. Pass the same
// small flag to weightUnitName, or number and name disagree.
double weightToUnit(double kg, int small, int m) { return small ? gramsToUnit(kg * 1000, m) : kgToUnit(kg, m); }

#include "shell/setupkeys.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>

// Starts as all zeros, so it must be filled before translateBytes is used; until then each byte
// would become 0.
unsigned char translationTable[256];

// On success the old buffer is freed and *buffer holds the new text, which the caller frees; it
// must therefore come from malloc or its kin. On failure it returns null and leaves the old buffer
// in place.
char *convertEncoding(char **buffer, size_t length, const char *from, const char *to) {
    if (!buffer || !*buffer) return nullptr;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        perror("bad iconv conversion descriptor");
        return nullptr;
    }
    // One byte is held back from iconv below, and calloc has cleared it, so the result ends in a
    // zero.
    size_t outSize = 8 * length + 8;
    char *out = static_cast<char *>(calloc(outSize, 1));
    if (!out) {
        iconv_close(cd);
        return nullptr;
    }
    char *in = *buffer, *dst = out;
    size_t inLeft = length, outLeft = outSize - 1;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            // Each skip shortens the input by one byte, so the loop ends even on text that is
            // wrong throughout. Other errors, such as a full output buffer, stop the conversion
            // and keep what was written.
            if (errno == EILSEQ || errno == EINVAL) {  // skip a byte the source encoding does not have
                ++in;
                --inLeft;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    free(*buffer);
    *buffer = out;
    return out;
}

char *isoLatinToUtf8(char **text) {
    if (!text || !*text) return nullptr;
    char from[16];
    snprintf(from, sizeof from, "ISO-8859-%d", setupInt(SK_OLD_8859));
    return convertEncoding(text, strlen(*text), from, "UTF-8");
}

void translateBytes(unsigned char *buf, size_t len) {
    for (size_t i = 0; buf && i < len; ++i) buf[i] = translationTable[buf[i]];
}

void swapPointers(void **a, void **b) {
    void *t = *a;
    *a = *b;
    *b = t;
}
