// Text, number and unit helpers of the weaving program (logic only).
#pragma once
#include <cstddef>
#include <cstdint>

// "<", ">", "&" and '"' as HTML entities, for texts of any length. The result
// stays valid until the next call.
const char *escapeHtml(const char *text);
// A path for a file link: a plain copy when `encodeUnsafe` is off; else
// "file://" first (with the scheme flag) and the unsafe bytes as "%xx".
// Any length; valid until the next call.
const char *encodeFileLink(const char *path, int withScheme, int encodeUnsafe);
// Counts a name up in place ("ab19" -> "ab20", "abz" -> "aca", "99" -> "100");
// the buffer has room for one more character.
void incrementNameCounter(char *name);
// "." between groups of three digits; with the unit flag a blank and `unit`
// follow (the word for bytes of the interface language, message 549, when
// `unit` is null). Static buffer.
const char *formatThousands(long long value, int unitFlag, const char *unit);
// Least common multiple capped at `limit` (1 when a or b is not positive).
int lcmCapped(int a, int b, int limit);

// Unit conversion: flag 1 metric (unchanged), 0 imperial.
double kgToUnit(double x, int metric);
double gramsToUnit(double x, int metric);
double metresToUnit(double x, int metric);
double mmToUnit(double x, int metric);
double cmToUnit(double x, int metric);
double unitToMetres(double x);
double unitToMm(double x);
double metresToInches(double x);
double yardsToMetres(double x);
double poundsToKg(double x);
const char *unitNameLbKg(int metric);
const char *unitNameOzG(int metric);
const char *unitNameInMm(int metric);
const char *unitNameInCm(int metric);
const char *unitNameInM(int metric);
const char *unitNameYdM(int metric);
bool isUnderOneWeightUnit(double kg, int metric);
const char *weightUnitName(int small, int metric);
double weightToUnit(double kg, int small, int metric);

// Converts a heap text from "ISO-8859-N" (N the code-page setting OLD_8859=)
// to UTF-8 in place (the old text is freed). Returns the new text, or null
// when the conversion cannot be opened (the text is then unchanged).
char *isoLatinToUtf8(char **text);
// The same between named encodings; `length` bytes of the input are converted.
char *convertEncoding(char **buffer, size_t length, const char *from, const char *to);
// The shared 256-byte translation table and its use on a buffer.
extern unsigned char translationTable[256];
void translateBytes(unsigned char *buf, size_t len);
void swapPointers(void **a, void **b);
